#include "loopback.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace telnet_test {
namespace {

sockaddr_in LoopbackAddress(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int RemainingMs(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Clamped at 0 because poll takes a negative timeout as no limit; a remainder under 1 ms also
    // counts as 0.
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

} // namespace

LoopbackListener::LoopbackListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0)
        return;
    // Port 0 makes the system choose a free port at bind; getsockname then writes the chosen one
    // into address.
    sockaddr_in address = LoopbackAddress(0);
    socklen_t length = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    port_ = ntohs(address.sin_port);
}

LoopbackListener::~LoopbackListener() {
    if (fd_ >= 0)
        ::close(fd_);
}

int LoopbackListener::Accept(int timeoutMs) {
    if (fd_ < 0 || !WaitReadable(fd_, timeoutMs))
        return -1;
    int fd = ::accept(fd_, nullptr, nullptr);
    if (fd >= 0) {
        int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    return fd;
}

// The probe's destructor closes the listener on return, which frees the port for the caller's
// program; 0 comes back if listening failed.
int FreeLoopbackPort() {
    LoopbackListener probe;
    return probe.port();
}

int ConnectLoopback(int port, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Each attempt gets a new socket, since POSIX leaves a socket's state unspecified after a
        // failed connect.
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return -1;
        sockaddr_in address = LoopbackAddress(port);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            return fd;
        }
        ::close(fd);
        // Checked after an attempt, so a timeout of 0 still tries once.
        if (RemainingMs(deadline) == 0)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool WaitReadable(int fd, int timeoutMs) {
    pollfd entry{fd, POLLIN, 0};
    int result;
    do {
        result = ::poll(&entry, 1, timeoutMs);
    } while (result < 0 && errno == EINTR);
    return result > 0;
}

std::string ReadSome(int fd, int timeoutMs, bool* ended) {
    *ended = false;
    if (!WaitReadable(fd, timeoutMs))
        return {};
    char block[4096];
    ssize_t count = ::recv(fd, block, sizeof block, 0);
    if (count <= 0) {
        *ended = true;
        return {};
    }
    return std::string(block, static_cast<size_t>(count));
}

std::optional<std::string> ReadUntil(int fd, std::string_view marker, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string bytes;
    // One byte at a time past the point where the marker could begin, so nothing after it is
    // taken from the socket; before that, as much as the marker's length allows.
    while (bytes.size() < marker.size() ||
           std::string_view(bytes).substr(bytes.size() - marker.size()) != marker) {
        if (!WaitReadable(fd, RemainingMs(deadline)))
            return std::nullopt;
        size_t want = marker.size();
        // Finds the longest tail of bytes that begins the marker, so that want is the fewest bytes
        // that could complete it. With marker "abc" and bytes "xxab", the tail "ab" matches and
        // want is 3 - 2 = 1; with "xx" nothing matches and want stays 3.
        for (size_t overlap = std::min(marker.size(), bytes.size()); overlap > 0; --overlap) {
            if (std::string_view(bytes).substr(bytes.size() - overlap) ==
                marker.substr(0, overlap)) {
                want = marker.size() - overlap;
                break;
            }
        }
        char block[64];
        ssize_t count = ::recv(fd, block, std::min(want, sizeof block), 0);
        if (count <= 0)
            return std::nullopt;
        bytes.append(block, static_cast<size_t>(count));
    }
    bytes.resize(bytes.size() - marker.size());
    return bytes;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // send may take just part of the text, hence the loop; MSG_NOSIGNAL turns a closed peer
        // into an error return instead of SIGPIPE.
        ssize_t count = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(count));
    }
    return true;
}

void CloseDescriptor(int fd) {
    if (fd >= 0)
        ::close(fd);
}

} // namespace telnet_test
