// A node's telnet state wired to a real socket: the door's end is a Windows Sockets socket of the
// platform layer, the far end a plain loopback socket that the test reads. Everything the door
// sends (telnet replies, commands) can be taken off the far end in order.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "session_records.h"

namespace telnet_test {

class DoorTelnetLink {
  public:
    DoorTelnetLink();
    ~DoorTelnetLink();
    DoorTelnetLink(const DoorTelnetLink&) = delete;
    DoorTelnetLink& operator=(const DoorTelnetLink&) = delete;

    // Whether Windows Sockets started and the two ends are connected.
    bool ok() const { return peer_ >= 0; }
    NodeSession& session() { return *session_; }
    TelnetState& telnet() { return session_->telnet; }

    // A fresh connection's state (StartTelnetState).
    void Start(int width = 80, int height = 25, int terminalTypeEnabled = 0);

    // TelnetReceive of block, fenced and checked by FilterFenced; returns the text it leaves.
    std::string Receive(std::string_view block);

    // SendText of a command on the door's socket.
    void SendCommand(const std::string& text);

    // Everything the door has sent since the last call, in order. Fails the test if it does not
    // arrive within two seconds.
    std::string TakeSent();

  private:
    std::unique_ptr<NodeSession> session_;
    SOCKET door_ = INVALID_SOCKET;
    int peer_ = -1;
    bool started_ = false;
};

} // namespace telnet_test
