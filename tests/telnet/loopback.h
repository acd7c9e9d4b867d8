// Plain POSIX sockets on 127.0.0.1 for the telnet tests: the far end of the door's socket, and
// the test's own connection to a real telnet daemon. Kept apart from the door's headers, which
// define the Windows Sockets names over the same calls.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace telnet_test {

// A listening socket on 127.0.0.1 with a port the system chose.
class LoopbackListener {
  public:
    LoopbackListener();
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    bool ok() const { return fd_ >= 0; }
    int port() const { return port_; }
    // The next connection, or -1 when none arrives within timeoutMs.
    int Accept(int timeoutMs);

  private:
    int fd_ = -1;
    int port_ = 0;
};

// A port on 127.0.0.1 that was free a moment ago (for a program that listens by itself).
int FreeLoopbackPort();

// Connects to 127.0.0.1:port, trying again until timeoutMs have passed; -1 on failure.
int ConnectLoopback(int port, int timeoutMs);

// Waits up to timeoutMs for fd to become readable.
bool WaitReadable(int fd, int timeoutMs);

// What one read returns once fd is readable within timeoutMs: bytes, or an empty text with
// *ended set when the peer closed (or the read failed). Empty without *ended on timeout.
std::string ReadSome(int fd, int timeoutMs, bool* ended);

// Reads until marker has arrived and returns the bytes before it; nothing after the marker is
// read. Gives up after timeoutMs.
std::optional<std::string> ReadUntil(int fd, std::string_view marker, int timeoutMs);

bool WriteAll(int fd, std::string_view bytes);
void CloseDescriptor(int fd);

} // namespace telnet_test
