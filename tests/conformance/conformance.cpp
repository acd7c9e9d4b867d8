// The conformance program: exercises the Win32 and Windows Sockets 1.1 calls that Trovanda uses
// and prints what it observes, one fact per line. Built for Windows (run under Wine) and against
// the POSIX layer, the two transcripts must be identical; tests/conformance/expected.txt is
// Wine's.
//
// Only the subset's calls are used, with their Windows names and meaning. Nothing printed may
// differ between correct runs: no port numbers, handle values or timings.
//
// Usage: conformance            (run in an empty directory: profile files are written into it,
//                                and one bare-named file into the Windows directory)
//
// Every wait is bounded; a watchdog ends the program if it hangs.

#include <windows.h>
#include <winsock.h>

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "escaped_text.h"
#include "transcript_lines.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Transcript

// Bytes as printable text: \r \n \t \0 \\ \" and \xNN for the rest.
std::string Escaped(const char* bytes, size_t length) {
    // The length is passed on explicitly, so zero bytes inside a buffer, such as the separators of
    // a key list, are shown instead of ending the text.
    return trovanda::EscapeBytes(std::string_view(bytes, length),
                                 trovanda::kEscapeNulAsZero | trovanda::kEscapeQuote);
}

// A null pointer gives NULL without quotes, which keeps it apart from an empty text, printed as
// "", and from the text "NULL", printed in quotes.
std::string Quoted(const char* text) {
    if (text == nullptr)
        return "NULL";
    std::string out = "\"";
    out += Escaped(text, strlen(text));
    out += '"';
    return out;
}

struct ErrorName {
    long code;
    const char* name;
};
// Pairs the codes of the headers in use with their names. The order has no meaning, as no code is
// looked up by position. Add an entry when a check starts to report a new error; until then the
// transcript shows the bare number.
const ErrorName kErrorNames[] = {
    {0, "none"},
    {ERROR_INVALID_WINDOW_HANDLE, "ERROR_INVALID_WINDOW_HANDLE"},
    {ERROR_CANNOT_FIND_WND_CLASS, "ERROR_CANNOT_FIND_WND_CLASS"},
    {ERROR_CLASS_ALREADY_EXISTS, "ERROR_CLASS_ALREADY_EXISTS"},
    {1411, "ERROR_CLASS_DOES_NOT_EXIST"},
    {WSAEINTR, "WSAEINTR"},
    {WSAEBADF, "WSAEBADF"},
    {WSAEFAULT, "WSAEFAULT"},
    {WSAEINVAL, "WSAEINVAL"},
    {WSAEMFILE, "WSAEMFILE"},
    {WSAEWOULDBLOCK, "WSAEWOULDBLOCK"},
    {WSAEINPROGRESS, "WSAEINPROGRESS"},
    {WSAEALREADY, "WSAEALREADY"},
    {WSAENOTSOCK, "WSAENOTSOCK"},
    {WSAEOPNOTSUPP, "WSAEOPNOTSUPP"},
    {WSAEADDRINUSE, "WSAEADDRINUSE"},
    {WSAECONNABORTED, "WSAECONNABORTED"},
    {WSAECONNRESET, "WSAECONNRESET"},
    {WSAENOBUFS, "WSAENOBUFS"},
    {WSAEISCONN, "WSAEISCONN"},
    {WSAENOTCONN, "WSAENOTCONN"},
    {WSAESHUTDOWN, "WSAESHUTDOWN"},
    {WSAETIMEDOUT, "WSAETIMEDOUT"},
    {WSAECONNREFUSED, "WSAECONNREFUSED"},
    {WSASYSNOTREADY, "WSASYSNOTREADY"},
    {WSAVERNOTSUPPORTED, "WSAVERNOTSUPPORTED"},
    {WSANOTINITIALISED, "WSANOTINITIALISED"},
    {WSAHOST_NOT_FOUND, "WSAHOST_NOT_FOUND"},
    {WSATRY_AGAIN, "WSATRY_AGAIN"},
    {WSANO_RECOVERY, "WSANO_RECOVERY"},
    {WSANO_DATA, "WSANO_DATA"},
};

// "10035 WSAEWOULDBLOCK"
std::string Error(long code) {
    std::string out = std::to_string(code);
    // A code missing from the table is still printed as a number, so an unexpected error shows up
    // as a difference and is not lost.
    for (const ErrorName& entry : kErrorNames)
        if (entry.code == code)
            return out + " " + entry.name;
    return out;
}

// ---------------------------------------------------------------------------------------------
// Bounded waiting

using Clock = std::chrono::steady_clock;

// Ends the process when the checks hang, so that no run can wait for ever.
void StartWatchdog(int seconds) {
    // Detached, since nobody waits for it: when main returns first, the process ends and takes
    // this thread with it.
    std::thread([seconds] {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        fprintf(stderr, "conformance: still running after %d s, ended\n", seconds);
        // _Exit runs no destructors or exit handlers and need not flush streams, so the transcript
        // up to the hang is written out here. Exit status 3 tells this end from main's 0.
        fflush(stdout);
        _Exit(3);
    }).detach();
}

// Takes the next message for window in [first, last] within timeoutMs; 0 when none came.
BOOL TakeMessage(MSG* message, HWND window, UINT first, UINT last, int timeoutMs) {
    // Polls because GetMessage has no time limit. The queue is looked at before the clock, so a
    // message already waiting is found even with a limit of 0, and one that arrives during the
    // last sleep is still taken.
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (PeekMessage(message, window, first, last, PM_REMOVE))
            return TRUE;
        if (Clock::now() >= deadline)
            return FALSE;
        Sleep(5);
    }
}

// ---------------------------------------------------------------------------------------------
// Windows and messages

enum : UINT {
    // The last three must stay adjacent and in this order, because kFirst..kThird is used as a
    // message range by PeekMessage. kOuter and kInner lie below that range. The numbers start at
    // WM_USER + 10 and so keep clear of the socket messages at WM_USER + 1 and + 2.
    kOuter = WM_USER + 10, // sent; the procedure sends kInner from inside
    kInner,
    kFirst, // posted
    kSecond,
    kThird,
};

struct MessageName {
    UINT message;
    const char* name;
};
// Also decides what belongs in the transcript: ObservingProc and the GetMessage loop treat a
// message without an entry here as the system's own and do not print it, as such messages may
// differ between platforms.
const MessageName kMessageNames[] = {
    {WM_CREATE, "WM_CREATE"}, {WM_DESTROY, "WM_DESTROY"}, {WM_QUIT, "WM_QUIT"}, {kOuter, "OUTER"},
    {kInner, "INNER"},        {kFirst, "FIRST"},          {kSecond, "SECOND"},  {kThird, "THIRD"},
};

const char* NameOfMessage(UINT message) {
    for (const MessageName& entry : kMessageNames)
        if (entry.message == message)
            return entry.name;
    return nullptr;
}

// Assigned when CreateWindowEx has returned, which is after the window's WM_CREATE. They keep
// their values after DestroyWindow, and the checks on a destroyed window rely on that.
HWND windowA = 0;
HWND windowB = 0;
char creatingName = '?'; // the window whose CreateWindowEx is running

// Turns a handle into a stable letter, since handle values may not be printed. A handle matching
// neither window belongs to the one being created; outside creation it prints as '?', which would
// also reveal a handle that comes back in another form.
char NameOfWindow(HWND window) {
    if (window == 0)
        return '0';
    if (window == windowA)
        return 'A';
    if (window == windowB)
        return 'B';
    return creatingName;
}

void PrintMessage(const char* what, const MSG& message) {
    // The casts make the %d conversions right where WPARAM and LPARAM are 64 bits wide. The values
    // used here are small, so nothing is lost.
    const char* name = NameOfMessage(message.message);
    Line("%s %c %s wParam=%d lParam=%d", what, NameOfWindow(message.hwnd), name ? name : "other",
         static_cast<int>(message.wParam), static_cast<int>(message.lParam));
}

