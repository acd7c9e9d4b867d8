// The host commands for a graphical terminal's caller (a GUI session of the door): frames carried
// both ways by the board's GUI protocol (gui_protocol.h) over the caller's telnet link.
//
// The host commands that show text or wait for keys mean nothing here, since the caller has no
// text screen: they are answered at once as for a caller who types nothing and sees nothing
// (HostPrintText, HostClearScreen, HostShowFile shown nowhere; HostPause returns; HostInputLine
// gives an empty line; HostAskYesNo "N"; HostGetHotKey and HostReadKey a zero byte, which no menu
// takes; HostKeyWaiting "N"; HostSendFile sends nothing), and the first of each kind is logged.
// HostLog, HostSetActivity, HostDialUp and HostExpandMacros are the node's, as for a text caller
// (node_terminal.h); HostCarrierLost also counts the session's end for bad input.
//
// Bad input from the terminal (a malformed or oversized message, a frame code outside the
// door's range, plain text, a flood of messages, WONT to the GUI option) ends the session: a log
// line, and the node sees its caller gone, so the runner calls POWERBBS_END and the door frees
// its slot. So does the inactivity limit: no frame either way for limitSeconds (a terminal waits
// without a word while the door searches for it, but the door sends progress frames meanwhile).
#pragma once

#include <chrono>
#include <cstdint>
#include <set>
#include <string>

#include "node_terminal.h"
#include "telnet_link.h"

namespace trovanda::bbs {

class GuiTerminal : public NodeTerminal {
  public:
    GuiTerminal(int nodeNumber, TelnetLink& link, HostLog& log, StatusBoard* status,
                TerminalSettings settings, int32_t sessionTag,
                std::function<void()> sessionEnded = {});

    // The session's tag as the door hands it back (DoorPlugin::TagHandedBack), which HostEndGui
    // must carry.
    int32_t sessionTag() const { return sessionTag_; }

    void PrintText(std::string_view text) override;
    void Pause() override;
    std::string InputLine(int maxLength) override;
    void ClearScreen() override;
    bool AskYesNo() override;
    char GetHotKey(std::string_view allowedKeys) override;
    void ShowFile(const std::string& fileName) override;
    char ReadKey() override;
    bool KeyWaiting() override;
    void SendFile(int count, const std::string& fileName) override;
    bool CarrierLost() override;
    bool InputReady() override;
    void Log(std::string_view text) override;
    void SendFrame(std::string_view frame) override;
    void EndGui(int32_t sessionTag) override;
    std::optional<host::ClientFrame> NextClientFrame() override;
    void GuiCodesReported(int32_t firstCode, int32_t lastCode) override;

    // Tells the terminal that the session is over, with the reason when it did not end normally
    // (bad input, or the door turned the session away before opening it).
    void SayEnd();

  private:
    void Ignored(const char* command);
    // Ends the session for bad input: logged once, and the caller counts as gone.
    void Fail(const std::string& reason);
    bool Faulty();
    // The inactivity limit has passed since the last frame either way.
    bool Idle() const;

    TelnetLink& telnet_; // the node's link, for the GUI protocol's messages
    int32_t sessionTag_;
    int32_t firstCode_ = 0;
    int32_t lastCode_ = -1; // no code is taken before POWERBBS_DLLGUI has reported its range
    bool opened_ = false;   // the door has sent a frame
    std::string lastDoorLog_;
    std::string fault_;
    std::set<std::string> ignoredLogged_;
    std::chrono::steady_clock::time_point lastFrame_ = std::chrono::steady_clock::now();
};

} // namespace trovanda::bbs
