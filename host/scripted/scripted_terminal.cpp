/*
 * Plays a list of terminal commands against a door plug-in's GUI exports and prints what can be
 * seen from outside: frames, windows, controls and files. Run takes each command through Execute,
 * then dispatches the thread's messages, answers a search the plug-in has asked for and dispatches
 * again. Frames from the plug-in reach the host window as WM_COMMAND and are printed by
 * FrameFromPlugin, which only notes a search request; ServePendingSearch delivers the answer
 * later. The plug-in's windows are looked up when needed, and the host window finds its terminal
 * through one global pointer.
 */
#include "scripted_terminal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "frame_codes.h"
#include "host_command_ids.h"
#include "host_platform.h"
#include "item_text.h"
#include "resource_ids.h"
#include "window_classes.h"
#include "session_record.h"
#include "terminal_platform.h"
#include "window_text.h"

namespace trovanda::host {

namespace {

constexpr size_t kLargestResultPiece = 246; // what the door's receive size lets through

ScriptedTerminal* current = nullptr; // the host window's owner: one terminal per process

struct ControlName {
    int id;
    const char* name;
};

// The search window's controls in template order; labels and group boxes have nothing to show.
constexpr ControlName kControls[] = {
    {TROVAN2_FIND_EDIT, "find text"},
    {TROVAN2_SEARCH_BUTTON, "Search"},
    {TROVAN2_SUBSTRING_BUTTON, "Substring"},
    {TROVAN2_SUBCASE_BUTTON, "Substring (case sensitive)"},
    {TROVAN2_REGEX_BUTTON, "Regular Expression"},
    {TROVAN2_EXACT_BUTTON, "Exact"},
    {TROVAN2_RESULT_LIST, "result list"},
    {TROVAN2_STATUS_LINE, "status line"},
    {TROVAN2_EXACT_FIRST_BOX, "Exact first"},
    {TROVAN2_SERVER_LIST, "server list"},
    {TROVAN2_DOMAIN_EDIT, "domain"},
    {TROVAN2_PATH_EDIT, "path"},
};

// Reads bytes unchanged, so carriage returns stay for the callers to strip. An empty file is a
// success; when the file cannot be opened, content keeps its former value, which Serve relies on.
bool ReadFile(const std::string& name, std::string& content) {
    std::ifstream file(name, std::ios::binary);
    if (!file)
        return false;
    content.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

} // namespace

ScriptedTerminal::ScriptedTerminal(const DoorPlugin& plugin, FILE* out)
    : plugin_(plugin), out_(out) {
    // The window procedure gets no object pointer and finds the terminal through this, so it is
    // set before the window is created.
    current = this;
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = HostWindowProc;
    windowClass.hInstance = HostInstance();
    windowClass.lpszClassName = "TrovandaScriptedTerminal";
    RegisterClassA(&windowClass);
    hostWindow_ = CreateWindowExA(0, "TrovandaScriptedTerminal", "scripted terminal", WS_OVERLAPPED,
                                  0, 0, 100, 100, nullptr, nullptr, HostInstance(), nullptr);
    // The callback captures this, so message boxes reported to it appear in the same output, in
    // order with the other lines.
    StartTerminalPlatform([this](const std::string& caption, const std::string& text) {
        Print("message box " + QuoteText(caption) + " " + QuoteText(text));
    });
}

ScriptedTerminal::~ScriptedTerminal() {
    if (hostWindow_)
        DestroyWindow(hostWindow_);
    // Cleared after the window is destroyed, so a command that arrives during destruction still
    // finds the terminal.
    current = nullptr;
}

LRESULT CALLBACK ScriptedTerminal::HostWindowProc(HWND window, UINT message, WPARAM wParam,
                                                  LPARAM lParam) {
    if (message == WM_COMMAND && current) {
        // The whole wParam is compared, not just its low word. For this command lParam is a
        // pointer to the frame's text; other commands are printed by number alone.
        if (wParam == kHostSendFrame) {
            current->FrameFromPlugin(reinterpret_cast<const char*>(lParam));
        } else {
            current->Print("host command " + std::to_string(static_cast<unsigned>(wParam)));
        }
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void ScriptedTerminal::Print(const std::string& line) {
    std::fprintf(out_, "%s\n", line.c_str());
    // Flushed line by line, so that the output up to that point survives if the plug-in crashes or
    // hangs.
    std::fflush(out_);
}

void ScriptedTerminal::FrameFromPlugin(const char* frame) {
    // Copied at once, so the plug-in's pointer is not needed after the call; a null frame is
    // treated as an empty text.
    std::string text = frame ? frame : "";
    DoorLong code = 0;
    const char* rest = nullptr;
    if (!SplitFrame(text.c_str(), static_cast<DoorLong>(text.size()), &code, &rest)) {
        Print("out (no code) " + QuoteText(text));
        return;
    }
    // The code is printed as the characters the plug-in sent, not as the parsed number, so leading
    // zeros would show.
    Print("out " + text.substr(0, kFrameCodeDigits) + " " + QuoteText(text.substr(kFrameTextOffset)));
    // Only noted here, because this runs inside the window procedure. The answer frames go out
    // from ServePendingSearch, once the message loop has returned.
    if (code == kRequestFindText)
        searchRequested_ = true;
}

void ScriptedTerminal::DispatchPending() {
    MSG message;
    // The limit keeps a window that goes on posting messages to itself from holding the script for
    // ever. The null window takes messages for all windows of this thread.
    for (int i = 0; i < 10000 && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
        // Keys for the search window move through its controls as in any modeless dialog.
        HWND window = SearchWindow();
        // The window is looked up for each message, as the one before may have opened or closed
        // it. A message that IsDialogMessageA accepts is already processed and must not be
        // dispatched a second time.
        if (window && IsDialogMessageA(window, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// Quiet leaves out the "in" line: DeliverAnswer prints one summary for its many frames, and for
// the frame command Run has already echoed the source.
void ScriptedTerminal::DeliverFrame(int32_t code, const std::string& text, bool quiet) {
    if (!quiet)
        Print("in " + std::to_string(code) + " " + QuoteText(text));
    plugin_.Frame(hostWindow_, code, text, 0);
}

// Sends the content in pieces of random length, cut without regard to line ends, so the plug-in
// has to join lines across frames. The same seed gives the same cuts on every platform, because
// the standard fixes the numbers std::mt19937 produces. Empty content sends no frame and is
// reported as 0 frames.
void ScriptedTerminal::DeliverAnswer(const std::string& content, uint32_t seed) {
    std::mt19937 cuts(seed);
    size_t at = 0;
    int frames = 0;
    while (at < content.size()) {
        // The length is 1 to 246, never 0, so the loop always advances: a random number of 500
        // gives 1 + 500 % 246 = 9 bytes.
        size_t piece = 1 + cuts() % kLargestResultPiece;
        DeliverFrame(kFrameResultText, content.substr(at, piece), true);
        // This may step past the end, as substr shortens the last piece by itself; the summary
        // therefore takes its byte count from the content and not from here.
        at += piece;
        ++frames;
    }
    Print("in 1200242 x " + std::to_string(frames) + " (" + std::to_string(content.size()) +
          " bytes)");
}

void ScriptedTerminal::ServePendingSearch() {
    // A request made while nothing is being served stays noted, so a later serve command answers a
    // search that was started before it.
    if (!serving_ || !searchRequested_)
        return;
    // Cleared before the frames go out: if the plug-in asks again while handling them, the new
    // request is kept for the next call.
    searchRequested_ = false;
    DeliverFrame(kFrameProgress, "looking up host name");
    DeliverFrame(kFrameProgress, "connecting");
    DeliverFrame(kFrameProgress, "logging in");
    DeliverAnswer(serveContent_, serveSeed_);
    DeliverFrame(kFrameSearchEnd, " ");
}

// Looked up anew on each call, so a window the plug-in has closed meanwhile is not used again.
HWND ScriptedTerminal::SearchWindow() const {
    return FindThreadWindow(kSearchWindowClass, 0);
}

HWND ScriptedTerminal::WaitBox() const {
    return FindThreadWindow(kDialogClass, TROVAN2_WAIT_TEXT);
}

// Null both when there is no search window and when it has no such control; the commands that use
// it fail in either case.
HWND ScriptedTerminal::Control(int id) const {
    HWND window = SearchWindow();
    return window ? GetDlgItem(window, id) : nullptr;
}

// An onlyId of 0 prints the window's title line, the controls of the table and the wait box. Any
// other id prints that control's line alone, and nothing when the table does not hold it.
void ScriptedTerminal::PrintControls(bool showServers, int onlyId) {
    HWND window = SearchWindow();
    if (!window) {
        Print("search window: none");
    } else {
        if (onlyId == 0)
            Print(std::string("search window ") + QuoteText(WindowText(window)) +
                  (IsWindowVisible(window) ? " shown" : " hidden"));
        for (const ControlName& control : kControls) {
            if (onlyId == 0 || control.id == onlyId)
                PrintControl(window, control.id, control.name, showServers);
        }
    }
    if (onlyId == 0)
        PrintWaitBox();
}

// One line for the control: enabled, shown, checked or its text; a list's entries below it.
void ScriptedTerminal::PrintControl(HWND window, int id, const char* name, bool showServers) {
    HWND item = GetDlgItem(window, id);
    if (!item) {
        Print("  " + std::to_string(id) + " missing");
        return;
    }
    std::string line = "  " + std::to_string(id) + " " + name + ":";
    line += IsWindowEnabled(item) ? " enabled" : " disabled";
    if (!IsWindowVisible(item))
        line += " hidden";
    std::string kind = LowerClassName(item);
    // The low four bits of a button's style are its type, and BS_PUSHBUTTON is 0 there. Buttons of
    // another type are reported as checked or unchecked.
    LONG style = GetWindowLongA(item, GWL_STYLE) & 0xF;
    if (IsClassName(kind.c_str(), kButtonClass) && style != BS_PUSHBUTTON) {
        line += IsDlgButtonChecked(window, id) == BST_CHECKED ? " checked" : " unchecked";
    } else if (IsClassName(kind.c_str(), kEditClass) || IsClassName(kind.c_str(), kStaticClass)) {
        line += ' ';
        line += QuoteText(WindowText(item));
    }
    if (IsClassName(kind.c_str(), kComboBoxClass))
        PrintComboBox(item, line, showServers);
    else if (IsClassName(kind.c_str(), kListBoxClass))
        PrintListBox(item, line);
    else
        Print(line);
}

void ScriptedTerminal::PrintComboBox(HWND item, const std::string& line, bool showEntries) {
    int count = static_cast<int>(SendMessageA(item, CB_GETCOUNT, 0, 0));
    int selected = static_cast<int>(SendMessageA(item, CB_GETCURSEL, 0, 0));
    // CB_ERR means that nothing is selected, so it is tested before the value is used as an index.
    std::string selection =
        selected == CB_ERR ? std::string("none")
                           : QuoteText(ItemText(item, CB_GETLBTEXTLEN, CB_GETLBTEXT, selected));
    Print(line + " " + std::to_string(count) + " entries, selected " + selection);
    for (int i = 0; showEntries && i < count; ++i)
        Print("    " + QuoteText(ItemText(item, CB_GETLBTEXTLEN, CB_GETLBTEXT, i)));
}

void ScriptedTerminal::PrintListBox(HWND item, const std::string& line) {
    int count = static_cast<int>(SendMessageA(item, LB_GETCOUNT, 0, 0));
    Print(line + " " + std::to_string(count) + " entries");
    // A long list shows its first and last entries.
    const int kShownAtEachEnd = 3;
    for (int i = 0; i < count; ++i) {
        // Up to 12 entries are printed in full. With 20, entries 0 to 2 are printed, then at 3 the
        // dots, and the index jumps to 17 for the last three. The jump lands beyond 3, so the dots
        // appear once.
        if (count > 4 * kShownAtEachEnd && i == kShownAtEachEnd) {
            Print("    ...");
            i = count - kShownAtEachEnd;
        }
        Print("    " + QuoteText(ItemText(item, LB_GETTEXTLEN, LB_GETTEXT, i)));
    }
}

void ScriptedTerminal::PrintWaitBox() {
    HWND box = WaitBox();
    if (box)
        Print("wait box " + QuoteText(WindowText(GetDlgItem(box, TROVAN2_WAIT_TEXT))));
    else
        Print("wait box: none");
}

void ScriptedTerminal::PrintGeometry() {
    HWND window = SearchWindow();
    if (!window) {
        Print("geometry: no search window");
        return;
    }
    // Zeroed first, so a field the window does not fill in prints as 0. The window is asked
    // directly for its limits; no resize is needed to learn them.
    MINMAXINFO sizes = {};
    SendMessageA(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&sizes));
    RECT outer, client;
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    Print("minimum size " + std::to_string(sizes.ptMinTrackSize.x) + " x " +
          std::to_string(sizes.ptMinTrackSize.y) + ", window " +
          std::to_string(outer.right - outer.left) + " x " +
          std::to_string(outer.bottom - outer.top));
    // Where a control sits against the client area's edges: the same on every platform, whatever
    // the frame and font metrics.
    for (int id : {TROVAN2_RESULT_LIST, TROVAN2_STATUS_LINE}) {
        HWND item = GetDlgItem(window, id);
        RECT rect = {0, 0, 0, 0};
        ControlRectInParent(item, rect);
        POINT topLeft = {rect.left, rect.top}, bottomRight = {rect.right, rect.bottom};
        std::string line = "  " + std::to_string(id) +
                           (id == TROVAN2_RESULT_LIST ? " result list: left " : " status line: left ") +
                           std::to_string(topLeft.x);
        if (id == TROVAN2_RESULT_LIST)
            line += ", top " + std::to_string(topLeft.y);
        // Margins are measured from the client area's edges: a right edge at 390 in a client width
        // of 400 gives a margin of 10. A margin that is the same before and after a resize shows
        // that the control followed that edge.
        line += ", right margin " + std::to_string(client.right - bottomRight.x) +
                ", bottom margin " + std::to_string(client.bottom - bottomRight.y);
        if (id == TROVAN2_STATUS_LINE)
            line += ", height " + std::to_string(bottomRight.y - topLeft.y);
        Print(line);
    }
}

// The stand-in ctl3d.dll writes one line per call: the function's name and its arguments in
// hexadecimal. Handles differ from run to run, so they are printed by what they name.
bool ScriptedTerminal::PrintCtl3dCalls(const std::string& fileName) {
    std::string content;
    // A missing file is a result to print, not a failure, so the script goes on.
    if (!ReadFile(fileName, content)) {
        Print("  no calls");
        return true;
    }
    std::istringstream lines(content);
    std::string line;
    // The first argument seen in a call other than Ctl3dSubclassDlg. Later ones are compared with
    // it, which shows whether all those calls got the same handle without printing a value that
    // changes from run to run.
    std::string instance;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream words(line);
        std::string function, argument;
        words >> function;
        std::string shown = "  " + function + "(";
        bool first = true;
        while (words >> argument) {
            uintptr_t value = std::strtoull(argument.c_str(), nullptr, 16);
            std::string name = argument;
            if (function == "Ctl3dSubclassDlg" && first) {
                // Compared with the window that Open found. The test for 0 matters because
                // openedWindow_ is null when no search window was there, and a null handle must
                // not pass as the search window. Further arguments of this function are printed as
                // written.
                name = value == reinterpret_cast<uintptr_t>(openedWindow_) && value != 0
                           ? "search window"
                           : "another window " + argument;
            } else if (function != "Ctl3dSubclassDlg") {
                // Register, AutoSubclass and Unregister all get the plug-in's instance.
                if (instance.empty())
                    instance = argument;
                // If the first call has 400000, a later 400000 prints as "instance" and 500000 as
                // "another value 500000". A zero is printed as another value even when it came
                // first.
                name =
                    argument == instance && value != 0 ? "instance" : "another value " + argument;
            }
            shown += (first ? "" : ", ") + name;
            first = false;
        }
        Print(shown + ")");
    }
    return true;
}

// Stops at the first command that cannot be done and returns false; commands that merely find
// something absent print so and succeed.
bool ScriptedTerminal::Run(const std::vector<TerminalCommand>& commands) {
    for (const TerminalCommand& command : commands) {
        Print("> " + command.source);
        if (!Execute(command)) {
            Print("! line " + std::to_string(command.lineNumber) + ": cannot do " +
                  QuoteText(command.source));
            return false;
        }
        // The first dispatch lets a search request that is still queued arrive before it is
        // served, and the second handles the messages that the answer frames caused. A request
        // made during the second waits for the next command.
        DispatchPending();
        ServePendingSearch();
        DispatchPending();
    }
    return true;
}

namespace {

// A missing word and one that is not a number both give 0, which ShowOne refuses and Open passes
// on as its default.
int NumberAt(const std::vector<std::string>& words, size_t i) {
    return i < words.size() ? std::atoi(words[i].c_str()) : 0;
}

} // namespace

bool ScriptedTerminal::Execute(const TerminalCommand& command) {
    using Step = bool (ScriptedTerminal::*)(const Words&);
    // No upper limit: extra words are accepted.
    constexpr size_t kAny = SIZE_MAX;
    struct NamedStep {
        const char* name;
        size_t fewestWords;
        size_t mostWords;
        Step step;
    };
    // "show" has two forms, tried in this order.
    static const NamedStep kSteps[] = {
        {"open", 0, kAny, &ScriptedTerminal::Open},
        {"info", 0, kAny, &ScriptedTerminal::ShowInfo},
        {"frame", 2, 2, &ScriptedTerminal::SendFrame},
        {"answer", 1, kAny, &ScriptedTerminal::Answer},
        {"serve", 1, kAny, &ScriptedTerminal::Serve},
        {"type", 2, 2, &ScriptedTerminal::Type},
        {"click", 1, 1, &ScriptedTerminal::Click},
        {"pick", 2, 2, &ScriptedTerminal::Pick},
        {"resize", 2, 2, &ScriptedTerminal::Resize},
        {"close", 0, kAny, &ScriptedTerminal::Close},
        {"colors-changed", 0, kAny, &ScriptedTerminal::ColorsChanged},
        {"end", 0, kAny, &ScriptedTerminal::End},
        {"show", 0, kAny, &ScriptedTerminal::ShowAll},
        {"show", 1, 1, &ScriptedTerminal::ShowOne},
        {"geometry", 0, kAny, &ScriptedTerminal::Geometry},
        {"write-file", 2, 2, &ScriptedTerminal::WriteTextFile},
        {"remove-file", 1, 1, &ScriptedTerminal::RemoveTextFile},
        {"print-file", 1, 1, &ScriptedTerminal::PrintTextFile},
        {"ctl3d-calls", 1, 1, &ScriptedTerminal::Ctl3dCalls},
        {"hold", 1, 1, &ScriptedTerminal::Hold},
    };
    size_t count = command.words.size();
    for (const NamedStep& entry : kSteps) {
        // The word count is checked before the step runs, so a step may use its required words
        // without a test of its own. A step that returns false lets the search go on: "show 12" is
        // refused by ShowAll, whose word is not "servers", and then taken by ShowOne. A step that
        // shares its name with a later one must therefore refuse before it prints or changes
        // anything.
        if (command.name == entry.name && count >= entry.fewestWords && count <= entry.mostWords &&
            (this->*entry.step)(command.words))
            return true;
    }
    return false;
}

bool ScriptedTerminal::Open(const Words& words) {
    if (!plugin_.HasDllGui())
        return false;
    GuiCodeRange codes;
    plugin_.DllGui(hostWindow_, codes, NumberAt(words, 0));
    Print("codes " + std::to_string(codes.firstCode) + ".." + std::to_string(codes.lastCode));
    // Kept only to recognise the handle in Ctl3dCalls; it is read after DllGui returns, when a
    // window opened during that call can be found.
    openedWindow_ = SearchWindow();
    return true;
}

bool ScriptedTerminal::ShowInfo(const Words&) {
    PluginInfo info = plugin_.Info();
    Print("info " + QuoteText(info.version) + " " + QuoteText(info.product) + " " +
          std::to_string(info.result));
    return true;
}

bool ScriptedTerminal::SendFrame(const Words& words) {
    DeliverFrame(NumberAt(words, 0), words[1], true);
    return true;
}

// The answer file and its seed, for answer and serve.
bool ScriptedTerminal::ReadAnswer(const Words& words, std::string& content, uint32_t& seed) {
    if (!ReadFile(words[0], content))
        return false;
    // Without a seed word the seed is 1, so the cuts are repeatable in that case too.
    seed = words.size() > 1 ? static_cast<uint32_t>(std::atoi(words[1].c_str())) : 1;
    return true;
}

bool ScriptedTerminal::Answer(const Words& words) {
    std::string content;
    uint32_t seed = 1;
    if (!ReadAnswer(words, content, seed))
        return false;
    DeliverAnswer(content, seed);
    return true;
}

// Delivers nothing itself: the content is kept for each search that follows, until another serve
// replaces it. If the file cannot be read, the former content and seed remain.
bool ScriptedTerminal::Serve(const Words& words) {
    if (!ReadAnswer(words, serveContent_, serveSeed_))
        return false;
    serving_ = true;
    return true;
}

bool ScriptedTerminal::Type(const Words& words) {
    HWND item = Control(NumberAt(words, 0));
    return item && TypeAsCaller(item, words[1].c_str());
}

bool ScriptedTerminal::Click(const Words& words) {
    HWND item = Control(NumberAt(words, 0));
    if (!item)
        return false;
    // A caller could not click such a button either, so this is printed as an outcome and the
    // script continues; a control that does not exist fails the command.
    if (!IsWindowEnabled(item) || !IsWindowVisible(item)) {
        Print("  not clicked: the button is disabled or hidden");
        return true;
    }
    return ClickAsCaller(item);
}

bool ScriptedTerminal::Pick(const Words& words) {
    HWND item = Control(NumberAt(words, 0));
    if (!item)
        return false;
    int count = static_cast<int>(SendMessageA(item, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        // The whole text must match exactly, and the first of equal entries is picked. When none
        // matches, the command fails and ends the script.
        if (ItemText(item, CB_GETLBTEXTLEN, CB_GETLBTEXT, i) == words[1])
            return PickAsCaller(item, i);
    }
    return false;
}

bool ScriptedTerminal::Resize(const Words& words) {
    HWND window = SearchWindow();
    return window && ResizeAsCaller(window, NumberAt(words, 0), NumberAt(words, 1));
}

bool ScriptedTerminal::Close(const Words&) {
    HWND window = SearchWindow();
    return window && CloseAsCaller(window);
}

// Sends the colour change straight to whichever of the two windows is open, without touching the
// system's colours; having neither is no failure.
bool ScriptedTerminal::ColorsChanged(const Words&) {
    HWND window = SearchWindow();
    if (window)
        SendMessageA(window, WM_SYSCOLORCHANGE, 0, 0);
    HWND box = WaitBox();
    if (box)
        SendMessageA(box, WM_SYSCOLORCHANGE, 0, 0);
    return true;
}

bool ScriptedTerminal::End(const Words&) {
    plugin_.End(hostWindow_);
    return true;
}

bool ScriptedTerminal::ShowAll(const Words& words) {
    // Refusing any other word before printing leaves the command to ShowOne.
    if (!words.empty() && words[0] != "servers")
        return false;
    PrintControls(!words.empty(), 0);
    return true;
}

bool ScriptedTerminal::ShowOne(const Words& words) {
    // PrintControls takes 0 to mean every control, so an id of 0, or a word that is no number, is
    // refused here.
    if (NumberAt(words, 0) == 0)
        return false;
    PrintControls(false, NumberAt(words, 0));
    return true;
}

bool ScriptedTerminal::Geometry(const Words&) {
    PrintGeometry();
    return true;
}

bool ScriptedTerminal::WriteTextFile(const Words& words) {
    std::ofstream file(words[0], std::ios::binary | std::ios::trunc);
    // The text is written exactly as given, with no line end added.
    file << words[1];
    return static_cast<bool>(file);
}

bool ScriptedTerminal::RemoveTextFile(const Words& words) {
    // The result is ignored, so removing a file that is not there succeeds and a script can clear
    // up before it starts.
    std::remove(words[0].c_str());
    return true;
}

bool ScriptedTerminal::PrintTextFile(const Words& words) {
    std::string content;
    if (!ReadFile(words[0], content)) {
        Print("  no file " + words[0]);
        return true;
    }
    std::istringstream lines(content);
    std::string line;
    while (std::getline(lines, line)) {
        // Dropped so that files with Windows and with POSIX line ends print alike.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        Print("  " + QuoteText(line));
    }
    return true;
}

bool ScriptedTerminal::Ctl3dCalls(const Words& words) {
    return PrintCtl3dCalls(words[0]);
}

bool ScriptedTerminal::Hold(const Words& words) {
    DWORD until = GetTickCount() + static_cast<DWORD>(NumberAt(words, 0)) * 1000;
    // Ends early once the search window is gone. The signed difference stays right when the
    // millisecond counter wraps: from 0xFFFFFF00, one second ends at 0x2E8, and the subtraction
    // still gives 1000.
    while (SearchWindow() && static_cast<int32_t>(until - GetTickCount()) > 0) {
        WaitForThreadMessage(100, -1);
        // The same dispatching and serving as in Run, repeated, so searches asked for during the
        // hold are answered.
        DispatchPending();
        ServePendingSearch();
    }
    return true;
}

} // namespace trovanda::host
