// The fuzz host's Archie server side, in plain POSIX sockets (the door's headers name the socket
// calls after the layer's): a loopback listener and one connection at a time.
#pragma once

#include <cstdint>
#include <string>

namespace door_fuzz {

class LoopbackServer {
  public:
    LoopbackServer(); // aborts when there is no loopback listener
    uint16_t port() const { return port_; }
    // Closes every connection waiting to be accepted.
    void DropWaiting();
    // Accepts a waiting connection; false when none is waiting.
    bool AcceptWaiting();
    bool Connected() const { return connection_ >= 0; }
    // Sends a block; false when the door has closed.
    bool Send(const std::string& block);
    void DrainInput();   // reads and drops what the door sent
    void CloseSending(); // the server's FIN
    void Close();

  private:
    int listener_ = -1;
    int connection_ = -1;
    uint16_t port_ = 0;
};

} // namespace door_fuzz
