/*
 * Drives one non-blocking IPv4 loopback socket by hand, so a test decides when bytes move. Sending
 * and reading share the descriptor and a closed flag, which is set when the peer ends the
 * connection or a call fails for good, not by the test's own Close. The timed loops repeat the
 * single-shot calls until a deadline, and what is read piles up in one string.
 */
#include "narrow_connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace trovanda::test {

std::string OpeningAnswers(bool graphical) {
    return std::string("\xff\xfd\x01\xff\xfd\x03\xff\xfb\x03") +
           (graphical ? "\xff\xfb\xc9" : "\xff\xfc\xc9");
}

NarrowConnection::~NarrowConnection() {
    Close();
}

bool NarrowConnection::Connect(uint16_t port, bool narrow) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return false;
    // Before connecting: the window offered to the board is set then.
    int smallest = 1;
    if (narrow)
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &smallest, sizeof smallest);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return false;
    // Switched only after connect, which therefore finishes before returning instead of reporting
    // EINPROGRESS.
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    return true;
}

void NarrowConnection::Close() {
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

size_t NarrowConnection::SendSome(std::string_view bytes) {
    size_t sent = 0;
    while (fd_ >= 0 && sent < bytes.size()) {
        ssize_t written = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        // A full send buffer or an interrupted call only ends this attempt; other errors mark the
        // connection closed. MSG_NOSIGNAL turns a write to a closed peer into such an error
        // instead of SIGPIPE.
        if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            closed_ = true;
        if (written <= 0)
            break;
        sent += static_cast<size_t>(written);
    }
    return sent;
}

size_t NarrowConnection::Flood(std::string_view piece, size_t total,
                               std::chrono::milliseconds timeout) {
    std::string block;
    // Whole copies only, so wrapping from the block's end to its start keeps the pattern: a 3-byte
    // piece gives 5462 copies, 16386 bytes, and after 16390 sent the next byte is at offset 4.
    // piece must not be empty, or this loop never ends.
    while (block.size() < 16384)
        block += piece;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    size_t sent = 0;
    while (sent < total && !closed_ && std::chrono::steady_clock::now() < deadline) {
        // Where the last send stopped, which may be in the middle of a piece.
        const size_t at = sent % block.size();
        size_t now =
            SendSome(std::string_view(block).substr(at, std::min(block.size() - at, total - sent)));
        sent += now;
        if (now == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return sent;
}

size_t NarrowConnection::Read(size_t atMost) {
    char buffer[65536];
    size_t taken = 0;
    while (fd_ >= 0 && taken < atMost) {
        ssize_t got = recv(fd_, buffer, std::min(sizeof buffer, atMost - taken), 0);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            closed_ = true;
        if (got <= 0)
            break;
        received_.append(buffer, static_cast<size_t>(got));
        taken += static_cast<size_t>(got);
    }
    return taken;
}

size_t NarrowConnection::ReadFor(std::chrono::milliseconds time) {
    const auto deadline = std::chrono::steady_clock::now() + time;
    size_t taken = 0;
    while (!closed_ && fd_ >= 0 && std::chrono::steady_clock::now() < deadline) {
        pollfd input{fd_, POLLIN, 0};
        // The short wait lets the deadline be checked even when nothing comes; Read then copes
        // with no data.
        poll(&input, 1, 20);
        taken += Read(SIZE_MAX);
    }
    return taken;
}

} // namespace trovanda::test
