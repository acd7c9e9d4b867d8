// The caller at the other end of a node: what the door's host commands ask of a person. The node
// window (node_window.h) decodes each command's argument and answer formats and calls one of
// these; a terminal only deals in plain values. The scripted caller of the tests, a telnet caller
// and the local console each implement it.
//
// Threads: a terminal is called on its node's thread only. The calls that may wait for the caller
// (those marked "waits") are made with the host's baton released, so they may block as long as
// the caller takes while other nodes run; all others but Flush run holding it and must return
// promptly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <windows.h>

namespace trovanda::host {

// A frame from the caller's side of a GUI session, for the door's POWERBBS_FRAME.
struct ClientFrame {
    int32_t code = 0;
    std::string text;
};

class CallerTerminal {
  public:
    virtual ~CallerTerminal() = default;

    virtual void PrintText(std::string_view text) = 0; // HostPrintText: as is, no line end added
    virtual void Pause() = 0;                          // HostPause (waits) for a key press
    virtual std::string InputLine(int maxLength) = 0;  // HostInputLine (waits); longer is cut
    virtual void ClearScreen() = 0;                    // HostClearScreen
    virtual bool AskYesNo() = 0;                       // HostAskYesNo (waits)
    // HostGetHotKey (waits): one of allowedKeys; when the caller is gone a byte not among them.
    virtual char GetHotKey(std::string_view allowedKeys) = 0;
    virtual void ShowFile(const std::string& fileName) = 0; // HostShowFile (waits)
    virtual char ReadKey() = 0;                             // HostReadKey (waits); 3 = Ctrl-C
    virtual bool CarrierLost() = 0;                         // HostCarrierLost
    virtual void DialUp(const std::string& command) = 0;    // HostDialUp (waits)
    virtual bool KeyWaiting() = 0;                          // HostKeyWaiting
    virtual void Log(std::string_view text) = 0;            // HostLog: one line
    // HostExpandMacros: the host has expanded the text (macro_expansion.h); told for the record.
    virtual void MacrosExpanded(std::string_view before, std::string_view after) = 0;
    // HostSendFile (waits): the count before "~" (the door passes 1) and the file name after it.
    virtual void SendFile(int count, const std::string& fileName) = 0;
    virtual void SetActivity(std::string_view text) = 0; // HostSetActivity
    virtual void SendFrame(std::string_view frame) = 0;  // HostSendFrame: "code;text"
    virtual void EndGui(int32_t sessionTag) = 0;         // HostEndGui, as dispatched

    // The door called PeekMessage without PM_REMOVE on the node's thread (POSIX hosts only: our
    // layer tells; Windows does not). window, first, last and flags are the call's arguments.
    virtual void PeekedWithoutRemoving(HWND window, unsigned first, unsigned last, unsigned flags) {
        (void)window;
        (void)first;
        (void)last;
        (void)flags;
    }
    // HostYield, before the node dispatches its messages (the scripted caller counts yields).
    virtual void Yielded() {}
    // Writes out screen text the terminal has held back (a terminal may gather what the door
    // prints between two waits, to write it at once). The node calls it at the end of each turn,
    // with the baton released when other nodes wait for it, and before it waits for a message.
    virtual void Flush() {}
    // True when something from the caller is waiting for the door now (a key press, a lost
    // connection), so that HostYield and the GUI loop must not wait.
    virtual bool InputReady() = 0;
    // A descriptor that becomes readable when the caller sends something, or -1: the node's waits
    // wake on it.
    virtual int WakeDescriptor() { return -1; }
    // GUI sessions: the next frame of the caller's side, if one is due now.
    virtual std::optional<ClientFrame> NextClientFrame() { return std::nullopt; }
    // The host calls an export of the door for this node, or one has returned (for the record).
    virtual void ExportCalled(std::string_view name) { (void)name; }
    virtual void ExportReturned(std::string_view name, intptr_t result) {
        (void)name;
        (void)result;
    }
    // POWERBBS_DLLGUI reported the frame codes the door uses.
    virtual void GuiCodesReported(int32_t firstCode, int32_t lastCode) {
        (void)firstCode;
        (void)lastCode;
    }
};

} // namespace trovanda::host