// Window procedure of both A and B. Its return values are computed from wParam, so that the
// numbers SendMessage and DispatchMessage hand back prove that this procedure ran and with which
// arguments.
LRESULT CALLBACK ObservingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const char* name = NameOfMessage(message);
    // Must go to DefWindowProc and not return 0: creation also sends WM_NCCREATE, and a result of
    // 0 there makes CreateWindowEx fail.
    if (name == nullptr)
        return DefWindowProc(window, message, wParam, lParam);
    char self = NameOfWindow(window);
    switch (message) {
    case WM_CREATE:
        Line("  proc %c WM_CREATE", self);
        // 0 lets the creation continue; -1 would make CreateWindowEx destroy the window and return
        // 0.
        return 0;
    case WM_DESTROY:
        Line("  proc %c WM_DESTROY, IsWindow %d", self, IsWindow(window) ? 1 : 0);
        // B alone posts to itself while it is being destroyed. The drain after DestroyWindow B
        // then shows whether that message outlives the window.
        if (window == windowB) {
            BOOL posted = PostMessage(window, kThird, 9, 9);
            Line("  proc %c PostMessage to itself during WM_DESTROY -> %d", self, posted ? 1 : 0);
        }
        return 0;
    case kOuter: {
        Line("  proc %c OUTER wParam=%d lParam=%d: sends INNER to B", self, (int)wParam,
             (int)lParam);
        // Nested send: B's procedure runs before this line is left. For OUTER with 5 and 6, INNER
        // gets 6 and 7 and returns 60, so OUTER returns 160.
        LRESULT inner = SendMessage(windowB, kInner, wParam + 1, lParam + 1);
        Line("  proc %c OUTER: INNER returned %d", self, (int)inner);
        return inner + 100;
    }
    default:
        Line("  proc %c %s wParam=%d lParam=%d", self, name, (int)wParam, (int)lParam);
        // Ten times wParam: FIRST sent with 7 returns 70.
        return (LRESULT)(wParam * 10);
    }
}

// Prints the messages of the range waiting for this thread (any window), dispatching each.
void DrainAndDispatch(const char* label) {
    MSG message;
    int count = 0;
    // The range keeps system messages out of the transcript and leaves them in the queue. The
    // limit of 20 ends the loop even if dispatching kept producing new messages.
    while (count < 20 && PeekMessage(&message, 0, kFirst, kThird, PM_REMOVE)) {
        PrintMessage(label, message);
        LRESULT result = DispatchMessage(&message);
        Line("  DispatchMessage -> %d", (int)result);
        ++count;
    }
    Line("%s: %d message(s), then none", label, count);
}

// The steps build on each other: windows A and B are created once and used to the end, and each
// group empties the queue of its test messages so that the next starts from none.
void CheckWindows() {
    Section("windows and messages");
    const char* className = "ConformanceWindow";
    WNDCLASS windowClass;
    // Zero for the fields not set below, which would otherwise hold stack contents and reach
    // RegisterClass.
    memset(&windowClass, 0, sizeof windowClass);
    windowClass.lpfnWndProc = ObservingProc;
    windowClass.lpszClassName = className;
    // An atom's value may differ from run to run, so only zero or nonzero is printed.
    Line("RegisterClass -> %s", RegisterClass(&windowClass) != 0 ? "nonzero" : "0");
    // A call that succeeds need not touch the last error. Clearing it first makes sure that the
    // code printed afterwards comes from this call.
    SetLastError(0);
    ATOM again = RegisterClass(&windowClass);
    Line("RegisterClass of the same class again -> %s, error %s", again ? "nonzero" : "0",
         Error(GetLastError()).c_str());

    // Must be set before the call: WM_CREATE is handled inside CreateWindowEx, when windowA is
    // still 0 and could not name the window.
    creatingName = 'A';
    windowA = CreateWindowEx(0, className, "A", 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, 0, 0, 0, 0);
    Line("CreateWindowEx A -> %s, IsWindow %d", windowA ? "window" : "0",
         IsWindow(windowA) ? 1 : 0);
    creatingName = 'B';
    windowB = CreateWindowEx(0, className, "B", 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, 0, 0, 0, 0);
    Line("CreateWindowEx B -> %s, distinct from A %d", windowB ? "window" : "0",
         windowB != windowA ? 1 : 0);
    // Back to '?' so that a handle that is neither A nor B no longer passes for B.
    creatingName = '?';
    SetLastError(0);
    HWND unknown = CreateWindowEx(0, "NoSuchClass", "", 0, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, 0, 0);
    Line("CreateWindowEx of an unknown class -> %s, error %s", unknown ? "window" : "0",
         Error(GetLastError()).c_str());

    Line("-- sent messages nest; a posted message waits");
    // Posted before the send, yet handled after it: SendMessage calls the procedure directly and
    // returns 160, while FIRST waits for the drain, where its dispatch gives 10.
    Line("PostMessage A FIRST -> %d", PostMessage(windowA, kFirst, 1, 2) ? 1 : 0);
    LRESULT sent = SendMessage(windowA, kOuter, 5, 6);
    Line("SendMessage A OUTER -> %d", (int)sent);
    DrainAndDispatch("queued");

    Line("-- posted messages keep their order");
    // wParam numbers the messages 1 to 4 across two windows, so the drain shows one common order
    // for the thread and not one queue per window.
    PostMessage(windowA, kFirst, 1, 0);
    PostMessage(windowB, kSecond, 2, 0);
    PostMessage(windowA, kThird, 3, 0);
    PostMessage(windowB, kFirst, 4, 0);
    DrainAndDispatch("queued");

    Line("-- the 16-bit form of a window handle: its low word");
    // Keeps the low 16 bits of the handle, as a program holding handles in 16 bits would. Both
    // calls must find A through it. The drained message then shows which handle it carries:
    // NameOfWindow gives 'A' for the full one.
    HWND lowWordA = reinterpret_cast<HWND>(static_cast<UINT_PTR>(LOWORD(windowA)));
    Line("SendMessage to A's low word -> %d", (int)SendMessage(lowWordA, kFirst, 7, 0));
    Line("PostMessage to A's low word -> %d", PostMessage(lowWordA, kSecond, 8, 0) ? 1 : 0);
    DrainAndDispatch("queued");

    Line("-- window and range filters");
    PostMessage(windowA, kFirst, 1, 0);
    PostMessage(windowB, kSecond, 2, 0);
    PostMessage(windowA, kThird, 3, 0);
    MSG message;
    // A range of 0, 0 means no filter by message, so the window alone selects. SECOND for B is
    // taken although FIRST for A was posted earlier.
    BOOL got = PeekMessage(&message, windowB, 0, 0, PM_REMOVE);
    Line("PeekMessage window B -> %d", got ? 1 : 0);
    if (got)
        PrintMessage("  got", message);
    // The reverse case: any window, one message number. It passes over FIRST, which is older, and
    // takes THIRD.
    got = PeekMessage(&message, 0, kThird, kThird, PM_REMOVE);
    Line("PeekMessage range THIRD..THIRD -> %d", got ? 1 : 0);
    if (got)
        PrintMessage("  got", message);
    // B's single message is already gone. A hit here would mean that the window filter let A's
    // FIRST through, which belongs to the "rest" drain.
    got = PeekMessage(&message, windowB, kFirst, kThird, PM_REMOVE);
    Line("PeekMessage window B again -> %d", got ? 1 : 0);
    DrainAndDispatch("rest");

    Line("-- PM_NOREMOVE leaves the message");
    PostMessage(windowA, kSecond, 7, 0);
    // Looks twice: the second look must find the same message, which proves that the first did not
    // take it. After the PM_REMOVE below, one more look must find none.
    for (int i = 0; i < 2; ++i) {
        got = PeekMessage(&message, 0, kFirst, kThird, PM_NOREMOVE);
        Line("PeekMessage PM_NOREMOVE -> %d", got ? 1 : 0);
        if (got)
            PrintMessage("  got", message);
    }
    got = PeekMessage(&message, 0, kFirst, kThird, PM_REMOVE);
    Line("PeekMessage PM_REMOVE -> %d", got ? 1 : 0);
    if (got)
        PrintMessage("  got", message);
    got = PeekMessage(&message, 0, kFirst, kThird, PM_REMOVE);
    Line("PeekMessage PM_REMOVE again -> %d", got ? 1 : 0);

    Line("-- GetMessage, and WM_QUIT after the posted messages");
    // Called before the post on purpose. Windows delivers WM_QUIT when no posted message is left,
    // so FIRST comes out first although it was posted later. The 4 arrives as wParam of WM_QUIT.
    PostQuitMessage(4);
    PostMessage(windowA, kFirst, 8, 0);
    // Bounded by count, and system messages use up turns as well. GetMessage itself may block, for
    // which the watchdog is the limit.
    for (int i = 0; i < 10; ++i) {
        BOOL result = GetMessage(&message, 0, 0, 0);
        if (NameOfMessage(message.message) == nullptr) {
            DispatchMessage(&message); // the system's own; not part of the transcript
            continue;
        }
        Line("GetMessage -> %d", (int)result);
        PrintMessage("  got", message);
        // GetMessage returns 0 for WM_QUIT, which is printed before the loop ends. It belongs to
        // no window, so its name is '0'.
        if (result == 0)
            break;
        TranslateMessage(&message);
        DispatchMessage(&message);
    }

    // Goes past ObservingProc, so no "proc" line may appear and the result is the default one, not
    // 10.
    Line("DefWindowProc A FIRST -> %d", (int)DefWindowProc(windowA, kFirst, 1, 2));

    Line("-- DestroyWindow");
    // Queued for both windows before A is destroyed. The drain afterwards shows what becomes of
    // messages waiting for a window that is gone, with B's message for comparison.
    PostMessage(windowA, kFirst, 1, 0);
    PostMessage(windowB, kSecond, 2, 0);
    PostMessage(windowA, kThird, 3, 0);
    Line("DestroyWindow A -> %d", DestroyWindow(windowA) ? 1 : 0);
    Line("IsWindow A -> %d, IsWindow B -> %d", IsWindow(windowA) ? 1 : 0,
         IsWindow(windowB) ? 1 : 0);
    DrainAndDispatch("left in the queue");
    SetLastError(0);
    // windowA still holds the old handle. No window has been created since, so the handle cannot
    // have come to stand for a new one.
    BOOL posted = PostMessage(windowA, kFirst, 1, 0);
    Line("PostMessage to destroyed A -> %d, error %s", posted ? 1 : 0,
         Error(GetLastError()).c_str());
    SetLastError(0);
    LRESULT result = SendMessage(windowA, kFirst, 1, 0);
    Line("SendMessage to destroyed A -> %d, error %s", (int)result, Error(GetLastError()).c_str());
    Line("DestroyWindow A again -> %d", DestroyWindow(windowA) ? 1 : 0);
    Line("DestroyWindow B -> %d", DestroyWindow(windowB) ? 1 : 0);
    // Shows B's SECOND if it is still waiting, and whether the THIRD that B posted to itself
    // during WM_DESTROY survived.
    DrainAndDispatch("left in the queue");
}

