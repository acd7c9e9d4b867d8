// A loopback server for one connection that writes exactly the pieces a test chooses, each only
// once the client has taken the one before out of its socket, so that a client reading blocks
// (the door reads at most 246 bytes at a time) ends a block where a piece ends. The client must
// run in this process: its end of the connection is found among the process's descriptors, and
// the kernel's count of the bytes that end has received, with what still waits there to be read,
// tells when a piece has been taken.
//
// The dialogue is a list of turns: the first is written as soon as the client connects, each
// further one after the next line the client sends. Every line the client sends is kept. The
// connection ends when the client closes it, or when the client stays silent too long (then the
// server closes it, so that a client waiting for a prompt it has missed is not kept waiting).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loopback.h"

namespace trovanda::test {

class PieceServer {
  public:
    using Turn = std::vector<std::string>; // the pieces of one answer, written one by one

    explicit PieceServer(std::vector<Turn> turns,
                         std::chrono::milliseconds silenceLimit = std::chrono::seconds(5));
    ~PieceServer();
    PieceServer(const PieceServer&) = delete;
    PieceServer& operator=(const PieceServer&) = delete;

    uint16_t port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

    // Waits (bounded) until the connection has ended, then gives the client's lines without their
    // line ends (CR LF or LF).
    std::vector<std::string> Lines(std::chrono::milliseconds limit);
    // Whether every piece was taken before the next was written (false: the client's end was not
    // found, or a piece waited too long).
    bool piecesKeptApart();

  private:
    void Serve();
    bool ReadLine(int client, std::string& line);

    std::vector<Turn> turns_;
    std::chrono::milliseconds silenceLimit_;
    LoopbackListener listener_;
    int stopPipe_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::string pending_; // received bytes after the last whole line
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    bool apart_ = true;
    std::vector<std::string> lines_;
    std::thread thread_;
};

} // namespace trovanda::test
