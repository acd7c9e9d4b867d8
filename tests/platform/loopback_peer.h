// The other end of the socket tests on 127.0.0.1, written with the system's own calls (this file
// and its source never see <winsock.h>). Every wait is bounded.
#pragma once

#include <string>

class LoopbackListener {
  public:
    LoopbackListener(); // listens on 127.0.0.1 on a free port
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;
    int port() const { return port_; } // host byte order
    int Accept(int timeoutMs);         // a connection's descriptor, or -1

  private:
    int fd_ = -1;
    int port_ = 0;
};

int ClosedLoopbackPort(); // a port on 127.0.0.1 where nothing listens (host byte order)
bool PeerSend(int fd, const std::string& bytes);
std::string PeerReceive(int fd, size_t atMost, int timeoutMs);
void PeerClose(int fd);          // graceful close
void PeerCloseWithReset(int fd); // close that resets the connection
