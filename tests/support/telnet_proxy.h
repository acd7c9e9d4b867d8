// A small telnet proxy for tests, on a loopback port: to every connection it sends its banner and
// its prompt, reads one target line ("[prefix ]host[:port]" ending in CR LF), connects to that
// target and relays bytes both ways until either side closes. Only loopback targets are ever
// connected ("127.x.y.z" or "localhost"); any other target gets "refused" and the connection is
// closed. Every connection is served on a thread of its own; the destructor ends them all.
//
// With a fixed target it is a plain tap instead: no banner, prompt or target line, every
// connection goes straight to 127.0.0.1:fixedTarget. Either way it keeps, per connection, every
// byte the target sent, as the target's own record of what it said.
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

class TelnetProxy {
  public:
    struct Options {
        std::string banner = "Trovanda test proxy ready\r\n"; // sent first, as a block of its own
        std::string prompt = "proxy> ";                       // sent after the banner; may be empty
        uint16_t fixedTarget = 0;                             // nonzero: a tap to this port
    };

    explicit TelnetProxy(Options options);
    TelnetProxy() : TelnetProxy(Options{}) {}
    ~TelnetProxy();
    TelnetProxy(const TelnetProxy&) = delete;
    TelnetProxy& operator=(const TelnetProxy&) = delete;

    uint16_t port() const { return port_; }

    // Each connection's target line as received, CR LF included.
    std::vector<std::string> targetLines() const;
    // Waits until count target lines have arrived; false after the timeout.
    bool waitForTargetLines(size_t count, std::chrono::milliseconds timeout) const;
    // The bytes the target sent on connection n (0 = the first), as relayed so far.
    std::string targetBytes(size_t connection) const;

  private:
    void acceptLoop();
    void serve(int client);
    void relay(int client, int server, size_t connection);

    Options options_;
    LoopbackListener listener_;
    int stopPipe_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::thread acceptor_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> targetLines_;
    std::vector<std::string> targetBytes_;
    std::vector<std::thread> sessions_;
};

} // namespace trovanda::test
