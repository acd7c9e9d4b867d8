// Plain POSIX sockets on 127.0.0.1 for the tests: a listener on a port the system picks, a
// connection to a loopback port, and reads and writes that never wait longer than they are told.
// The header names no socket type, so that a test built against the layer's <winsock.h> (which
// gives the Windows Sockets names to its own calls) can use it beside the door's sockets.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace trovanda::test {

// A listening socket on 127.0.0.1, on the given port or (0) one the system chooses; closed by the
// destructor.
class LoopbackListener {
  public:
    explicit LoopbackListener(uint16_t port = 0);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    bool ok() const { return fd_ >= 0; }
    uint16_t port() const { return port_; } // host byte order; 0 when not listening
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    int fd() const { return fd_; } // for a test that waits on it together with other descriptors
    // The next connection (TCP_NODELAY set), or -1 when none arrives within timeoutMs.
    int Accept(int timeoutMs);

  private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// A port on 127.0.0.1 that nothing listens on: bound a moment ago, then closed (for a program
// that is told its port). Another program may take it meanwhile: a connection that must be
// refused wants a RefusingLoopbackPort.
uint16_t UnusedLoopbackPort();

// A port on 127.0.0.1 that refuses every connection for as long as this object lives: it is
// bound but never listens, so no other test can take it while a connection is expected to fail.
class RefusingLoopbackPort {
  public:
    RefusingLoopbackPort();
    ~RefusingLoopbackPort();
    RefusingLoopbackPort(const RefusingLoopbackPort&) = delete;
    RefusingLoopbackPort& operator=(const RefusingLoopbackPort&) = delete;

    uint16_t port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// Connects to 127.0.0.1:port (TCP_NODELAY set), from the loopback address fromAddress when one is
// given ("127.0.0.2"); tries again until timeoutMs have passed (0: once). -1 on failure.
int ConnectLoopback(uint16_t port, int timeoutMs = 0, const char* fromAddress = nullptr);
// The same to a loopback target "host[:port]" ("127.x.y.z" or "localhost"; port 23 when none is
// given); -1 for any other host, which is never connected.
int ConnectLoopbackTarget(const std::string& target);

// The milliseconds left until deadline, 0 once it has passed.
int MillisecondsLeft(std::chrono::steady_clock::time_point deadline);

// Waits up to timeoutMs for fd to become readable (or to end).
bool WaitReadable(int fd, int timeoutMs);

// What one read of at most atMost bytes (64 KB at the most) returns once fd is readable within
// timeoutMs: bytes, or an empty text with *ended set when the peer closed (or the read failed).
// Empty without *ended on timeout.
std::string ReadSome(int fd, int timeoutMs, bool* ended, size_t atMost = 4096);

// Reads until atMost bytes have come, the peer closes, or nothing more comes within timeoutMs.
std::string ReadFor(int fd, size_t atMost, int timeoutMs);

// Reads until marker has arrived and returns the bytes before it; nothing after the marker is
// taken from the socket. Gives up after timeoutMs or when the peer closes.
std::optional<std::string> ReadUntil(int fd, std::string_view marker, int timeoutMs);

// A test client's end of one loopback connection: the descriptor, whether the peer has closed
// it, and bounded reads of one block at a time. Closed by the destructor; movable, so that a
// client can be replaced by a fresh one.
class LoopbackConnection {
  public:
    LoopbackConnection() = default;
    ~LoopbackConnection();
    LoopbackConnection(LoopbackConnection&& other) noexcept;
    LoopbackConnection& operator=(LoopbackConnection&& other) noexcept;

    // Connects as ConnectLoopback does (this one's own connection must be closed).
    bool Connect(uint16_t port, int timeoutMs = 0, const char* fromAddress = nullptr);
    void Close();
    bool connected() const { return fd_ >= 0; }
    // The peer has closed the connection (or a read failed).
    bool closed() const { return closed_; }
    void MarkClosed() { closed_ = true; }
    int fd() const { return fd_; }

    // Writes every byte while there is a connection (no SIGPIPE once the peer has gone).
    void Send(std::string_view bytes);
    // One block of at most atMost bytes that came within timeoutMs; empty on timeout, when not
    // connected, or once the peer has closed.
    std::string ReceiveBlock(int timeoutMs, size_t atMost = 16384);
    // Receives blocks, handing each to take, until done() holds, the peer closes or the timeout
    // passes; whether done() holds at the end.
    bool ReceiveUntil(const std::function<bool()>& done,
                      const std::function<void(const std::string&)>& take,
                      std::chrono::milliseconds timeout, size_t atMost = 16384);

  private:
    int fd_ = -1;
    bool closed_ = false;
};

// Writes every byte (no SIGPIPE); false when the connection failed first.
bool WriteAll(int fd, std::string_view bytes);

// Closes fd if it is one (-1 is none).
void CloseDescriptor(int fd);
// Closes fd so that the peer sees the connection reset instead of its end.
void CloseWithReset(int fd);

} // namespace trovanda::test