// ---------------------------------------------------------------------------------------------
// Profile strings
//
// Each file is written byte for byte into the current directory, then looked up by the table.
// To add cases, add a file and its look-ups; every file name is used by one file only (and never
// rewritten), so no platform can answer from an earlier reading.

struct ProfileFile {
    const char* name; // in the current directory
    const char* text; // null: the file is not created
};

// Line ends and blanks are part of each case, so edit these texts with care. values.ini repeats a
// key in another case (dup, DUP) and a section ([Main], [main]), and its last line has no line
// end. missing.ini has no text: its entry has a leftover copy removed and none written.
const ProfileFile kProfileFiles[] = {
    {"case.ini", "[Trovanda]\nServerKey=S\nLabel=Archie [S]erver\n"},
    {"values.ini", "; a comment line\n"
                   "[Main]\n"
                   "empty=\n"
                   "blank =   spaced out   \n"
                   "  lead=x\n"
                   "tab\t=\ttabbed\t\n"
                   "quoted=\"  inside quotes  \"\n"
                   "single='single'\n"
                   "half=\"only leading\n"
                   "halfend=only trailing\"\n"
                   "inner=a \"b\" c\n"
                   "quotedblank=  \"x\"  \n"
                   "equals=a=b=c\n"
                   "semicolon=value ; not a comment\n"
                   ";commented=yes\n"
                   "#hash=yes\n"
                   "noequals\n"
                   "long=abcdefghijklmnopqrstuvwxyz0123456789\n"
                   "dup=first\n"
                   "DUP=second\n"
                   "[Other]\n"
                   "key=other\n"
                   "[main]\n"
                   "dup=third\n"
                   "later=in the second Main\n"
                   "[ Spaced ]\n"
                   "k=spaced section\n"
                   "[Empty section]\n"
                   "[Last]\n"
                   "final=no line end"},
    {"list.ini", "[L]\n; a comment\nplain\nk=v\n  spaced  =  v  \n"},
    {"crlf.ini", "[Sec]\r\nkey=value\r\nempty=\r\n\r\n[Next]\r\nk=v\r\n"},
    {"empty.ini", ""},
    // In the form of the door's settings file, read with the door's buffer sizes.
    {"trovanda.ini", "[TROVANDA]\n"
                     "ServerKey=\n"
                     "FindKey=fx\n"
                     "SearchKey=\"g\"\n"
                     "BackKey='q\n"
                     "Find=The text to look for in all the file names [F]\n"
                     "GetByZ=\"Download? \"\n"
                     "ProxyAddress=  localhost:2000  \n"
                     "DialUp=rasdial provider\n"},
    {"missing.ini", nullptr},
};

// One call of GetPrivateProfileString. A null key asks for the key names of the section, a null
// section for the section names of the file, both as lists of zero-terminated strings.
struct ProfileLookup {
    const char* file; // as handed to GetPrivateProfileString
    const char* section;
    const char* key;
    const char* defaultValue;
    // Buffer size with the terminator; it may not exceed the 128 bytes that PrintLookup provides.
    int size;
};

