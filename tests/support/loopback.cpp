/*
 * Opens, reads and writes TCP sockets on loopback addresses, reporting failure through return
 * values such as -1, 0, false or nothing. Reading rests on ReadSome, which waits, takes one block
 * and tells a timeout from the connection's end by its ended flag; ReadFor, ReadUntil and
 * LoopbackConnection build on it. LoopbackConnection owns one descriptor and keeps the end it has
 * seen in closed_, so later reads return at once. Descriptors are opened close-on-exec, so
 * programs the test starts do not hold them.
 */
#include "loopback.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <utility>

namespace trovanda::test {
namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in LoopbackAddress(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Asks the socket itself, since after a bind to port 0 only the kernel knows which port it chose.
uint16_t BoundPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

// Without this, the kernel may hold back a small write until the one before it is acknowledged,
// and join them.
void SetNoDelay(int fd) {
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// One connection attempt to address, bound first to from when given.
int ConnectOnce(const sockaddr_in& address, const char* from) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (from != nullptr) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        if (::inet_pton(AF_INET, from, &local.sin_addr) != 1 ||
            (ntohl(local.sin_addr.s_addr) >> 24) != 127 ||
            ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            ::close(fd);
            return -1;
        }
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    SetNoDelay(fd);
    return fd;
}

} // namespace

LoopbackListener::LoopbackListener(uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return;
    if (port != 0) { // a fixed port may still hold connections of an earlier test in TIME_WAIT
        int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    sockaddr_in address = LoopbackAddress(port);
    // The port is read back only after bind and listen have worked. Any failure leaves fd_ at -1
    // and port_ at 0, and Accept then returns -1 at once.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, 16) != 0 || (port_ = BoundPort(fd_)) == 0) {
        ::close(fd_);
        fd_ = -1;
        port_ = 0;
    }
}

LoopbackListener::~LoopbackListener() {
    CloseDescriptor(fd_);
}

// accept4 would block without limit, so the wait comes first. -1 stands for a timeout as well as
// for a failure.
int LoopbackListener::Accept(int timeoutMs) {
    if (fd_ < 0 || !WaitReadable(fd_, timeoutMs))
        return -1;
    int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0)
        SetNoDelay(fd);
    return fd;
}

// The socket is closed before the return, so the port was free a moment ago but is not reserved.
uint16_t UnusedLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address = LoopbackAddress(0);
    uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        port = BoundPort(fd);
    ::close(fd);
    return port;
}

// The socket is bound but never listens, so connections to it are refused; keeping it open stops
// the kernel from handing the port to anyone else.
RefusingLoopbackPort::RefusingLoopbackPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return;
    sockaddr_in address = LoopbackAddress(0);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        port_ = BoundPort(fd_);
}

RefusingLoopbackPort::~RefusingLoopbackPort() {
    CloseDescriptor(fd_);
}

