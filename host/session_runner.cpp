/*
 * Runs each node's sessions on a thread of its own, with the baton deciding whose turn it is.
 * Start takes a ticket and launches RunNode, which waits for that ticket, runs the planned
 * sessions in one node window, passes the baton on and then reports the end. The thread list, the
 * latches and the running count are shared between threads and guarded by lock_. Waiters learn of
 * an end through a node's latch or through WaitAll.
 */
#include "session_runner.h"

#include "host_platform.h"
#include "node_window.h"

namespace trovanda::host {

namespace {

void RunTextSession(const DoorPlugin& plugin, NodeWindow& window, const SessionPlan& plan) {
    CallerTerminal& terminal = window.terminal();
    terminal.ExportCalled("POWERBBS_MAIN");
    terminal.ExportReturned("POWERBBS_MAIN", plugin.Main(window.handle()));
    if (plan.callEnd) {
        terminal.ExportCalled("POWERBBS_END");
        terminal.ExportReturned("POWERBBS_END", plugin.End(window.handle()));
    }
}

// Between the exports of a GUI session the host runs the node thread's messages itself (the
// door's transfer window gets its network notifications here) and hands the caller's frames to
// POWERBBS_FRAME one at a time.
void RunGuiSession(const DoorPlugin& plugin, NodeWindow& window, const SessionPlan& plan) {
    CallerTerminal& terminal = window.terminal();
    // The window serves all of the node's sessions, so an end request left by an earlier one would
    // otherwise stop this session on its first pass.
    window.ClearEndRequest();
    GuiCodeRange codes;
    terminal.ExportCalled("POWERBBS_DLLGUI");
    terminal.ExportReturned("POWERBBS_DLLGUI",
                            plugin.DllGui(window.handle(), codes, plan.sessionTag));
    terminal.GuiCodesReported(codes.firstCode, codes.lastCode);
    for (;;) {
        // Messages go first, so an end request dispatched here stops the loop before another
        // caller's frame is delivered.
        int dispatched = window.DispatchPending();
        if (window.endRequested() && window.endTag() != plugin.TagHandedBack(plan.sessionTag))
            window.ClearEndRequest(); // not this session's end (the terminal was told of it)
        if (window.endRequested() || terminal.CarrierLost())
            break;
        if (std::optional<ClientFrame> frame = terminal.NextClientFrame()) {
            terminal.ExportCalled("POWERBBS_FRAME");
            terminal.ExportReturned("POWERBBS_FRAME", plugin.Frame(window.handle(), frame->code,
                                                                   frame->text, plan.sessionTag));
            window.EndTurn();
            continue;
        }
        // Blocks only when this pass dispatched nothing and no input is ready; otherwise the node
        // just ends its turn and looks again.
        if (dispatched == 0 && !terminal.InputReady())
            window.WaitForSomething();
        else
            window.EndTurn();
    }
    if (plan.callEnd) {
        terminal.ExportCalled("POWERBBS_END");
        terminal.ExportReturned("POWERBBS_END", plugin.End(window.handle()));
    }
}

void RunEndOnly(const DoorPlugin& plugin, NodeWindow& window) {
    CallerTerminal& terminal = window.terminal();
    terminal.ExportCalled("POWERBBS_END");
    terminal.ExportReturned("POWERBBS_END", plugin.End(window.handle()));
}

} // namespace

SessionRunner::SessionRunner(const DoorPlugin& plugin) : plugin_(plugin) {
    PrepareHostProcess();
}

SessionRunner::~SessionRunner() {
    // Joined without taking lock_, because RunNode needs that lock to finish and would deadlock
    // against a destructor holding it. There is no time limit here.
    for (NodeThread& node : threads_) {
        if (node.thread.joinable())
            node.thread.join();
    }
}

Latch& SessionRunner::Ended(int nodeNumber) {
    std::lock_guard guard(lock_);
    // Ended and Start both create the latch if it is absent, so a script asking before the node
    // starts gets the same latch that the node later opens. Entries are never removed, which keeps
    // the returned reference valid as long as the runner lives.
    std::unique_ptr<Latch>& latch = ended_[nodeNumber];
    if (!latch)
        latch = std::make_unique<Latch>();
    return *latch;
}

void SessionRunner::Start(const NodePlan& plan) {
    Latch* ended = nullptr;
    {
        std::lock_guard guard(lock_);
        // Only the first start of a number gets the latch. A later node with the same number keeps
        // ended null and opens nothing.
        if (!started_[plan.nodeNumber]) {
            started_[plan.nodeNumber] = true;
            std::unique_ptr<Latch>& latch = ended_[plan.nodeNumber];
            if (!latch)
                latch = std::make_unique<Latch>();
            ended = latch.get();
        }
        // Counted before the thread exists, so a WaitAll following Start cannot find zero too
        // early.
        ++running_;
    }
    // Taken on the starting thread: turns follow the order of the Start calls, not the order in
    // which the new threads happen to be scheduled.
    uint64_t ticket = baton_.TakeTicket();
    // Threads of nodes that have ended are joined here, so that a host serving callers for a long
    // time keeps only the threads of the nodes in session.
    std::list<NodeThread> finished;
    {
        std::lock_guard guard(lock_);
        for (auto node = threads_.begin(); node != threads_.end();) {
            // Fetched before the splice, after which node belongs to finished and would lead
            // through the wrong list.
            auto next = std::next(node);
            if (node->done)
                finished.splice(finished.end(), threads_, node);
            node = next;
        }
        // The thread keeps a pointer to done, so the element must not move when others come or go;
        // a std::list guarantees that, even across a splice.
        NodeThread& node = threads_.emplace_back();
        // Launched under lock_, which RunNode needs to set done, so no other Start can see the
        // node as done before its thread member is assigned.
        node.thread = std::thread(&SessionRunner::RunNode, this, plan, ticket, ended, &node.done);
    }
    // Joined outside lock_, so other threads using the runner are not held up while these wind
    // down.
    for (NodeThread& node : finished)
        node.thread.join();
}

void SessionRunner::RunNode(NodePlan plan, uint64_t ticket, Latch* ended, bool* done) {
    baton_.WaitForTurn(ticket);
    {
        // The inner block destroys the window while this thread still holds the baton.
        NodeWindow window(plan.nodeNumber, *plan.terminal, baton_, plan.yieldWaitMs,
                          plugin_.answerBufferSize());
        for (const SessionPlan& session : plan.sessions) {
            switch (session.kind) {
            case SessionKind::Text:
                RunTextSession(plugin_, window, session);
                break;
            case SessionKind::Gui:
                RunGuiSession(plugin_, window, session);
                break;
            case SessionKind::EndOnly:
                RunEndOnly(plugin_, window);
                break;
            }
        }
    }
    baton_.Release();
    if (ended)
        ended->Open();
    {
        std::lock_guard guard(lock_);
        --running_;
        *done = true;
    }
    nodeEnded_.notify_all();
}

size_t SessionRunner::ThreadsHeld() {
    std::lock_guard guard(lock_);
    return threads_.size();
}

bool SessionRunner::WaitAll(std::chrono::milliseconds limit) {
    // The wait gives up lock_ while it sleeps, so nodes can report their end. A node started
    // meanwhile raises the count and is waited for as well.
    std::unique_lock guard(lock_);
    return nodeEnded_.wait_for(guard, limit, [&] { return running_ == 0; });
}

} // namespace trovanda::host
