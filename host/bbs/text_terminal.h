// The host commands for a person at a real terminal, over a CallerLink: line editing with echo,
// hot keys, yes/no, pause, files shown page by page, the host's log and the node's activity. One
// class serves telnet callers and the local console; what differs between them lives in the link.
#pragma once

#include <functional>
#include <string>

#include "caller_link.h"
#include "caller_terminal.h"
#include "inactivity_timer.h"
#include "screen_line_ends.h"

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

class TextTerminal : public host::CallerTerminal {
  public:
    // The link, log and status board must outlive the terminal. sessionEnded runs when the
    // door's POWERBBS_END has returned: nothing of the door uses the terminal after that.
    TextTerminal(int nodeNumber, CallerLink& link, HostLog& log, StatusBoard* status,
                 TerminalSettings settings, std::function<void()> sessionEnded = {});

    void PrintText(std::string_view text) override;
    void Pause() override;
    std::string InputLine(int maxLength) override;
    void ClearScreen() override;
    bool AskYesNo() override;
    char GetHotKey(std::string_view allowedKeys) override;
    void ShowFile(const std::string& fileName) override;
    char ReadKey() override;
    bool CarrierLost() override;
    void DialUp(const std::string& command) override;
    bool KeyWaiting() override;
    void Log(std::string_view text) override;
    void MacrosExpanded(std::string_view, std::string_view) override {}
    void SendFile(int count, const std::string& fileName) override;
    void SetActivity(std::string_view text) override;
    void SendFrame(std::string_view) override {} // a text caller has no window for frames
    void EndGui(int32_t) override {}
    bool InputReady() override;
    int WakeDescriptor() override { return link_.WakeDescriptor(); }
    void ExportReturned(std::string_view name, intptr_t result) override;
    void Flush() override { link_.Flush(); }

    // Text for the screen outside the door (the host's greeting and farewell), written at once.
    void Say(std::string_view text) {
        PrintText(text);
        Flush();
    }

    // The path HostShowFile reads for a door's file name: only the name's last part counts, in
    // the text directory, matched without regard to case when the exact name is not there.
    static std::string FindTextFile(const std::string& directory, const std::string& fileName);
    // The key of allowedKeys that the key typed chooses (letters without regard to case), or 0.
    static char MatchHotKey(std::string_view allowedKeys, char typed);

  protected:
    const TerminalSettings& settings() const { return settings_; }

  private:
    void Show(std::string_view text); // through the line-end conversion to the link
    // The next key within the inactivity limit; none when the caller is gone or was let go.
    std::optional<char> NextKey(InactivityTimer& timer);

    int nodeNumber_;
    CallerLink& link_;
    HostLog& log_;
    StatusBoard* status_;
    TerminalSettings settings_;
    std::function<void()> sessionEnded_;
    ScreenLineEnds lineEnds_;
};

} // namespace trovanda::bbs
