// The host commands for a person at a real terminal, over a CallerLink: line editing with echo,
// hot keys, yes/no, pause, files shown page by page, each wait under the inactivity limit. One
// class serves telnet callers and the local console; what differs between them lives in the link.
// The log, the activity and the dial-up are the node's (node_terminal.h).
#pragma once

#include <functional>
#include <string>

#include "node_terminal.h"
#include "screen_line_ends.h"

namespace trovanda::bbs {

class TextTerminal : public NodeTerminal {
  public:
    // As NodeTerminal's: the link, log and status board must outlive the terminal.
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
    bool KeyWaiting() override;
    void SendFile(int count, const std::string& fileName) override;
    // The node's, and with activityInTitle the terminal's window title too.
    void SetActivity(std::string_view text) override;
    void SendFrame(std::string_view) override {} // a text caller has no window for frames
    void EndGui(int32_t) override {}
    bool InputReady() override;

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

  private:
    void Show(std::string_view text); // through the line-end conversion to the link
    // The next key within the inactivity limit; none when the caller is gone or was let go.
    std::optional<char> NextKey(InactivityTimer& timer);

    ScreenLineEnds lineEnds_;
};

} // namespace trovanda::bbs