// Tries again every 20 ms, so a server that is still starting can be reached. There is at least
// one attempt, even with a timeout of 0.
int ConnectLoopback(uint16_t port, int timeoutMs, const char* fromAddress) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const sockaddr_in address = LoopbackAddress(port);
    for (;;) {
        int fd = ConnectOnce(address, fromAddress);
        if (fd >= 0 || MillisecondsLeft(deadline) == 0)
            return fd;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int ConnectLoopbackTarget(const std::string& target) {
    std::string host = target;
    int port = 23;
    if (size_t colon = target.find(':'); colon != std::string::npos) {
        host = target.substr(0, colon);
        port = std::atoi(target.c_str() + colon + 1);
    }
    if (host == "localhost")
        host = "127.0.0.1";
    sockaddr_in address = LoopbackAddress(static_cast<uint16_t>(port));
    if (port <= 0 || port > 65535 || ::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1 ||
        (ntohl(address.sin_addr.s_addr) >> 24) != 127)
        return -1; // never anything but loopback
    return ConnectOnce(address, nullptr);
}

int MillisecondsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// The time left is worked out anew after each interruption, so signals cannot lengthen the wait.
// True also covers a hang-up or an error on the socket, which the next recv then reports.
bool WaitReadable(int fd, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    pollfd entry{fd, POLLIN, 0};
    int result;
    do {
        result = ::poll(&entry, 1, MillisecondsLeft(deadline));
    } while (result < 0 && errno == EINTR);
    return result > 0;
}

std::string ReadSome(int fd, int timeoutMs, bool* ended, size_t atMost) {
    *ended = false;
    if (!WaitReadable(fd, timeoutMs))
        return {};
    // At least one byte is asked for, because a recv into an empty buffer returns 0 and would look
    // like the end of the connection.
    std::string block(std::clamp<size_t>(atMost, 1, 65536), '\0');
    ssize_t count;
    do {
        count = ::recv(fd, block.data(), block.size(), 0);
    } while (count < 0 && errno == EINTR);
    // An orderly close and a receive error both count as the end; a timeout has already returned
    // above with ended still false.
    if (count <= 0) {
        *ended = true;
        return {};
    }
    block.resize(static_cast<size_t>(count));
    return block;
}

// The timeout holds for each block, not for the whole call, so a sender that keeps writing can
// extend it. Whatever came before a timeout or the end is returned.
std::string ReadFor(int fd, size_t atMost, int timeoutMs) {
    std::string received;
    while (received.size() < atMost) {
        bool ended = false;
        std::string block = ReadSome(fd, timeoutMs, &ended, atMost - received.size());
        if (block.empty())
            break;
        received += block;
    }
    return received;
}

// Gives the bytes before the marker, without the marker itself. The timeout covers the whole call;
// when it runs out or the connection ends, the bytes read so far are dropped.
std::optional<std::string> ReadUntil(int fd, std::string_view marker, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string bytes;
    // Past the point where the marker could begin, only as many bytes as would complete it, so
    // that nothing after it is taken from the socket.
    while (bytes.size() < marker.size() ||
           std::string_view(bytes).substr(bytes.size() - marker.size()) != marker) {
        size_t want = marker.size();
        // The longest overlap must win, as it leaves the fewest bytes to ask for. With marker
        // "aab" and bytes ending in "aa", overlap 2 asks for 1 byte; overlap 1 would ask for 2 and
        // could take a byte from behind the marker.
        for (size_t overlap = std::min(marker.size(), bytes.size()); overlap > 0; --overlap) {
            if (std::string_view(bytes).substr(bytes.size() - overlap) ==
                marker.substr(0, overlap)) {
                want = marker.size() - overlap;
                break;
            }
        }
        bool ended = false;
        std::string block =
            ReadSome(fd, MillisecondsLeft(deadline), &ended, std::min<size_t>(want, 64));
        if (block.empty())
            return std::nullopt;
        bytes += block;
    }
    bytes.resize(bytes.size() - marker.size());
    return bytes;
}

// send may take only part, so the loop goes on with the rest. MSG_NOSIGNAL turns a connection
// closed by the peer into a false result instead of a SIGPIPE that would end the test.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t count = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(count));
    }
    return true;
}

LoopbackConnection::~LoopbackConnection() {
    Close();
}

// The source is left with -1, so its destructor closes nothing and the descriptor has one owner.
LoopbackConnection::LoopbackConnection(LoopbackConnection&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), closed_(other.closed_) {}

LoopbackConnection& LoopbackConnection::operator=(LoopbackConnection&& other) noexcept {
    // Without this check, assigning an object to itself would close its own connection.
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
        closed_ = other.closed_;
    }
    return *this;
}

bool LoopbackConnection::Connect(uint16_t port, int timeoutMs, const char* fromAddress) {
    fd_ = ConnectLoopback(port, timeoutMs, fromAddress);
    closed_ = false;
    return fd_ >= 0;
}

void LoopbackConnection::Close() {
    CloseDescriptor(fd_);
    fd_ = -1;
}

void LoopbackConnection::Send(std::string_view bytes) {
    if (fd_ >= 0)
        WriteAll(fd_, bytes);
}

std::string LoopbackConnection::ReceiveBlock(int timeoutMs, size_t atMost) {
    if (fd_ < 0 || closed_)
        return {};
    bool ended = false;
    std::string block = ReadSome(fd_, timeoutMs, &ended, atMost);
    // A timeout leaves closed_ false, so a later call may still receive; after an end, further
    // calls return empty without waiting.
    closed_ = ended;
    return block;
}

// done is asked before any waiting, so a condition already met costs no time, and once more at the
// end, so the last block counts even when the time has run out.
bool LoopbackConnection::ReceiveUntil(const std::function<bool()>& done,
                                      const std::function<void(const std::string&)>& take,
                                      std::chrono::milliseconds timeout, size_t atMost) {
    const auto deadline = Clock::now() + timeout;
    while (!done()) {
        const int left = MillisecondsLeft(deadline);
        if (left == 0 || fd_ < 0 || closed_)
            break;
        std::string block = ReceiveBlock(left, atMost);
        if (!block.empty())
            take(block);
    }
    return done();
}

void CloseDescriptor(int fd) {
    if (fd >= 0)
        ::close(fd);
}

void CloseWithReset(int fd) {
    // Lingering switched on with zero seconds makes close discard unsent data and send a reset, so
    // the peer sees an error instead of an orderly end.
    linger option{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &option, sizeof option);
    CloseDescriptor(fd);
}

} // namespace trovanda::test
