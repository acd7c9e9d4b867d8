// Runs nodes' door sessions the way PowerBBS does, several at once with a single runner: each
// node has a thread of its own (and so a message queue of its own, as on Windows) with its node
// window, and only the thread holding the baton runs door code. A node that waits (for its
// caller, for a message) gives the baton to the next, so a node blocked inside POWERBBS_MAIN
// lets the next node start; a node that keeps working hands it on after each HostYield and each
// pass of the GUI loop when others wait, so that nodes relaying at once take turns.
//
// A session of a node:
//   text: POWERBBS_MAIN, and when it returns POWERBBS_END;
//   GUI:  POWERBBS_DLLGUI, then the host's own message loop on the node's thread, delivering the
//         caller's frames with POWERBBS_FRAME, until a HostEndGui is dispatched or the caller is
//         gone; then POWERBBS_END;
//   end only: POWERBBS_END alone (a host ending a node that never entered the door).
// A node runs its sessions one after another with the same node window, so a node that enters
// the door again is the same HostWindow.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "baton.h"
#include "caller_terminal.h"
#include "door_plugin.h"
#include "latch.h"

namespace trovanda::host {

enum class SessionKind { Text, Gui, EndOnly };

struct SessionPlan {
    SessionKind kind = SessionKind::Text;
    int32_t sessionTag = 0; // GUI: passed to POWERBBS_DLLGUI and POWERBBS_FRAME
    bool callEnd = true;    // false: a host that never calls POWERBBS_END for this session
};

struct NodePlan {
    int nodeNumber = 1;
    CallerTerminal* terminal = nullptr; // must outlive the node's thread
    std::vector<SessionPlan> sessions{SessionPlan{}};
    int yieldWaitMs = 20; // the longest one HostYield or GUI loop pass waits with nothing to do
};

class SessionRunner {
  public:
    explicit SessionRunner(const DoorPlugin& plugin);
    // Waits for every node's thread.
    ~SessionRunner();
    SessionRunner(const SessionRunner&) = delete;
    SessionRunner& operator=(const SessionRunner&) = delete;

    const DoorPlugin& plugin() const { return plugin_; }

    // Starts the node on a thread of its own. It waits for its turn behind every node started
    // before it. Any thread may start nodes (a listener accepting callers, a test).
    void Start(const NodePlan& plan);

    // Opens when every session of the first node started with this number has ended. May be
    // asked for before that node starts (a script of another node may wait for it).
    Latch& Ended(int nodeNumber);

    // Waits until every node started so far has ended; false when limit passed first.
    bool WaitAll(std::chrono::milliseconds limit);

    Baton& baton() { return baton_; }

    // Threads the runner still holds: the nodes in session, and ended ones not yet joined (they
    // are joined when the next node starts).
    size_t ThreadsHeld();

  private:
    // A node's thread; done is set (under lock_) when the node has ended.
    struct NodeThread {
        std::thread thread;
        bool done = false;
    };

    void RunNode(NodePlan plan, uint64_t ticket, Latch* ended, bool* done);

    const DoorPlugin& plugin_;
    Baton baton_;
    std::mutex lock_;
    std::condition_variable nodeEnded_;
    int running_ = 0;
    std::list<NodeThread> threads_;
    std::map<int, std::unique_ptr<Latch>> ended_;
    std::map<int, bool> started_;
};

} // namespace trovanda::host
