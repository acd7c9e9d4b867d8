// A node's window: the HostWindow that the host passes to the door's exports and to which the
// door sends every host command. Its procedure decodes each command's argument and answer format
// and hands the plain values to the node's CallerTerminal, so that one window procedure serves
// scripted callers, telnet callers and the local console alike.
//
// The window belongs to the thread that creates it (the node's thread): the door's transfer
// window, created inside the door's exports on the same thread, shares its message queue.
#pragma once

#include <windows.h>

#include <cstdint>

#include "baton.h"
#include "caller_terminal.h"

namespace trovanda::host {

class NodeWindow {
  public:
    // Creates the window on the calling thread, which must hold the baton whenever door code can
    // run. yieldWaitMs: the longest HostYield waits when nothing is pending. answerSize: the size
    // of the door's answer buffers (8 for trovan32, 6 for trovan), which the host fills whole.
    NodeWindow(int nodeNumber, CallerTerminal& terminal, Baton& baton, int yieldWaitMs,
               size_t answerSize = 8);
    ~NodeWindow();
    NodeWindow(const NodeWindow&) = delete;
    NodeWindow& operator=(const NodeWindow&) = delete;

    HWND handle() const { return handle_; }
    int nodeNumber() const { return nodeNumber_; }
    CallerTerminal& terminal() const { return terminal_; }

    // A HostEndGui has been dispatched since the last ClearEndRequest.
    bool endRequested() const { return endRequested_; }
    int32_t endTag() const { return endTag_; }
    void ClearEndRequest() { endRequested_ = false; }

    // Dispatches the thread's pending messages, at most a bounded number so that a flood cannot
    // keep the caller from the door; door code runs, so the baton must be held. Returns the count.
    int DispatchPending();
    // Gives the baton up, writes out the caller's held-back output and waits for a message, the
    // caller or yieldWaitMs.
    void WaitForSomething();
    // Ends a bounded piece of work: when other nodes wait for the baton, hands it to them and
    // takes a turn behind them (writing out the caller's held-back output meanwhile); otherwise
    // just writes that output.
    void EndTurn();

    // What the command HostYield does: dispatch; when nothing was pending and the caller has
    // nothing for the door, wait for something and dispatch what came. The first idle yield
    // after any other command returns at once (the menu yields once after each key, and must
    // not lag); yields that follow it with nothing but polls between them wait, so a door that
    // loops on HostYield while a search waits sleeps instead of spinning. Every yield ends the
    // node's turn (EndTurn), so that nodes relaying at once take turns.
    void HostYield();

  private:
    // The handlers of the host commands, one per row of the list of host commands
    // (protocol/host_command_ids.h), and the reading and answering of their arguments.
    struct Commands;

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Answers command id with the long parameter value as the command's row says.
    LRESULT Answer(unsigned id, LPARAM value);

    int nodeNumber_;
    CallerTerminal& terminal_;
    Baton& baton_;
    int yieldWaitMs_;
    size_t answerSize_;
    HWND handle_ = nullptr;
    bool idleYieldSeen_ = false; // an idle yield since the last command other than a poll
    bool endRequested_ = false;
    int32_t endTag_ = 0;
};

} // namespace trovanda::host
