// Everything a node's door session did, in order: each host command with its argument and the
// answer given, the exports the host called, and the notes of the scripted caller. Text() is one
// line per event with every text quoted and escaped (\r, \n, \t, \", \\, \xNN), so two records
// compare as plain text, for example those of the POSIX and the Windows build.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trovanda::host {

enum class EventKind {
    Export,      // the host calls an export: "call POWERBBS_MAIN"
    Return,      // it returned: "return POWERBBS_MAIN 0"
    GuiCodes,    // "gui codes 1200241..1200246"
    Print,       // HostPrintText: "print \"...\""
    Log,         // HostLog: "log \"...\""
    Activity,    // HostSetActivity
    ClearScreen, // HostClearScreen
    Pause,       // HostPause
    InputLine,   // HostInputLine: "input line 100 -> \"...\""
    HotKey,      // HostGetHotKey: "hot key \"SDPMOFNHB\" -> \"B\""
    YesNo,       // HostAskYesNo: "ask yes/no -> yes"
    ShowFile,    // HostShowFile
    ReadKey,     // HostReadKey: "read key -> \"\x03\""
    KeyWaiting,  // HostKeyWaiting, recorded only when it answers yes (the door polls it)
    CarrierLost, // HostCarrierLost, recorded only when it answers yes (the door polls it)
    DialUp,      // HostDialUp
    Macros,      // HostExpandMacros: "macros \"@7@\" -> \"\x1b[0;37m\""
    SendFile,    // HostSendFile: "send file 1 \"TRV1_1.txt\" (42 bytes)"
    Frame,       // HostSendFrame: "frame \"1200244;connecting\""
    EndGui,      // HostEndGui dispatched: "end gui 7"
    Peek,        // the door looked at the queue without taking a message (trovan after a frame):
                 // "peek message (no window, 0..0, PM_NOREMOVE)"; seen on POSIX only
    ClientFrame, // the caller's frame delivered: "client frame 1200242 \"...\""
    Note,        // the scripted caller's own remarks: "caller hangs up ..."
};

struct RecordEvent {
    EventKind kind;
    std::string text; // the command's text argument (print, log, frame, file name, ...) or answer
    std::string line; // the event as a line of Text()
};

// A file the door had sent, as it was when the host sent it (the door deletes it afterwards).
struct SentFile {
    int count = 0;
    std::string name;
    bool existed = false;
    std::string content;
};

// A text as a record line shows it: in double quotes, with \" and the escapes of
// escaped_text.h, so that every byte shows.
std::string QuoteText(std::string_view text);

class SessionRecord {
  public:
    void Add(EventKind kind, std::string text, std::string line);

    const std::vector<RecordEvent>& events() const { return events_; }
    // One line per event, each ending in "\n".
    std::string Text() const;
    // Everything printed, joined as the caller saw it.
    const std::string& Screen() const { return screen_; }
    // The screen cut into lines at each line end (CR, LF or CR LF), line ends removed; a last
    // line without an end is kept.
    std::vector<std::string> ScreenLines() const;
    // The texts of the events of one kind (Log: the log lines, Frame: the frames, ...).
    std::vector<std::string> Texts(EventKind kind) const;
    size_t Count(EventKind kind) const;

    std::vector<SentFile>& sentFiles() { return sentFiles_; }
    const std::vector<SentFile>& sentFiles() const { return sentFiles_; }

  private:
    std::vector<RecordEvent> events_;
    std::string screen_;
    std::vector<SentFile> sentFiles_;
};

} // namespace trovanda::host