// Sizes are picked around the limits. The value of "long" has 36 characters: size 37 holds it
// whole, 36 cuts one character, 8 leaves seven and 1 leaves room for the terminator alone. Results
// are printed in this order, so a new row also adds a line to the expected transcript.
const ProfileLookup kProfileLookups[] = {
    // Case of section and key names.
    {"./case.ini", "Trovanda", "ServerKey", "d", 64},
    {"./case.ini", "TROVANDA", "serverkey", "d", 64},
    {"./case.ini", "trovanda", "LABEL", "d", 64},
    // Missing key, section, file; empty value; null default.
    {"./values.ini", "Main", "missing", "dflt", 64},
    {"./values.ini", "Main", "missing", nullptr, 64},
    {"./values.ini", "Nowhere", "key", "dflt", 64},
    {"./values.ini", "Main", "empty", "dflt", 64},
    {"./missing.ini", "Main", "key", "dflt", 64},
    {"./empty.ini", "Main", "key", "dflt", 64},
    // Blanks and quotes.
    {"./values.ini", "Main", "blank", "d", 64},
    {"./values.ini", "Main", "lead", "d", 64},
    {"./values.ini", "Main", "tab", "d", 64},
    {"./values.ini", "Main", "quoted", "d", 64},
    {"./values.ini", "Main", "single", "d", 64},
    {"./values.ini", "Main", "half", "d", 64},
    {"./values.ini", "Main", "halfend", "d", 64},
    {"./values.ini", "Main", "inner", "d", 64},
    {"./values.ini", "Main", "quotedblank", "d", 64},
    {"./values.ini", "Main", "equals", "d", 64},
    // Comments.
    {"./values.ini", "Main", "semicolon", "d", 64},
    {"./values.ini", "Main", "commented", "d", 64},
    {"./values.ini", "Main", "#hash", "d", 64},
    {"./values.ini", "Main", "noequals", "d", 64},
    // Values and defaults longer than the buffer.
    {"./values.ini", "Main", "long", "d", 8},
    {"./values.ini", "Main", "long", "d", 36},
    {"./values.ini", "Main", "long", "d", 37},
    {"./values.ini", "Main", "long", "d", 1},
    {"./values.ini", "Main", "missing", "defaultdefault", 5},
    {"./values.ini", "Main", "quoted", "d", 6},
    // Duplicate keys and sections.
    {"./values.ini", "Main", "dup", "d", 64},
    {"./values.ini", "Main", "later", "d", 64},
    {"./values.ini", "Other", "key", "d", 64},
    // Section names with blanks; the last line without a line end.
    {"./values.ini", "Spaced", "k", "d", 64},
    {"./values.ini", " Spaced ", "k", "d", 64},
    {"./values.ini", "Empty section", "k", "d", 64},
    {"./values.ini", "Last", "final", "d", 64},
    // Lists: the keys of a section, the sections of a file.
    {"./values.ini", "Other", nullptr, "d", 64},
    {"./values.ini", "Main", nullptr, "d", 20},
    {"./crlf.ini", nullptr, nullptr, "d", 64},
    {"./list.ini", "L", nullptr, "d", 64},
    {"./list.ini", "L", "plain", "d", 64},
    {"./list.ini", "L", "; a comment", "d", 64},
    // The door's settings: hot keys in 2 bytes, labels in 40, texts in 50 and 100.
    {"./trovanda.ini", "trovanda", "serverkey", "S", 2},
    {"./trovanda.ini", "TROVANDA", "FindKey", "F", 2},
    {"./trovanda.ini", "TROVANDA", "SearchKey", "N", 2},
    {"./trovanda.ini", "TROVANDA", "BackKey", "B", 2},
    {"./trovanda.ini", "TROVANDA", "HelpKey", "H", 2},
    {"./trovanda.ini", "TROVANDA", "Find", "[F]ind what", 40},
    {"./trovanda.ini", "TROVANDA", "GetByZ", "Download Results (ZModem)? (Y/N) ", 100},
    {"./trovanda.ini", "TROVANDA", "ProxyAddress", "", 50},
    {"./trovanda.ini", "TROVANDA", "DialUp", "", 100},
    {"./trovanda.ini", "TROVANDA", "LogFile", "", 100},
    // CR LF line ends.
    {"./crlf.ini", "Sec", "key", "d", 64},
    {"./crlf.ini", "Sec", "empty", "d", 64},
    {"./crlf.ini", "Next", "k", "d", 64},
    // A name with a backslash for its directory part, as ".\TROVAN2.INI".
    {".\\crlf.ini", "Sec", "key", "d", 64},
};

const unsigned char kUnwritten = 0xa5; // fills buffers before a call

// Prints the count and the bytes up to and with the terminator after the count (a list's final
// second zero is not shown: at a cut list, Windows implementations differ in writing it), and
// whether anything was written past the given size.
void PrintLookup(const ProfileLookup& lookup) {
    char buffer[128];
    // None of the profile texts contains this byte, so one that changes outside the given size was
    // written by the call.
    memset(buffer, kUnwritten, sizeof buffer);
    DWORD count = GetPrivateProfileString(lookup.section, lookup.key, lookup.defaultValue, buffer,
                                          static_cast<DWORD>(lookup.size), lookup.file);
    // With the value "long" and size 8 the count is 7, so 8 bytes are shown, the last being the
    // terminator. A count that reaches the size adds nothing, which keeps the read within the
    // bytes the call was given.
    size_t shown = count < static_cast<DWORD>(lookup.size) ? count + 1 : count;
    bool past = false;
    // Looks at everything behind the stated size. The largest size in use is 100, which leaves 28
    // bytes to watch.
    for (size_t i = static_cast<size_t>(lookup.size); i < sizeof buffer; ++i)
        past = past || static_cast<unsigned char>(buffer[i]) != kUnwritten;
    Line("%s [%s] %s default %s size %d -> %u \"%s\"%s", Quoted(lookup.file).c_str(),
         lookup.section ? lookup.section : "NULL", lookup.key ? lookup.key : "NULL",
         Quoted(lookup.defaultValue).c_str(), lookup.size, static_cast<unsigned>(count),
         Escaped(buffer, shown).c_str(), past ? " WRITTEN PAST THE BUFFER" : "");
}

bool WriteFileBytes(const std::string& path, const char* text) {
    // Binary mode, or Windows would turn each \n into CR LF and the line-end cases would not test
    // what they say.
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    size_t length = strlen(text);
    bool ok = fwrite(text, 1, length, file) == length;
    // fclose comes first so that the file is closed even after a short write. Its result counts
    // too, as buffered bytes may fail to reach the disk only then. An empty text is a success: 0
    // of 0 bytes written.
    return fclose(file) == 0 && ok;
}

// The file's bytes, one printed line per line of the file.
void PrintFile(const char* label, const std::string& path) {
    // Binary mode again, so that \r shows and the line ends chosen by the writing call become part
    // of the transcript.
    FILE* file = fopen(path.c_str(), "rb");
    // A missing file is a finding here, not an error: it shows that a bare-named write did not
    // land in the current directory.
    if (file == nullptr) {
        Line("%s: no file", label);
        return;
    }
    Line("%s:", label);
    char line[256];
    int count = 0;
    // A line longer than 255 bytes comes out in several pieces, and after 50 pieces printing
    // stops, which bounds the output if a file grows unexpectedly.
    while (count < 50 && fgets(line, sizeof line, file) != nullptr) {
        Line("  | %s", Escaped(line, strlen(line)).c_str());
        ++count;
    }
    fclose(file);
}

std::string WindowsDirectory() {
    char directory[MAX_PATH];
    UINT length = GetWindowsDirectory(directory, sizeof directory);
    // 0 means failure. When the buffer is too small the call returns the size it needs and not a
    // length, so such a result must not be used to build the string.
    if (length == 0 || length >= sizeof directory)
        return "";
    return std::string(directory, length);
}

// Calls and reports one write. A null value deletes the key and a null key deletes the whole
// section; both print as NULL.
void CheckWrite(const char* what, const char* section, const char* key, const char* value,
                const char* file) {
    BOOL result = WritePrivateProfileString(section, key, value, file);
    Line("WritePrivateProfileString %s [%s] %s = %s -> %d", what, section ? section : "NULL",
         key ? key : "NULL", Quoted(value).c_str(), result ? 1 : 0);
}

