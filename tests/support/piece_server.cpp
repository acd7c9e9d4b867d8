/*
 * Runs a one-connection dialogue on a thread of its own and, within a time limit, holds back each
 * piece of an answer until the client has read the one before. The constructor opens the listener
 * and the stop pipe, then starts Serve, which accepts the client, finds the client's descriptor
 * and alternates between ReadLine and writing a turn. The lines, the end flag and the verdict on
 * the pieces are shared with the test's thread under one mutex.
 */
#include "piece_server.h"

// linux/tcp.h, not netinet/tcp.h: only the kernel's struct tcp_info has tcpi_bytes_received.
#include <arpa/inet.h>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace trovanda::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kHighestDescriptor = 4096; // searched for the client's end of the connection
// Past this wait for one piece, Serve writes on and records that the pieces were not kept apart.
constexpr auto kPieceLimit = std::chrono::seconds(5);

uint16_t PortOf(const sockaddr_in& address) {
    return ntohs(address.sin_port);
}

// The descriptor of this process whose socket is the other end of client: its own address is
// client's peer, its peer client's own address. -1 when there is none.
int OtherEnd(int client) {
    sockaddr_in self{}, peer{};
    socklen_t length = sizeof self;
    if (getsockname(client, reinterpret_cast<sockaddr*>(&self), &length) != 0)
        return -1;
    length = sizeof peer;
    if (getpeername(client, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return -1;
    // Closed descriptors and those that are no sockets make getsockname fail and are passed over;
    // the two ports must match crosswise, which only the opposite end does.
    for (int fd = 0; fd < kHighestDescriptor; ++fd) {
        if (fd == client)
            continue;
        sockaddr_in mine{}, theirs{};
        length = sizeof mine;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &length) != 0 ||
            mine.sin_family != AF_INET || PortOf(mine) != PortOf(peer))
            continue;
        length = sizeof theirs;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&theirs), &length) == 0 &&
            PortOf(theirs) == PortOf(self))
            return fd;
    }
    return -1;
}

// Whether the other end has received total bytes and has none of them left to read.
bool Taken(int otherEnd, uint64_t total) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (getsockopt(otherEnd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return true; // closed: nothing more will be taken
    int waiting = 0;
    if (ioctl(otherEnd, SIOCINQ, &waiting) != 0)
        return true;
    // An empty queue alone would also hold before the piece has arrived, and the count alone while
    // it still waits unread. After pieces of 3 and 5 bytes it takes 8 received and 0 waiting.
    return info.tcpi_bytes_received >= total && waiting == 0;
}

} // namespace

PieceServer::PieceServer(std::vector<Turn> turns, std::chrono::milliseconds silenceLimit)
    : turns_(std::move(turns)), silenceLimit_(silenceLimit) {
    if (!listener_.ok() || pipe(stopPipe_) != 0)
        throw std::runtime_error("the piece server cannot listen");
    port_ = listener_.port();
    // Started last, since Serve uses the turns, the listener and the pipe at once.
    thread_ = std::thread([this] { Serve(); });
}

PieceServer::~PieceServer() {
    // Nobody reads this byte, so the pipe stays readable and every later poll in ReadLine ends as
    // well. The pipe is closed after the join because the thread may still be polling it.
    [[maybe_unused]] ssize_t ignored = write(stopPipe_[1], "x", 1);
    thread_.join();
    close(stopPipe_[0]);
    close(stopPipe_[1]);
}

std::vector<std::string> PieceServer::Lines(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The wait releases the mutex, so ReadLine can go on adding lines; when limit passes first,
    // the lines so far are returned.
    ended_.wait_for(lock, limit, [this] { return done_; });
    return lines_;
}

bool PieceServer::piecesKeptApart() {
    // Serve stores its verdict when the connection ends; until then this gives the initial true,
    // so call Lines first.
    std::lock_guard<std::mutex> lock(mutex_);
    return apart_;
}

// One line from the client into lines_; false when the client has closed, the silence limit has
// passed, or the server is being stopped.
bool PieceServer::ReadLine(int client, std::string& line) {
    // One deadline covers the whole line: bytes that trickle in without a line end do not extend
    // it.
    auto deadline = Clock::now() + silenceLimit_;
    for (;;) {
        size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            line = pending_.substr(0, end);
            // What follows the line end stays for the next call: "find zip\r\nqu" gives "find zip"
            // and keeps "qu".
            pending_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(line);
            return true;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd entries[2] = {{client, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (poll(entries, 2, static_cast<int>(left.count())) <= 0 || entries[1].revents != 0)
            return false;
        char bytes[512];
        ssize_t n = recv(client, bytes, sizeof bytes, 0);
        if (n <= 0)
            return false;
        pending_.append(bytes, static_cast<size_t>(n));
    }
}

void PieceServer::Serve() {
    pollfd entries[2] = {{listener_.fd(), POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    int client = -1;
    if (poll(entries, 2, 30000) > 0 && entries[0].revents != 0)
        client = listener_.Accept(0);
    if (client >= 0) {
        int otherEnd = OtherEnd(client);
        uint64_t written = 0;
        bool apart = otherEnd >= 0;
        std::string line;
        bool open = true;
        for (size_t turn = 0; turn < turns_.size() && open; ++turn) {
            if (turn > 0)
                open = ReadLine(client, line);
            for (size_t piece = 0; piece < turns_[turn].size() && open; ++piece) {
                open = WriteAll(client, turns_[turn][piece]);
                // A running total over all turns, because the kernel's count also runs from the
                // start of the connection.
                written += turns_[turn][piece].size();
                auto deadline = Clock::now() + kPieceLimit;
                while (otherEnd >= 0 && !Taken(otherEnd, written)) {
                    if (Clock::now() > deadline) {
                        apart = false;
                        break;
                    }
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            }
        }
        while (open && ReadLine(client, line)) {
        }
        close(client);
        // This lock ends with the block, before the same mutex is taken again below; held longer,
        // it would deadlock.
        std::lock_guard<std::mutex> lock(mutex_);
        apart_ = apart;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Set even when no client came, so that Lines need not wait out its limit.
    done_ = true;
    ended_.notify_all();
}

} // namespace trovanda::test
