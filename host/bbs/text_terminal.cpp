#include "text_terminal.h"

#include <dirent.h>
#include <strings.h>

#include <fstream>
#include <sstream>

#include "host_log.h"

namespace trovanda::bbs {

namespace {

constexpr char kBackspace = 8;
// Many terminals send 127 for their Backspace key and others send 8, so InputLine treats both
// alike.
constexpr char kDelete = 127;
constexpr char kCtrlU = 21; // erase the whole line
constexpr char kBell = 7;

constexpr char kPausePrompt[] = "Press any key to continue";
constexpr char kMorePrompt[] = "-- More (Q = stop) --";
constexpr char kClearScreen[] = "\x1b[2J\x1b[H";
constexpr char kIdleLetGo[] = "No key for too long: disconnected.";

// Folds ASCII letters only, independent of the locale: 'q' becomes 'Q', while digits and bytes
// from 128 up come back unchanged.
char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Takes a prompt off the screen again: back to the line's start, blanks over it, back again.
// Written past the line-end conversion, which would make each CR a new line.
std::string Erase(size_t length) {
    return "\r" + std::string(length, ' ') + "\r";
}

} // namespace

TextTerminal::TextTerminal(int nodeNumber, CallerLink& link, HostLog& log, StatusBoard* status,
                           TerminalSettings settings, std::function<void()> sessionEnded)
    : NodeTerminal(nodeNumber, link, log, status, std::move(settings), std::move(sessionEnded)) {}

void TextTerminal::Show(std::string_view text) {
    link().WriteText(text, lineEnds_);
}

void TextTerminal::PrintText(std::string_view text) {
    Show(text);
}

void TextTerminal::ClearScreen() {
    lineEnds_.Reset();
    link().Write(kClearScreen);
}

std::optional<char> TextTerminal::NextKey(InactivityTimer& timer) {
    for (;;) {
        if (std::optional<char> key = link().NextKey(timer.WaitMs())) {
            if (timer.warned())
                Show("\r");
            return key;
        }
        if (link().Gone())
            return std::nullopt;
        switch (timer.Due()) {
        case InactivityTimer::Step::Nothing:
            break;
        case InactivityTimer::Step::Warn:
            Show("\rAre you still there? Press a key within " +
                 std::to_string(settings().inactivity.warningSeconds) +
                 " seconds or you will be disconnected.\r");
            log().Write(nodeNumber(), "caller idle: warned");
            break;
        case InactivityTimer::Step::LetGo:
            Show("\r" + std::string(kIdleLetGo) + "\r");
            log().Write(nodeNumber(), "caller idle for " +
                                        std::to_string(settings().inactivity.limitSeconds) +
                                        " s: let go");
            link().Flush(); // before the hang-up, which no held-back text would survive
            link().Hangup();
            return std::nullopt;
        }
    }
}

void TextTerminal::Pause() {
    Show(kPausePrompt);
    InactivityTimer timer(settings().inactivity);
    NextKey(timer);
    link().Write(Erase(sizeof kPausePrompt - 1));
}

std::string TextTerminal::InputLine(int maxLength) {
    std::string line;
    InactivityTimer timer(settings().inactivity);
    for (;;) {
        std::optional<char> key = NextKey(timer);
        if (!key)
            return std::string(); // the caller is gone
        char c = *key;
        if (c == '\r' || c == kBackspace || c == kDelete || c == kCtrlU ||
            (static_cast<unsigned char>(c) >= 32 && static_cast<int>(line.size()) < maxLength))
            timer.Restart(); // a key the line takes
        if (c == '\r') {
            Show("\r");
            return line;
        }
        if (c == kBackspace || c == kDelete) {
            if (!line.empty()) {
                line.pop_back();
                Show("\b \b");
            }
            continue;
        }
        if (c == kCtrlU) {
            for (size_t i = 0; i < line.size(); ++i)
                Show("\b \b");
            line.clear();
            continue;
        }
        if (static_cast<unsigned char>(c) < 32)
            continue; // other control keys do nothing in a line
        if (static_cast<int>(line.size()) >= maxLength) {
            Show(std::string(1, kBell));
            continue;
        }
        line += c;
        Show(std::string(1, c));
    }
}

bool TextTerminal::AskYesNo() {
    InactivityTimer timer(settings().inactivity);
    for (;;) {
        std::optional<char> key = NextKey(timer);
        if (!key)
            return false;
        char c = Upper(*key);
        if (c == 'Y') {
            Show("Yes");
            return true;
        }
        if (c == 'N' || c == '\r') {
            Show("No");
            return false;
        }
    }
}

// Returns the key as allowedKeys spells it, not as typed: with "bQ" allowed, a typed 'B' gives
// 'b'. The first match wins, and zero bytes in the list are skipped so that 0 can only mean no
// match.
char TextTerminal::MatchHotKey(std::string_view allowedKeys, char typed) {
    for (char allowed : allowedKeys) {
        if (allowed != 0 && Upper(allowed) == Upper(typed))
            return allowed;
    }
    return 0;
}

char TextTerminal::GetHotKey(std::string_view allowedKeys) {
    InactivityTimer timer(settings().inactivity);
    for (;;) {
        std::optional<char> key = NextKey(timer);
        if (!key)
            return 0; // the caller is gone: a zero byte is never one of the allowed keys
        if (char chosen = MatchHotKey(allowedKeys, *key))
            return chosen;
    }
}

char TextTerminal::ReadKey() {
    InactivityTimer timer(settings().inactivity);
    std::optional<char> key = NextKey(timer);
    return key ? *key : 0;
}

bool TextTerminal::KeyWaiting() {
    return link().KeyWaiting();
}

bool TextTerminal::CarrierLost() {
    return link().Gone();
}

bool TextTerminal::InputReady() {
    return link().KeyWaiting() || link().Gone();
}

std::string TextTerminal::FindTextFile(const std::string& directory, const std::string& fileName) {
    // Only the name counts: a door's file name never leads out of the text directory.
    std::string name = fileName;
    // Both kinds of slash end a directory part: "C:\BBS\HELP.TXT" and "bbs/HELP.TXT" both leave
    // "HELP.TXT".
    size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    // A name that ended in a slash is empty by now, and the dot names are directories; the empty
    // result tells ShowFile there is no file.
    if (name.empty() || name == "." || name == "..")
        return std::string();
    std::string exact = directory + "/" + name;
    if (std::ifstream(exact).good())
        return exact;
    // The door names its files in capitals, as DOS did; a sysop's copy may be in any case.
    std::string found;
    if (DIR* folder = opendir(directory.c_str())) {
        // Entries come in no sorted order, so where two names differ only in case, either may be
        // the one found.
        while (dirent* entry = readdir(folder)) {
            if (strcasecmp(entry->d_name, name.c_str()) == 0) {
                found = directory + "/" + entry->d_name;
                break;
            }
        }
        closedir(folder);
    }
    return found;
}

void TextTerminal::ShowFile(const std::string& fileName) {
    std::string path = FindTextFile(settings().textDirectory, fileName);
    std::ifstream file(path, std::ios::binary);
    if (path.empty() || !file) {
        Show("Sorry, the file " + fileName + " is not available.\r");
        log().Write(nodeNumber(), "file to show not found: " + fileName);
        return;
    }
    ClearScreen(); // a help file fills the screen of its own
    std::ostringstream content;
    content << file.rdbuf();
    std::string text = content.str();
    size_t end = text.find('\x1a'); // a DOS end-of-file mark ends the text
    if (end != std::string::npos)
        text.resize(end);

    int lines = 0;
    size_t start = 0;
    while (start < text.size() && !link().Gone()) {
        size_t lineEnd = text.find('\n', start);
        size_t next = lineEnd == std::string::npos ? text.size() : lineEnd + 1;
        Show(std::string_view(text).substr(start, next - start));
        start = next;
        if (++lines >= settings().pageLines && start < text.size()) {
            lines = 0;
            Show(kMorePrompt);
            InactivityTimer timer(settings().inactivity);
            std::optional<char> key = NextKey(timer);
            link().Write(Erase(sizeof kMorePrompt - 1));
            if (!key || Upper(*key) == 'Q')
                break;
        }
    }
    if (!text.empty() && text.back() != '\n' && text.back() != '\r')
        Show("\r");
}

void TextTerminal::SendFile(int count, const std::string& fileName) {
    (void)count; // the door sends one file at a time
    lineEnds_.Reset();
    link().Flush();
    TransferResult result = link().SendFile(fileName);
    lineEnds_.Reset();
    log().Write(nodeNumber(), "send file " + fileName + ": " + result.message);
    Show("\r" + result.message + "\r");
    // The door draws its menu right after: the caller would never read where the file went.
    Pause();
}

void TextTerminal::SetActivity(std::string_view text) {
    NodeTerminal::SetActivity(text);
    if (settings().activityInTitle) {
        // The console has no status line of its own: the terminal's title serves (OSC 2).
        std::string title = "Trovanda BBS node " + std::to_string(nodeNumber()) + ": ";
        for (char c : text)
            title += static_cast<unsigned char>(c) < 32 ? ' ' : c;
        link().Write("\x1b]2;" + title + "\x07");
    }
}

} // namespace trovanda::bbs