void CheckProfiles() {
    Section("profile strings");
    for (const ProfileFile& file : kProfileFiles) {
        std::string path = std::string("./") + file.name;
        // Clears away a copy from an earlier run. For missing.ini nothing is written afterwards,
        // so its look-ups find no file.
        remove(path.c_str());
        if (file.text != nullptr && !WriteFileBytes(path, file.text))
            Line("cannot write %s", file.name);
    }
    // Starts when the files are all in place; from here on they are only read.
    for (const ProfileLookup& lookup : kProfileLookups)
        PrintLookup(lookup);

    Line("-- a bare name is looked up in the Windows directory, not the current one");
    std::string windows = WindowsDirectory();
    Line("GetWindowsDirectory -> %s", windows.empty() ? "failed" : "a directory");
    // A forward slash also works as a separator on Windows, so one spelling serves both builds.
    std::string bareInWindows = windows + "/CONFBARE.INI";
    WriteFileBytes(bareInWindows, "[Where]\nplace=windows directory\n");
    WriteFileBytes("./CONFBARE.INI", "[Where]\nplace=current directory\n");
    PrintLookup({"CONFBARE.INI", "Where", "place", "d", 64});
    PrintLookup({"./CONFBARE.INI", "Where", "place", "d", 64});
    PrintLookup({".\\CONFBARE.INI", "Where", "place", "d", 64});

    Line("-- writing into an existing file");
    const char* existing = "./write.ini";
    // Has CR LF ends and two comment lines, so that printing the file afterwards shows what the
    // writes do to the lines they were not asked to change.
    WriteFileBytes(existing,
                   "; settings\r\n[First]\r\na=1\r\nb=2\r\n[Second]\r\n; the second\r\nx=old\r\n");
    // Section and key differ in case from the file. The printed file shows whether the line was
    // replaced or a second one added, and which spelling remains.
    CheckWrite("replace", "second", "X", "new", existing);
    CheckWrite("add key", "Second", "y", "added", existing);
    CheckWrite("add section", "Third", "z", "3", existing);
    CheckWrite("delete key", "First", "a", nullptr, existing);
    CheckWrite("inner blank", "First", "c", "pad ded", existing);
    // Removes the section that was added three calls earlier, key and all.
    CheckWrite("delete section", "Third", nullptr, nullptr, existing);
    PrintFile("write.ini", existing);
    // Reads back through the API what the file print shows as bytes: a replaced value, one with an
    // inner blank, an added key and a deleted one, for which the default "d" is due.
    PrintLookup({existing, "Second", "x", "d", 64});
    PrintLookup({existing, "First", "c", "d", 64});
    PrintLookup({existing, "second", "Y", "d", 64});
    PrintLookup({existing, "First", "a", "d", 64});

    Line("-- writing creates a missing file");
    const char* created = "./created.ini";
    // A leftover from an earlier run would turn this into a write to an existing file.
    remove(created);
    CheckWrite("new file", "New", "k", "v", created);
    PrintFile("created.ini", created);
    std::string bareCreated = windows + "/CONFNEW.INI";
    remove(bareCreated.c_str());
    CheckWrite("new bare-named file", "New", "k", "v", "CONFNEW.INI");
    PrintFile("CONFNEW.INI in the Windows directory", bareCreated);
    // The counterpart of the line above: the file must be in one of the two directories, and this
    // shows that it is not in the other.
    PrintFile("CONFNEW.INI in the current directory", "./CONFNEW.INI");

    // The Windows directory is shared with other programs and later runs, so the two files put
    // there are removed. Those in the current directory stay.
    remove(bareInWindows.c_str());
    remove(bareCreated.c_str());
}

// ---------------------------------------------------------------------------------------------
// Windows Sockets

const UINT kSocketMessage = WM_USER + 1; // as the door's MSG_SOCKET_EVENT
// Differs from kSocketMessage so that look-up replies and socket events can be taken from the same
// window's queue by their number.
const UINT kLookupMessage = WM_USER + 2;
const int kEventWaitMs = 5000; // for a notification that must come
const int kQuietWaitMs = 300;  // to show that none comes

// Receives the socket notifications and look-up replies. They are taken straight from the queue
// and not dispatched, so its window procedure does not see them.
HWND socketWindow = 0;

const char* NameOfEvent(int event) {
    switch (event) {
    case FD_READ:
        return "FD_READ";
    case FD_WRITE:
        return "FD_WRITE";
    case FD_OOB:
        return "FD_OOB";
    case FD_ACCEPT:
        return "FD_ACCEPT";
    case FD_CONNECT:
        return "FD_CONNECT";
    case FD_CLOSE:
        return "FD_CLOSE";
    default:
        return "unknown";
    }
}

// Result of a Windows Sockets call: "0" or "-1 10035 WSAEWOULDBLOCK".
std::string Outcome(int result) {
    // Reads the last error of this thread, so no other Windows call may come between the call
    // being reported and this one. The callers therefore wrap the call directly or pass its result
    // on at once.
    if (result != SOCKET_ERROR)
        return std::to_string(result);
    return "-1 " + Error(WSAGetLastError());
}

// The next notification for socket: prints "event FD_READ error 0", returns the event or 0.
// kInGetMessage: waits in GetMessage instead (the watchdog bounds it), so the wait itself must
// wake up for the notification.
const int kInGetMessage = -1;

// Waits for one message and decodes it: wParam is the socket, the low word of lParam the event and
// the high word its error code. A message for a different socket is still printed and returned,
// but marked, because the queue may hold notifications of a socket closed earlier.
int NextEvent(SOCKET socket, int timeoutMs) {
    MSG message;
    if (timeoutMs == kInGetMessage) {
        // GetMessage returns 0 for WM_QUIT and -1 on error, so both count as failure here. The
        // WM_QUIT of the window checks has been taken by then.
        if (GetMessage(&message, socketWindow, kSocketMessage, kSocketMessage) <= 0) {
            Line("  GetMessage failed");
            return 0;
        }
    } else if (!TakeMessage(&message, socketWindow, kSocketMessage, kSocketMessage, timeoutMs)) {
        Line("  no event within %d ms", timeoutMs);
        return 0;
    }
    int event = WSAGETSELECTEVENT(message.lParam);
    Line("  event %s error %s%s", NameOfEvent(event),
         Error(WSAGETSELECTERROR(message.lParam)).c_str(),
         static_cast<SOCKET>(message.wParam) == socket ? "" : " (another socket)");
    return event;
}

// The other end of the connections: a thread with a listening socket that accepts, sends and
// closes when told to, with blocking calls. Only the main thread prints.
class Peer {
  public:
    // To be called first, and after WSAStartup. The thread starts as the last step, so listener_
    // and port_ are set before it runs, and a failure leaves no thread that would need joining.
    bool Listen() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        if (listener_ == INVALID_SOCKET)
            return false;
        sockaddr_in address;
        memset(&address, 0, sizeof address);
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = inet_addr("127.0.0.1");
        // Port 0 lets the system choose a free one, so runs cannot collide on a fixed number.
        // getsockname below reads back which it was.
        address.sin_port = 0;
        int length = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener_, 4) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return false;
        port_ = address.sin_port;
        worker_ = std::thread([this] { Run(); });
        return true;
    }

    u_short port() const { return port_; } // network byte order

    // Steps run in order on the peer's thread; Wait() waits until all given so far are done.
    void Accept() { Push({Step::kAccept, ""}); }
    void Send(const char* text) { Push({Step::kSend, text}); }
    void Close() { Push({Step::kClose, ""}); }
    void Receive(int length) {
        // The length travels as a string of that many zero bytes, which Do() then copies as its
        // receive buffer: Receive(5) gives a five-byte buffer.
        Push({Step::kReceive, std::string(static_cast<size_t>(length), 0)});
    }

    bool Wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        // An empty queue is not enough: the step in progress has already left it, and busy_ stands
        // for that step. A step stuck in accept or recv leads to a timeout and a line in the
        // transcript.
        bool done = changed_.wait_for(lock, std::chrono::milliseconds(kEventWaitMs),
                                      [this] { return steps_.empty() && !busy_; });
        if (!done)
            Line("peer: steps not done within %d ms", kEventWaitMs);
        else if (!failure_.empty())
            Line("peer: %s", failure_.c_str());
        // Cleared once reported, so that a failure is not blamed on later steps as well. The
        // result says whether the steps ended, not whether they succeeded.
        failure_.clear();
        return done;
    }

    // Returns a copy made under the lock. Call Wait() after Receive() first, or this gives the
    // bytes of an earlier step.
    std::string received() {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }

    // Must run before the object is destroyed, since destroying a joinable std::thread ends the
    // program. The quit step goes to the end of the queue, so steps given earlier are carried out
    // first, and one that blocks would hold up the join.
    void Stop() {
        Push({Step::kQuit, ""});
        if (worker_.joinable())
            worker_.join();
        // The peer's thread has ended by now, so this thread may touch connection_.
        if (connection_ != INVALID_SOCKET)
            closesocket(connection_);
        closesocket(listener_);
    }

  private:
    struct Step {
        enum Kind { kAccept, kSend, kClose, kReceive, kQuit } kind;
        // The text for kSend, a buffer of the wanted length for kReceive, empty for the other
        // kinds.
        std::string bytes;
    };

    void Push(Step step) {
        std::lock_guard<std::mutex> lock(mutex_);
        steps_.push_back(step);
        // Wakes all waiters because the worker and Wait() share one condition variable with
        // different conditions; notify_one could pick the wrong one.
        changed_.notify_all();
    }

    // The worker's loop: take a step under the lock, carry it out without the lock, record the
    // outcome under the lock. Do() blocks in socket calls and takes the mutex itself for a
    // receive, so holding it across the call would deadlock.
    void Run() {
        for (;;) {
            Step step;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [this] { return !steps_.empty(); });
                step = steps_.front();
                steps_.pop_front();
                // Set under the same lock as the pop. Otherwise Wait() could see an empty queue
                // and no work in progress while the step has yet to start.
                busy_ = true;
            }
            // Leaves with busy_ still true, so a Wait() after Stop() would run into its time
            // limit.
            if (step.kind == Step::kQuit)
                return;
            std::string failure = Do(step);
            std::lock_guard<std::mutex> lock(mutex_);
            // Keeps the first failure until Wait() reports it, since later ones are often just its
            // consequences.
            if (!failure.empty() && failure_.empty())
                failure_ = failure;
            busy_ = false;
            changed_.notify_all();
        }
    }

    std::string Do(const Step& step) {
        switch (step.kind) {
        case Step::kAccept:
            // Ends the previous connection if its test did not, so a test may leave the peer's end
            // open for the next Accept() to close.
            if (connection_ != INVALID_SOCKET)
                closesocket(connection_);
            connection_ = accept(listener_, nullptr, nullptr);
            return connection_ == INVALID_SOCKET ? "accept failed " + Error(WSAGetLastError()) : "";
        case Step::kSend: {
            int length = static_cast<int>(step.bytes.size());
            // The socket is blocking, so the whole text is expected to go out in one call; a
            // shorter count is reported as a failure.
            return send(connection_, step.bytes.data(), length, 0) == length
                       ? ""
                       : "send failed " + Error(WSAGetLastError());
        }
        case Step::kClose:
            closesocket(connection_);
            connection_ = INVALID_SOCKET;
            return "";
        case Step::kReceive: {
            std::string buffer = step.bytes;
            // One recv, which may return fewer bytes than asked for. A count of 0, when the other
            // end has closed, makes received_ empty and is no failure.
            int count = recv(connection_, &buffer[0], static_cast<int>(buffer.size()), 0);
            if (count < 0)
                return "recv failed " + Error(WSAGetLastError());
            std::lock_guard<std::mutex> lock(mutex_);
            received_.assign(buffer.data(), static_cast<size_t>(count));
            return "";
        }
        case Step::kQuit:
            break;
        }
        return "";
    }

    SOCKET listener_ = INVALID_SOCKET;
    SOCKET connection_ = INVALID_SOCKET; // used by the peer's thread only
    u_short port_ = 0;
    std::thread worker_;
    // Guards steps_, busy_, failure_ and received_. listener_ and port_ need no lock, because they
    // are set before the thread starts and not changed afterwards.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Step> steps_;
    bool busy_ = false;
    std::string failure_;
    std::string received_;
};

