/*
 * Opens the listening and accepted ends of loopback TCP connections, handing each descriptor to
 * the caller to close.
 */
#include "loopback_pair.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace trovanda::test {

int ListenOnLoopback(uint16_t* port) {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is still 0 at bind, so the kernel picks a free one, and getsockname must come
    // afterwards to read it back.
    if (listener < 0 ||
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 16) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listener >= 0)
            close(listener);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return listener;
}

int AcceptWithin(int listener, int timeoutMs) {
    pollfd watch{listener, POLLIN, 0};
    // A timeout and a poll error both give -1; a negative timeoutMs waits without limit.
    if (poll(&watch, 1, timeoutMs) <= 0)
        return -1;
    return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

} // namespace trovanda::test
