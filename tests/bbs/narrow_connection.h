// A connection of a test's own to the board that misbehaves on purpose: its receive buffer is as
// small as the system allows (unless told otherwise), so that what the board writes fills it at
// once, it sends without ever waiting, and it reads only when the test says so (a trickle, or
// nothing at all).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace trovanda::test {

// What a telnet client answers to the board's opening requests: DO ECHO, DO SGA, WILL SGA and,
// for the GUI option, WILL (a graphical terminal) or WONT (a text client).
std::string OpeningAnswers(bool graphical);
// One telnet request the board refuses and answers every time it comes (DO TERMINAL-TYPE).
inline constexpr char kRefusedRequest[] = "\xff\xfd\x18";

class NarrowConnection {
  public:
    NarrowConnection() = default;
    ~NarrowConnection();
    NarrowConnection(const NarrowConnection&) = delete;
    NarrowConnection& operator=(const NarrowConnection&) = delete;

    // narrow: the smallest receive buffer; else the system's own.
    bool Connect(uint16_t port, bool narrow = true);
    void Close();
    // Sends what the connection takes of bytes now, without waiting; the count.
    size_t SendSome(std::string_view bytes);
    // Keeps sending copies of piece until total bytes went, the board closed the connection or
    // timeout passed; the bytes sent.
    size_t Flood(std::string_view piece, size_t total, std::chrono::milliseconds timeout);
    // Takes at most atMost bytes of what has come, without waiting; the count. Notes the end.
    size_t Read(size_t atMost);
    // Reads everything that comes for the time given; the count.
    size_t ReadFor(std::chrono::milliseconds time);
    bool closed() const { return closed_; }
    const std::string& received() const { return received_; }

  private:
    int fd_ = -1;
    bool closed_ = false;
    std::string received_;
};

} // namespace trovanda::test