// port must already be in network byte order, as getsockname and Peer::port() give it; it is
// stored without conversion. 0 asks bind for a free port.
sockaddr_in LoopbackAddress(u_short port) {
    sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    address.sin_port = port;
    return address;
}

// A new socket, selected for events, connecting to port; prints the steps.
SOCKET StartConnect(u_short port, long events) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    if (s == INVALID_SOCKET) {
        Line("socket -> INVALID_SOCKET, error %s", Error(WSAGetLastError()).c_str());
        return s;
    }
    // Comes before connect for two reasons: it makes the socket non-blocking, so connect returns
    // at once with WSAEWOULDBLOCK, and it registers for FD_CONNECT before the connection can
    // complete.
    Line("WSAAsyncSelect %s -> %s",
         events == (FD_CONNECT | FD_READ | FD_CLOSE) ? "FD_CONNECT|FD_READ|FD_CLOSE" : "?",
         Outcome(WSAAsyncSelect(s, socketWindow, kSocketMessage, events)).c_str());
    sockaddr_in address = LoopbackAddress(port);
    Line("connect -> %s",
         Outcome(connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address)).c_str());
    // Returned whatever connect reported; the real outcome arrives later as the error code of
    // FD_CONNECT.
    return s;
}

// A connected socket selected for FD_READ | FD_CLOSE, with the peer's end accepted.
SOCKET Connected(Peer& peer) {
    peer.Accept();
    SOCKET s = StartConnect(peer.port(), FD_CONNECT | FD_READ | FD_CLOSE);
    // Takes the FD_CONNECT, so that the next event a test sees comes from data or a close.
    NextEvent(s, kEventWaitMs);
    // After this the peer has its end of the connection, and Send() and Close() act on this socket
    // and not on an earlier one.
    peer.Wait();
    return s;
}

// The door's handling of one notification: notifications off; one recv of at most chunk
// bytes on FD_READ; on FD_CLOSE closesocket, and the socket becomes INVALID_SOCKET; then
// notifications on again, for whatever the socket now is. Returns the event (0 = none came).
int DoorEvent(SOCKET& s, int chunk) {
    // s is a reference because FD_CLOSE changes the caller's socket as well. The switching off and
    // on below also happens when no event came, so the transcript keeps the same shape.
    int event = NextEvent(s, kEventWaitMs);
    Line("  WSAAsyncSelect no events -> %s",
         Outcome(WSAAsyncSelect(s, socketWindow, 0, 0)).c_str());
    if (event == FD_CLOSE) {
        Line("  closesocket -> %s", Outcome(closesocket(s)).c_str());
        // The WSAAsyncSelect below is then called with INVALID_SOCKET. That is intended: the door
        // does the same, and the error it gets is part of what is compared.
        s = INVALID_SOCKET;
    } else if (event == FD_READ) {
        char buffer[64];
        // Reads once and may leave bytes behind. Switching the notifications on again then brings
        // a new FD_READ, so 24 bytes in chunks of 10 arrive as 10, 10 and 4. chunk may not exceed
        // the 64 bytes of buffer.
        int count = recv(s, buffer, chunk, 0);
        Line("  recv %d -> %s%s%s%s", chunk, Outcome(count).c_str(), count > 0 ? " \"" : "",
             count > 0 ? Escaped(buffer, static_cast<size_t>(count)).c_str() : "",
             count > 0 ? "\"" : "");
    }
    Line("  WSAAsyncSelect FD_READ|FD_CLOSE -> %s",
         Outcome(WSAAsyncSelect(s, socketWindow, kSocketMessage, FD_READ | FD_CLOSE)).c_str());
    return event;
}

// Runs DoorEvent until FD_CLOSE or no event, at most limit times.
void DoorEventsUntilClose(SOCKET& s, int chunk, int limit) {
    // The limit stops a run in which notifications repeat without the close coming through. It
    // must leave room for the reads and the close: 24 bytes by 10 take three rounds plus one.
    for (int i = 0; i < limit; ++i) {
        int event = DoorEvent(s, chunk);
        if (event == FD_CLOSE || event == 0)
            return;
    }
}

// Closes the socket, then shows the notifications still arriving for it.
void CloseAndDrain(SOCKET s) {
    // After DoorEvent has handled FD_CLOSE the socket is already INVALID_SOCKET, so just the
    // draining is left. s is a copy here: the caller's variable keeps the closed handle and must
    // be assigned anew before further use.
    if (s != INVALID_SOCKET)
        Line("closesocket -> %s", Outcome(closesocket(s)).c_str());
    // The body is empty because NextEvent prints. The usual end is its "no event" line after 300
    // ms, and at most five late notifications are shown.
    for (int i = 0; i < 5 && NextEvent(s, kQuietWaitMs) != 0; ++i) {
    }
}

