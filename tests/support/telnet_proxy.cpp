/*
 * Serves loopback connections with one accept thread and one thread per connection, which picks a
 * target, connects to it and relays both ways in a single poll loop. Session threads publish
 * target lines and target bytes into vectors guarded by mutex_, which a test reads as copies or
 * waits on through changed_. To stop, the destructor writes one byte into stopPipe_ that is not
 * read back, so the read end stays readable and wakes the polls in acceptLoop, ReadLine and relay.
 */
#include "telnet_proxy.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace trovanda::test {
namespace {

constexpr int kPollStepMs = 200;
constexpr auto kLineTimeout = std::chrono::seconds(20);

// Waits until fd is readable or stopFd fires; false on stop or timeout.
bool WaitReadable(int fd, int stopFd, std::chrono::steady_clock::time_point deadline) {
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        int ready = ::poll(fds, 2, kPollStepMs);
        // An interrupted poll leaves both revents at their initial 0, so EINTR falls through to
        // another round.
        if (ready < 0 && errno != EINTR)
            return false;
        if (fds[1].revents)
            return false;
        if (fds[0].revents)
            return true;
    }
    return false;
}

// The connection's first line, up to and including its LF.
bool ReadLine(int fd, int stopFd, std::string& line) {
    // One deadline covers the whole line, so a client that sends a byte now and then cannot extend
    // it.
    auto deadline = std::chrono::steady_clock::now() + kLineTimeout;
    while (line.find('\n') == std::string::npos) {
        if (!WaitReadable(fd, stopFd, deadline))
            return false;
        char byte;
        // Reading single bytes leaves whatever follows the LF in the socket, where relay picks it
        // up for the target.
        ssize_t n = ::recv(fd, &byte, 1, 0);
        if (n <= 0)
            return false;
        line.push_back(byte);
        // A line of 4096 bytes with its LF still passes; the 4097th byte fails it, even if that
        // byte is the LF.
        if (line.size() > 4096)
            return false;
    }
    return true;
}

// The last blank-separated word of the line, less its line end: "host" or "host:port".
std::string TargetOf(const std::string& line) {
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    size_t blank = text.find_last_of(' ');
    return blank == std::string::npos ? text : text.substr(blank + 1);
}

} // namespace

TelnetProxy::TelnetProxy(Options options) : options_(std::move(options)) {
    if (::pipe(stopPipe_) != 0)
        throw std::runtime_error("pipe");
    if (!listener_.ok())
        throw std::runtime_error(std::string("proxy listen: ") + std::strerror(errno));
    port_ = listener_.port();
    acceptor_ = std::thread([this] { acceptLoop(); });
}

TelnetProxy::~TelnetProxy() {
    char byte = 0;
    [[maybe_unused]] ssize_t written = ::write(stopPipe_[1], &byte, 1);
    // The acceptor must end first: after that nothing adds to sessions_, so the loop below can
    // walk it without the lock.
    if (acceptor_.joinable())
        acceptor_.join();
    for (auto& session : sessions_)
        session.join();
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
}

std::string TelnetProxy::targetBytes(size_t connection) const {
    std::lock_guard lock(mutex_);
    return connection < targetBytes_.size() ? targetBytes_[connection] : std::string();
}

std::vector<std::string> TelnetProxy::targetLines() const {
    std::lock_guard lock(mutex_);
    return targetLines_;
}

bool TelnetProxy::waitForTargetLines(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return targetLines_.size() >= count; });
}

void TelnetProxy::acceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listener_.fd(), POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents)
            return;
        if (!fds[0].revents)
            continue;
        int client = listener_.Accept(0);
        if (client < 0)
            continue;
        std::lock_guard lock(mutex_);
        sessions_.emplace_back([this, client] { serve(client); });
    }
}

void TelnetProxy::serve(int client) {
    size_t connection;
    {
        std::lock_guard lock(mutex_);
        // Entries are added but not removed, so the index stays valid for relay while other
        // sessions grow the vector.
        connection = targetBytes_.size();
        targetBytes_.emplace_back();
    }
    if (options_.fixedTarget != 0) {
        int server = ConnectLoopback(options_.fixedTarget);
        if (server >= 0) {
            relay(client, server, connection);
            ::close(server);
        }
        ::close(client);
        return;
    }
    // The banner and the prompt go out as two blocks, so that a door that looks for the prompt
    // must skip a block of the proxy's that does not hold it.
    bool ok = options_.banner.empty() || WriteAll(client, options_.banner);
    if (ok && !options_.prompt.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ok = WriteAll(client, options_.prompt);
    }
    std::string line;
    if (ok && ReadLine(client, stopPipe_[0], line)) {
        {
            std::lock_guard lock(mutex_);
            targetLines_.push_back(line);
        }
        // The line is published before the connect, so a waiter may wake before the target has
        // been reached or refused.
        changed_.notify_all();
        int server = ConnectLoopbackTarget(TargetOf(line));
        if (server < 0) {
            WriteAll(client, "refused\r\n");
        } else {
            relay(client, server, connection);
            ::close(server);
        }
    }
    ::close(client);
}

void TelnetProxy::relay(int client, int server, size_t connection) {
    char buffer[4096];
    for (;;) {
        pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[2].revents)
            return;
        for (int i = 0; i < 2; ++i) {
            if (!fds[i].revents)
                continue;
            int from = i == 0 ? client : server;
            int to = i == 0 ? server : client;
            ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
            // End of stream or an error on one side ends both directions; serve then closes both
            // sockets.
            if (n <= 0)
                return;
            std::string bytes(buffer, static_cast<size_t>(n));
            // Recorded before it is forwarded, so a client that has read some bytes can already
            // find them in targetBytes; bytes whose forwarding fails are recorded too.
            if (from == server) {
                std::lock_guard lock(mutex_);
                targetBytes_[connection] += bytes;
            }
            if (!WriteAll(to, bytes))
                return;
        }
    }
}

} // namespace trovanda::test
