/*
 * Plays the server on the thread that also runs the door, so accepting and reading poll instead of
 * waiting: a wait here would stop the very code it waits for. A search uses it in the order
 * DropWaiting, AcceptWaiting until it succeeds, Send and DrainInput, CloseSending, Close.
 */
#include "loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace door_fuzz {

LoopbackServer::LoopbackServer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port was left 0, so bind picks a free one and getsockname writes it back into address.
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 4) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::fprintf(stderr, "door fuzz host: no loopback listener\n");
        std::abort();
    }
    port_ = ntohs(address.sin_port);
}

void LoopbackServer::DropWaiting() {
    for (pollfd p{listener_, POLLIN, 0}; poll(&p, 1, 0) > 0;) {
        const int waiting = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (waiting < 0)
            break;
        close(waiting);
    }
}

bool LoopbackServer::AcceptWaiting() {
    pollfd p{listener_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0)
        return false;
    connection_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection_ < 0)
        return false;
    int on = 1;
    // Sends each block at once instead of letting TCP hold small ones back and join them.
    setsockopt(connection_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return true;
}

bool LoopbackServer::Send(const std::string& block) {
    // MSG_NOSIGNAL turns a send to a closed peer into an error; a SIGPIPE would end the process.
    return connection_ >= 0 && send(connection_, block.data(), block.size(), MSG_NOSIGNAL) >= 0;
}

void LoopbackServer::DrainInput() {
    char sink[4096];
    while (connection_ >= 0 && recv(connection_, sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
}

void LoopbackServer::CloseSending() {
    if (connection_ >= 0)
        shutdown(connection_, SHUT_WR);
}

void LoopbackServer::Close() {
    if (connection_ >= 0)
        close(connection_);
    connection_ = -1;
}

} // namespace door_fuzz