void CheckStartup() {
    Line("-- start-up and clean-up are counted");
    Line("WSACleanup before any start -> %s", Outcome(WSACleanup()).c_str());
    WSADATA data;
    for (int i = 0; i < 2; ++i) {
        // Cleared each time, so that the version printed was written by this call and not left by
        // the one before.
        memset(&data, 0, sizeof data);
        int result = WSAStartup(MAKEWORD(1, 1), &data);
        Line("WSAStartup 1.1 -> %d, version %d.%d", result, LOBYTE(data.wVersion),
             HIBYTE(data.wVersion));
    }
    // One clean-up more than there were starts: the first two match them, and the third shows the
    // error for a count that is already zero.
    for (int i = 0; i < 3; ++i)
        Line("WSACleanup -> %s", Outcome(WSACleanup()).c_str());
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    Line("socket without start-up -> %s, error %s",
         s == INVALID_SOCKET ? "INVALID_SOCKET" : "socket", Error(WSAGetLastError()).c_str());
    if (s != INVALID_SOCKET)
        closesocket(s);
    // This start stays in force for the rest of the socket checks and is matched by the WSACleanup
    // at the end of CheckSockets.
    memset(&data, 0, sizeof data);
    int result = WSAStartup(MAKEWORD(1, 1), &data);
    Line("WSAStartup 1.1 -> %d, version %d.%d", result, LOBYTE(data.wVersion),
         HIBYTE(data.wVersion));
}

void CheckLastErrorAndHelpers() {
    Line("-- last error per thread, blocking calls, address helpers");
    // The other thread runs while this one only spins on an atomic, so that no call of this
    // thread can change its last error in between.
    std::atomic<int> phase{0};
    int seenByOther = -1;
    int otherAfterSet = -1;
    // phase hands the turn over: at 0 the other thread waits, at 1 it reads its own last error and
    // sets 77, and at 2 this thread may look again. Its reading shows whether the 1234 set here
    // leaks into another thread.
    std::thread other([&] {
        while (phase.load() == 0)
            Sleep(1);
        seenByOther = WSAGetLastError();
        WSASetLastError(77);
        otherAfterSet = WSAGetLastError();
        phase.store(2);
    });
    WSASetLastError(1234);
    int before = WSAGetLastError();
    phase.store(1);
    // Limited by a count, so a thread that does not answer ends in the join below, under the
    // watchdog, and not in an endless spin.
    for (long spins = 0; phase.load() != 2 && spins < 2000000000L; ++spins) {
    }
    // Has to be read before join(), which may make system calls that change this thread's last
    // error.
    int after = WSAGetLastError();
    other.join();
    Line("WSAGetLastError: this thread %d, another thread %d then %d, this thread again %d", before,
         seenByOther, otherAfterSet, after);
    Line("WSAIsBlocking -> %d", WSAIsBlocking() ? 1 : 0);
    Line("inet_addr \"127.0.0.1\" is 127.0.0.1 -> %d",
         inet_addr("127.0.0.1") == htonl(0x7f000001) ? 1 : 0);
    Line("inet_addr \"not an address\" is INADDR_NONE -> %d",
         inet_addr("not an address") == INADDR_NONE ? 1 : 0);
    // Looks at the bytes in memory, which must be 12 34 on a host of either byte order; printing
    // the number would depend on the host.
    u_short network = htons(0x1234);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&network);
    Line("htons 0x1234 -> bytes %02x %02x, ntohs back 0x%04x", bytes[0], bytes[1], ntohs(network));
    // The door can reach these calls with INVALID_SOCKET after it has handled a close, so their
    // error codes matter as much as those of a live socket.
    Line("closesocket INVALID_SOCKET -> %s", Outcome(closesocket(INVALID_SOCKET)).c_str());
    Line("WSAAsyncSelect INVALID_SOCKET -> %s",
         Outcome(WSAAsyncSelect(INVALID_SOCKET, socketWindow, kSocketMessage, FD_READ | FD_CLOSE))
             .c_str());
    char buffer[8];
    Line("recv INVALID_SOCKET -> %s",
         Outcome(recv(INVALID_SOCKET, buffer, sizeof buffer, 0)).c_str());
}

void CheckLookup() {
    Line("-- asynchronous look-up of localhost");
    // Static because the look-up fills it in the background. After a timeout this function returns
    // while the task may still write, and a buffer on the stack would then be gone.
    static char entryBuffer[MAXGETHOSTSTRUCT];
    HANDLE task = WSAAsyncGetHostByName(socketWindow, kLookupMessage, "localhost", entryBuffer,
                                        sizeof entryBuffer);
    Line("WSAAsyncGetHostByName \"localhost\" -> %s",
         task != 0 ? "task" : Error(WSAGetLastError()).c_str());
    MSG message;
    if (task != 0 &&
        TakeMessage(&message, socketWindow, kLookupMessage, kLookupMessage, kEventWaitMs)) {
        int length = WSAGETASYNCBUFLEN(message.lParam);
        Line("  message: for this task %d, error %s, length within the buffer %d",
             reinterpret_cast<HANDLE>(message.wParam) == task ? 1 : 0,
             Error(WSAGETASYNCERROR(message.lParam)).c_str(),
             length > 0 && length <= MAXGETHOSTSTRUCT ? 1 : 0);
        const hostent* entry = reinterpret_cast<const hostent*>(entryBuffer);
        const char* begin = entryBuffer;
        const char* end = entryBuffer + sizeof entryBuffer;
        // The look-up packs names, lists and addresses into the caller's buffer behind the
        // hostent. A pointer leading elsewhere would mean that the entry depends on memory the
        // caller does not own.
        auto inside = [&](const void* pointer) {
            const char* p = static_cast<const char*>(pointer);
            return p >= begin && p < end;
        };
        // If the look-up failed, the untouched static buffer is all zeros, and Quoted then prints
        // NULL instead of following a null name.
        Line("  h_name %s (inside the buffer %d), h_addrtype %d, h_length %d",
             Quoted(entry->h_name).c_str(), inside(entry->h_name) ? 1 : 0, entry->h_addrtype,
             entry->h_length);
        if (entry->h_addr_list != nullptr && entry->h_addr_list[0] != nullptr) {
            const unsigned char* a = reinterpret_cast<const unsigned char*>(entry->h_addr_list[0]);
            Line("  first address %d.%d.%d.%d (list and address inside the buffer %d)", a[0], a[1],
                 a[2], a[3], inside(entry->h_addr_list) && inside(a) ? 1 : 0);
        } else {
            Line("  no address");
        }
    } else if (task != 0) {
        Line("  no message within %d ms", kEventWaitMs);
    }

    // Eight bytes cannot hold even the hostent structure, whatever the pointer size. Shows whether
    // the shortage is reported by the call itself or in the message, and with which error.
    static char smallBuffer[8];
    task = WSAAsyncGetHostByName(socketWindow, kLookupMessage, "localhost", smallBuffer,
                                 sizeof smallBuffer);
    Line("WSAAsyncGetHostByName \"localhost\" into 8 bytes -> %s",
         task != 0 ? "task" : Error(WSAGetLastError()).c_str());
    if (task != 0 &&
        TakeMessage(&message, socketWindow, kLookupMessage, kLookupMessage, kEventWaitMs))
        Line("  message: error %s", Error(WSAGETASYNCERROR(message.lParam)).c_str());
    else if (task != 0)
        Line("  no message within %d ms", kEventWaitMs);
}

void CheckConnects(Peer& peer) {
    Line("-- asynchronous connect to a listening port");
    peer.Accept();
    SOCKET s = StartConnect(peer.port(), FD_CONNECT | FD_READ | FD_CLOSE);
    NextEvent(s, kEventWaitMs);
    peer.Wait();
    // The peer has accepted but sent nothing, so after FD_CONNECT there must be silence. An
    // FD_READ here would be false.
    NextEvent(s, kQuietWaitMs);
    BOOL on = TRUE;
    Line("setsockopt SO_OOBINLINE -> %s",
         Outcome(
             setsockopt(s, SOL_SOCKET, SO_OOBINLINE, reinterpret_cast<const char*>(&on), sizeof on))
             .c_str());
    char buffer[16];
    // WSAAsyncSelect has made the socket non-blocking, so this returns at once with an error and
    // does not hang.
    Line("recv with nothing waiting -> %s", Outcome(recv(s, buffer, sizeof buffer, 0)).c_str());
    Line("send \"hello\" -> %s", Outcome(send(s, "hello", 5, 0)).c_str());
    // The peer reads the five bytes on its own thread; Wait() makes sure that received() then has
    // them.
    peer.Receive(5);
    peer.Wait();
    Line("  the peer received \"%s\"",
         Escaped(peer.received().data(), peer.received().size()).c_str());
    CloseAndDrain(s);

    Line("-- asynchronous connect to a closed port");
    // A port that was just bound and released, with nothing listening on it.
    SOCKET probe = socket(AF_INET, SOCK_STREAM, 0);
    // The system picks a port for the probe, and closing the probe frees it without anything
    // having listened there. Connecting to it should therefore be refused, reported through
    // FD_CONNECT.
    sockaddr_in address = LoopbackAddress(0);
    int length = sizeof address;
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    closesocket(probe);
    s = StartConnect(address.sin_port, FD_CONNECT | FD_READ | FD_CLOSE);
    NextEvent(s, kEventWaitMs);
    CloseAndDrain(s);
}

