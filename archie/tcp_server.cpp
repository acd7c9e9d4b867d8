#include "archie/tcp_server.h"

#include "archie/interpreter.h"
#include "archie/telnet_terminal.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace trovanda::archie {

TcpServer::TcpServer(const FileIndex& index, const SiteSettings& site, const std::string& address,
                     uint16_t port, CommandLog* log, size_t maxSessions)
    : index_(index), site_(site), log_(log), maxSessions_(maxSessions) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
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
        const std::string error = std::strerror(errno);
        ::close(listener_);
        throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port) +
                                 ": " + error);
    }
    socklen_t length = sizeof at;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &length);
    port_ = ntohs(at.sin_port);
}

TcpServer::~TcpServer() {
    if (listener_ >= 0)
        ::close(listener_);
}

void TcpServer::run(const std::atomic<bool>& stop) {
    while (!stop) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0)
            continue;
        const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        if (sessions_ >= maxSessions_) {
            ::close(socket);
            continue;
        }
        const int one = 1;
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ++sessions_;
        std::thread(&TcpServer::serve, this, socket, nextNumber_++).detach();
    }
}

void TcpServer::serve(int socket, unsigned number) {
    {
        TelnetTerminal terminal(socket, site_.faults,
                                log_ ? log_->openSession(number) : CommandLog::Writer());
        terminal.negotiate(site_.negotiationTimeout);
        runSession(terminal, index_, site_);
    }
    --sessions_;
}

} // namespace trovanda::archie
