// What every caller terminal of a board node shares, text or graphical: the node's log, its
// activity on the status board, the dial-up command, the link's flush and wake descriptor, and the
// session's end once POWERBBS_END has returned. TextTerminal (text_terminal.h) and GuiTerminal
// (gui_terminal.h) are its two kinds; each answers the commands that reach the caller its own way.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "caller_link.h"
#include "caller_terminal.h"
#include "inactivity_timer.h"

namespace trovanda::bbs {

class HostLog;
class StatusBoard;

struct TerminalSettings {
    std::string textDirectory; // where HostShowFile finds the help files
    std::vector<std::string>
        dialUpCommand;            // HostDialUp runs it with the door's text added; empty = nothing
    int dialUpSeconds = 60;       // the longest the dial-up command may run
    int pageLines = 22;           // lines of a shown file before "more"
    bool activityInTitle = false; // the console: the node's activity as the window title
    InactivitySettings inactivity;
};

class NodeTerminal : public host::CallerTerminal {
  public:
    void DialUp(const std::string& command) override;
    void Log(std::string_view text) override;
    void MacrosExpanded(std::string_view, std::string_view) override {}
    void SetActivity(std::string_view text) override;
    int WakeDescriptor() override { return link_.WakeDescriptor(); }
    void ExportReturned(std::string_view name, intptr_t result) override;
    void Flush() override { link_.Flush(); }

  protected:
    // The link, log and status board must outlive the terminal. sessionEnded runs when the
    // door's POWERBBS_END has returned: nothing of the door uses the terminal after that.
    NodeTerminal(int nodeNumber, CallerLink& link, HostLog& log, StatusBoard* status,
                 TerminalSettings settings, std::function<void()> sessionEnded);

    int nodeNumber() const { return nodeNumber_; }
    CallerLink& link() { return link_; }
    HostLog& log() { return log_; }
    const TerminalSettings& settings() const { return settings_; }

  private:
    int nodeNumber_;
    CallerLink& link_;
    HostLog& log_;
    StatusBoard* status_;
    TerminalSettings settings_;
    std::function<void()> sessionEnded_;
};

} // namespace trovanda::bbs
