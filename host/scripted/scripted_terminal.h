// A scripted graphical terminal for one session of the GUI client plug-in: it plays the part of
// the caller's terminal and of the caller. It owns the host window the plug-in sends its frames
// to, records every frame and message box, delivers the door's frames to POWERBBS_FRAME, acts on
// the search window as a caller would (typing, clicking, picking a server, resizing, closing)
// and prints the state of the controls on request. The same program runs the native plug-in on
// our layer and trovan2.dll under Wine, so both records can be compared line for line.
//
// Commands (terminal_script.h for the quoting):
//   open [TAG]            POWERBBS_DLLGUI with the terminal's window; prints the code range
//   info                  POWERBBS_INFO
//   frame CODE TEXT       POWERBBS_FRAME with that code and text
//   answer FILE [SEED]    the file's bytes as result text frames cut at random places (1..246
//                         bytes, seeded), then prints how many frames went
//   serve FILE [SEED]     from the next search request on, answers each one as the door would:
//                         three progress frames, the file as by answer, the end frame " "
//   type ID TEXT          the control's text becomes TEXT, as typed
//   click ID              a click on the button (ignored, and said so, when it is disabled)
//   pick ID TEXT          the caller chooses the entry TEXT of the drop-down list
//   resize W H            the caller sizes the search window to W x H pixels (within its minimum)
//   close                 the caller closes the search window
//   end                   POWERBBS_END
//   show [servers]        prints the window, every control and the wait box (with servers:
//                         every entry of the server list too)
//   show ID               prints that one control (a list of more than 12 entries: its first and
//                         last three)
//   geometry              prints the minimum size and where the result list and status line are
//   write-file NAME TEXT  writes a file in the current directory; remove-file NAME removes it
//   print-file NAME       prints the file's lines
//   ctl3d-calls FILE      prints the calls a stand-in ctl3d.dll recorded in FILE, with the
//                         plug-in's instance and search window named
//   hold SECONDS          dispatches messages for that long, or until the search window is gone
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "door_plugin.h"
#include "terminal_script.h"

namespace trovanda::host {

class ScriptedTerminal {
  public:
    ScriptedTerminal(const DoorPlugin& plugin, FILE* out);
    ~ScriptedTerminal();
    ScriptedTerminal(const ScriptedTerminal&) = delete;
    ScriptedTerminal& operator=(const ScriptedTerminal&) = delete;

    // Runs the commands in order; false (with a message in the record) at the first command
    // that cannot be carried out.
    bool Run(const std::vector<TerminalCommand>& commands);

  private:
    static LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void FrameFromPlugin(const char* frame);
    bool Execute(const TerminalCommand& command);

    // One step per script command, given as many words as its entry in Execute's table allows;
    // false when it cannot be done.
    using Words = std::vector<std::string>;
    bool Open(const Words& words);
    bool ShowInfo(const Words& words);
    bool SendFrame(const Words& words);
    bool ReadAnswer(const Words& words, std::string& content, uint32_t& seed);
    bool Answer(const Words& words);
    bool Serve(const Words& words);
    bool Type(const Words& words);
    bool Click(const Words& words);
    bool Pick(const Words& words);
    bool Resize(const Words& words);
    bool Close(const Words& words);
    bool ColorsChanged(const Words& words);
    bool End(const Words& words);
    bool ShowAll(const Words& words);
    bool ShowOne(const Words& words);
    bool Geometry(const Words& words);
    bool WriteTextFile(const Words& words);
    bool RemoveTextFile(const Words& words);
    bool PrintTextFile(const Words& words);
    bool Ctl3dCalls(const Words& words);
    bool Hold(const Words& words);
    void DispatchPending();
    void DeliverFrame(int32_t code, const std::string& text, bool quiet = false);
    void DeliverAnswer(const std::string& content, uint32_t seed);
    void ServePendingSearch();
    HWND SearchWindow() const;
    HWND WaitBox() const;
    HWND Control(int id) const;
    void PrintControls(bool showServers, int onlyId);
    void PrintControl(HWND window, int id, const char* name, bool showServers);
    void PrintComboBox(HWND item, const std::string& line, bool showEntries);
    void PrintListBox(HWND item, const std::string& line);
    void PrintWaitBox();
    void PrintGeometry();
    bool PrintCtl3dCalls(const std::string& fileName);
    void Print(const std::string& line);

    const DoorPlugin& plugin_;
    FILE* out_;
    HWND hostWindow_ = nullptr;
    bool serving_ = false;
    std::string serveContent_;
    uint32_t serveSeed_ = 1;
    bool searchRequested_ = false;
    HWND openedWindow_ = nullptr; // the search window right after open, as ctl3d saw it
};

} // namespace trovanda::host
