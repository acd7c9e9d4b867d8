/*
 * Listens on one IPv4 address and runs an interpreter session for each admitted connection on a
 * detached thread. Since detached threads cannot be joined, sessions_ takes the place of a join:
 * Run raises it before a thread starts, Serve lowers it once the session is over, and Stop waits
 * for zero. The stop pipe carries the shutdown to the accept loop and to the sessions' terminals.
 */
#include "archie/tcp_server.h"

#include "archie/input_bounds.h"
#include "archie/interpreter.h"
#include "archie/telnet_terminal.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace trovanda::archie {

// The index and site are held by reference and the log by pointer, so they must outlive the
// server; a null log gives the sessions a default Writer.
TcpServer::TcpServer(const LiveIndex& index, const SiteSettings& site, const std::string& address,
                     uint16_t port, CommandLog* log, size_t maxSessions)
    : index_(index), site_(site), log_(log), maxSessions_(maxSessions) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    // inet_pton reads only numeric addresses, so this one name is mapped by hand and other names
    // throw.
    const std::string host = address == "localhost" ? "127.0.0.1" : address;
    if (inet_pton(AF_INET, host.c_str(), &at.sin_addr) != 1)
        throw std::runtime_error("not an IPv4 address: " + address);
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0)
        throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    const int one = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        ::listen(listener_, 64) != 0) {
        // Copied before close(), which may overwrite errno.
        const std::string error = std::strerror(errno);
        ::close(listener_);
        throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port) + ": " +
                                 error);
    }
    // With port 0 the kernel chose the port, so it is read back from the socket.
    socklen_t length = sizeof at;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &length);
    port_ = ntohs(at.sin_port);
    if (::pipe2(stopPipe_, O_CLOEXEC) != 0) {
        ::close(listener_);
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
}

TcpServer::~TcpServer() {
    Stop();
    ::close(listener_);
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
}

void TcpServer::Stop(std::chrono::milliseconds timeout) {
    // Only the first call writes. The byte is never read, so the pipe stays readable for every
    // poller.
    if (!stopped_.exchange(true)) {
        const char byte = 1;
        [[maybe_unused]] ssize_t n = ::write(stopPipe_[1], &byte, 1);
    }
    std::unique_lock<std::mutex> lock(mutex_);
    sessionEnded_.wait_for(lock, timeout, [&] { return sessions_ == 0; });
}

void TcpServer::Run(const std::atomic<bool>& stop) {
    while (!stop && !stopped_) {
        pollfd p[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(p, 2, 200) <= 0 || p[1].revents)
            continue;
        const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        // With a limit of 2 and two sessions running, a third connection is accepted and closed at
        // once.
        if (sessions_ >= maxSessions_) {
            ::close(socket);
            continue;
        }
        const int one = 1;
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // A client that reads nothing cannot hold the session's thread in send() for ever.
        const timeval sendLimit{static_cast<time_t>(kSendTimeout.count()), 0};
        setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
        // Counted before the thread exists, so that Stop also waits for a session that has not
        // begun to run.
        ++sessions_;
        std::thread(&TcpServer::Serve, this, socket, nextNumber_++).detach();
    }
}

void TcpServer::Serve(int socket, unsigned number) {
    {
        // The shared pointer keeps this index alive for the whole session, even if another goes
        // live meanwhile. The inner block destroys the terminal, which closes the socket, before
        // the session is counted as ended.
        const std::shared_ptr<const FileIndex> index = index_.Current();
        TelnetTerminal terminal(socket, site_.faults,
                                log_ ? log_->OpenSession(number) : CommandLog::Writer(),
                                stopPipe_[0]);
        terminal.Negotiate(site_.negotiationTimeout);
        RunSession(terminal, *index, site_);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    --sessions_;
    sessionEnded_.notify_all();
}

} // namespace trovanda::archie