void CheckTransfers(Peer& peer) {
    char buffer[64];

    Line("-- a server that sends three blocks and closes, each read whole; waits in GetMessage");
    SOCKET s = Connected(peer);
    const char* blocks[] = {"first block", "second block", "third block"};
    for (const char* block : blocks) {
        peer.Send(block);
        // The peer's Wait() comes after this and not before, so that this thread can already be
        // asleep in GetMessage when the data arrives. That is the case being tested.
        int event = NextEvent(s, kInGetMessage);
        peer.Wait();
        if (event == FD_READ) {
            // 64 bytes hold each block whole. The recv also re-arms FD_READ; without it the next
            // block would bring no notification.
            int count = recv(s, buffer, sizeof buffer, 0);
            Line("  recv 64 -> %s \"%s\"", Outcome(count).c_str(),
                 count > 0 ? Escaped(buffer, static_cast<size_t>(count)).c_str() : "");
        }
    }
    // Everything has been read, so no further FD_READ may come before the peer closes.
    NextEvent(s, kQuietWaitMs);
    peer.Close();
    NextEvent(s, kInGetMessage);
    peer.Wait();
    Line("  recv after FD_CLOSE -> %s", Outcome(recv(s, buffer, sizeof buffer, 0)).c_str());
    CloseAndDrain(s);

    Line("-- the door's sequence: 24 bytes waiting, read 10 at a time, then the server closes");
    s = Connected(peer);
    peer.Send("abcdefghijklmnopqrstuvwx");
    peer.Wait();
    // Exactly as many rounds as the data needs: 10, 10 and 4 bytes. The quiet wait after them
    // shows that switching notifications on again does not report data already read.
    for (int i = 0; i < 3; ++i)
        DoorEvent(s, 10);
    NextEvent(s, kQuietWaitMs);
    peer.Close();
    peer.Wait();
    // The first round should already bring FD_CLOSE; the other two leave room for a stray event to
    // show itself.
    DoorEventsUntilClose(s, 10, 3);
    CloseAndDrain(s);

    Line("-- the door's sequence: 24 bytes and the close arrive together");
    s = Connected(peer);
    peer.Send("ABCDEFGHIJKLMNOPQRSTUVWX");
    peer.Close();
    peer.Wait();
    Sleep(100); // the close has reached this end before the first notification is handled
    // Here the close is already known while bytes are still unread. The rounds show whether
    // FD_CLOSE waits until the 24 bytes have been read; if it came first, the door would close the
    // socket and lose the rest.
    DoorEventsUntilClose(s, 10, 6);
    CloseAndDrain(s);

    Line("-- no events selected while data and the close arrive, then selected again");
    s = Connected(peer);
    // Switched off before the peer sends, so nothing about this data can be in the queue yet. The
    // quiet wait below confirms it.
    Line("WSAAsyncSelect no events -> %s", Outcome(WSAAsyncSelect(s, socketWindow, 0, 0)).c_str());
    peer.Send("0123456789ABCDEF");
    peer.Close();
    peer.Wait();
    Sleep(100);
    NextEvent(s, kQuietWaitMs);
    // Both the data and the close happened while nobody listened. Selecting again has to report
    // them after the fact: 16 bytes as 10 and 6, then the close.
    Line("WSAAsyncSelect FD_READ|FD_CLOSE -> %s",
         Outcome(WSAAsyncSelect(s, socketWindow, kSocketMessage, FD_READ | FD_CLOSE)).c_str());
    DoorEventsUntilClose(s, 10, 6);
    CloseAndDrain(s);

    Line("-- a notification queued before closesocket stays queued");
    s = Connected(peer);
    peer.Send("late");
    peer.Wait();
    MSG message;
    BOOL queued = FALSE;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kEventWaitMs);
    // Waits until the notification is in the queue but leaves it there, for which TakeMessage
    // cannot be used as it removes what it finds. Closing earlier would test a different order of
    // events.
    while (!(queued = PeekMessage(&message, socketWindow, kSocketMessage, kSocketMessage,
                                  PM_NOREMOVE)) &&
           Clock::now() < deadline)
        Sleep(5);
    Line("FD_READ queued -> %d", queued ? 1 : 0);
    // Closes with FD_READ still queued and then takes it: a program must expect a message that
    // names a socket it has already closed.
    CloseAndDrain(s);
    peer.Close();
    peer.Wait();
}

// The 16-bit build switches SO_OOBINLINE on with the 16-bit value -1, two bytes long.
void CheckOutOfBandInShortForm() {
    Line("-- SO_OOBINLINE from a 2-byte value -1");
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    // Two bytes with all bits set, a length that an implementation expecting a 4-byte int might
    // refuse or read beyond.
    short on = -1;
    Line("setsockopt SO_OOBINLINE, 2 bytes -> %s",
         Outcome(
             setsockopt(s, SOL_SOCKET, SO_OOBINLINE, reinterpret_cast<const char*>(&on), sizeof on))
             .c_str());
    // Starts at 0 because the call may fill fewer than four bytes; the rest would otherwise be
    // undefined.
    int value = 0;
    int length = sizeof value;
    int result = getsockopt(s, SOL_SOCKET, SO_OOBINLINE, reinterpret_cast<char*>(&value), &length);
    // Shown as on or off, because the nonzero value that stands for "on" need not be the same
    // everywhere.
    Line("getsockopt SO_OOBINLINE -> %s, %s, length %d", Outcome(result).c_str(),
         value != 0 ? "on" : "off", length);
    closesocket(s);
}

void CheckSockets() {
    Section("windows sockets");
    WNDCLASS windowClass;
    memset(&windowClass, 0, sizeof windowClass);
    // The default procedure is enough: the window exists to give the notifications a queue, and
    // the checks take them from there themselves.
    windowClass.lpfnWndProc = DefWindowProc;
    windowClass.lpszClassName = "ConformanceSockets";
    RegisterClass(&windowClass);
    socketWindow = CreateWindowEx(0, windowClass.lpszClassName, "", 0, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, 0, 0);

    // Has to be first, as it tests the state before any start-up and leaves Windows Sockets
    // started for the checks below.
    CheckStartup();
    CheckLastErrorAndHelpers();
    CheckLookup();
    Peer peer;
    if (!peer.Listen()) {
        Line("cannot listen on loopback: %s", Error(WSAGetLastError()).c_str());
        return;
    }
    CheckOutOfBandInShortForm();
    CheckConnects(peer);
    CheckTransfers(peer);
    // Before WSACleanup, because it closes the peer's sockets, and before peer goes out of scope,
    // because its thread must be joined.
    peer.Stop();
    Line("WSACleanup -> %s", Outcome(WSACleanup()).c_str());
    DestroyWindow(socketWindow);
}

} // namespace

int main() {
    // Started first so that it covers all the checks. It is the only limit on the waits in
    // GetMessage, on the peer's join and on blocking calls.
    StartWatchdog(60);
    CheckWindows();
    CheckProfiles();
    CheckSockets();
    // Marks a complete transcript; without this line the run ended early. The status is 0 whatever
    // was observed, since differences are found by comparing the output.
    Line("== end ==");
    return 0;
}
