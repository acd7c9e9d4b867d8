// Takes telnet callers on a TCP port and makes each one a node of the runner: the lowest node
// number that is free (from 1), a telnet link, a terminal, and a text session of the door; or,
// for a graphical terminal (which agrees to the board's GUI option, gui_protocol.h), a GUI
// session of the door with a session tag of its own. The
// host lets in more callers than the door has slots, so that the door itself turns away those it
// cannot serve; only past maxNodes does the host say the board is full.
//
// A connection becomes a caller once its client has answered the opening telnet negotiation
// (real telnet clients answer at once): a flood of connections that never negotiate waits
// aside, bounded in number and time, and never holds a node or a door slot. No more than
// maxNodesPerAddress callers come from one address.
//
// The listener's thread never waits for one connection: what a connection still negotiating
// does not read is kept, a little at the most, and one that takes no more is turned away. Out of
// descriptors, it keeps a spare one to take each waiting connection and turn it away, instead of
// being woken for them again and again.
#pragma once

#include <chrono>
#include <cstdint>
#include <netinet/in.h>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "door_plugin.h"
#include "session_runner.h"
#include "telnet_link.h"
#include "gui_terminal.h"
#include "text_terminal.h"

namespace trovanda::bbs {

class HostLog;
class StatusBoard;

struct ListenerSettings {
    std::string address = "127.0.0.1";
    int port = 2323; // 0 = any free port
    int maxNodes = 32;
    int maxNodesPerAddress = 8; // a flood from one address cannot take every node
    int negotiationMs = 5000;   // a connection that has not negotiated by then is turned away
    int yieldWaitMs = 1000;     // the longest one HostYield waits with nothing to do
    int stallLimitMs = 120000; // a caller who takes (almost) nothing we write for this long is gone
    ZmodemSettings zmodem;
    TerminalSettings terminal;
};

class TelnetListener {
  public:
    TelnetListener(const host::DoorPlugin& plugin, ListenerSettings settings, HostLog& log,
                   StatusBoard& status);
    // Hangs up every caller still connected and waits (bounded) for their nodes to end.
    ~TelnetListener();
    TelnetListener(const TelnetListener&) = delete;
    TelnetListener& operator=(const TelnetListener&) = delete;

    // Binds and listens; false with a message.
    bool Listen(std::string& error);
    uint16_t port() const { return port_; }

    // Serves callers until Stop().
    void Run();
    // Makes Run() return; safe from any thread and from a signal handler.
    void Stop();
    int stopWriteFd() const { return stopPipe_[1]; }

    // Hangs up every caller and waits up to limitMs for their nodes to end; false when some
    // did not end in time.
    bool EndAllNodes(int limitMs);

  private:
    struct Caller {
        int node = 0;
        std::unique_ptr<TelnetLink> link;
        std::unique_ptr<NodeTerminal> terminal;
        TextTerminal* text = nullptr; // the terminal, when the caller has a text screen
        GuiTerminal* gui = nullptr;   // the terminal, when the caller is a graphical terminal
        bool ended = false;         // POWERBBS_END has returned; the node's thread is letting go
        uint32_t address = 0;       // the caller's IPv4 address, network order
    };

    // A connection whose client has not yet answered the opening negotiation.
    struct Unanswered {
        std::unique_ptr<TelnetLink> link;
        sockaddr_in peer{};
        std::chrono::steady_clock::time_point deadline;
        bool heard = true; // it has sent something not yet looked at
    };

    // Takes every connection waiting, so that none waits behind a node's start.
    void AcceptWaiting();
    // accept() has failed for want of a descriptor: the spare one makes room to take and turn
    // away the connections waiting.
    void TurnAwayForWantOfDescriptors();
    // Admits the connections that have negotiated; turns away those past their time.
    void AdmitAnswered();
    void Admit(std::unique_ptr<TelnetLink> link, const sockaddr_in& peer);
    static void TurnAway(TelnetLink& link, std::string_view message);
    void SessionEnded(Caller* caller);
    // Frees callers whose nodes are over. Takes a turn of the baton first: a node lets the
    // baton go only after its last use of its terminal.
    void FreeEndedCallers();

    ListenerSettings settings_;
    HostLog& log_;
    StatusBoard& status_;
    int listener_ = -1;
    int spareDescriptor_ = -1;      // given up to take a connection when none is left
    bool outOfDescriptors_ = false; // logged, until a connection is taken again
    std::chrono::steady_clock::time_point listenAgainAt_; // a pause without a spare descriptor
    int stopPipe_[2] = {-1, -1};
    uint16_t port_ = 0;

    std::mutex lock_;
    std::set<int> nodesInUse_;
    int32_t nextSessionTag_ = 0x54560001;          // GUI sessions' tags, one per session
    std::vector<std::unique_ptr<Caller>> callers_; // declared before the runner: outlives it
    std::vector<Unanswered> unanswered_;           // the listener's thread only
    host::SessionRunner runner_;
};

} // namespace trovanda::bbs
