// The door's telnet layer as the tests drive it: a connection's fresh state, a block filtered in
// a fenced buffer, and the filter alone, without a socket (TelnetFilterRun). DoorTelnetLink
// (door_telnet_link.h) runs the same through TelnetReceive and a real socket.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "session_records.h"

namespace telnet_test {

// A fresh connection's state, as a node's slot gets it: zeroed, owned by session, the given
// window size and terminal-type permission, then TelnetReset.
void StartTelnetState(NodeSession& session, int width, int height, int terminalTypeEnabled);

// filter (TelnetReceive, or the filter alone) over a copy of block (at least one byte) in a
// buffer fenced on both sides; returns the text it leaves. Checks the result's bounds, that
// subLength stays within subBuffer and that the fences are untouched.
std::string FilterFenced(const TelnetState& state, std::string_view block,
                         const std::function<DoorInt(char* buffer, DoorInt length)>& filter);

class TelnetFilterRun {
  public:
    TelnetFilterRun();

    TelnetState& telnet() { return session_->telnet; }

    void Start(int width = 80, int height = 25, int terminalTypeEnabled = 0);

    // The text the filter leaves of block; its replies are kept for TakeSent.
    std::string Receive(std::string_view block);

    // The replies handed over since the last call, in order: what TelnetReceive would have sent.
    std::string TakeSent();

  private:
    std::unique_ptr<NodeSession> session_;
    std::string replies_;
};

} // namespace telnet_test
