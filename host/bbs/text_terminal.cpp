#include "text_terminal.h"

#include <dirent.h>
#include <strings.h>

#include <fstream>
#include <sstream>

#include "child_process.h"
#include "host_log.h"
#include "status_board.h"

namespace trovanda::bbs {

namespace {

constexpr char kBackspace = 8;
constexpr char kDelete = 127;
constexpr char kCtrlU = 21; // erase the whole line
constexpr char kBell = 7;

constexpr char kPausePrompt[] = "Press any key to continue";
constexpr char kMorePrompt[] = "-- More (Q = stop) --";
constexpr char kClearScreen[] = "\x1b[2J\x1b[H";
constexpr char kIdleLetGo[] = "No key for too long: disconnected.";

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
    : nodeNumber_(nodeNumber), link_(link), log_(log), status_(status),
      settings_(std::move(settings)), sessionEnded_(std::move(sessionEnded)) {}

void TextTerminal::Show(std::string_view text) {
    link_.WriteText(text, lineEnds_);
}

void TextTerminal::PrintText(std::string_view text) {
    Show(text);
}

void TextTerminal::ClearScreen() {
    lineEnds_.Reset();
    link_.Write(kClearScreen);
}

std::optional<char> TextTerminal::NextKey(InactivityTimer& timer) {
    for (;;) {
        if (std::optional<char> key = link_.NextKey(timer.WaitMs())) {
            if (timer.warned())
                Show("\r");
            return key;
        }
        if (link_.Gone())
            return std::nullopt;
        switch (timer.Due()) {
        case InactivityTimer::Step::Nothing:
            break;
        case InactivityTimer::Step::Warn:
            Show("\rAre you still there? Press a key within " +
                 std::to_string(settings_.inactivity.warningSeconds) +
                 " seconds or you will be disconnected.\r");
            log_.Write(nodeNumber_, "caller idle: warned");
            break;
        case InactivityTimer::Step::LetGo:
            Show("\r" + std::string(kIdleLetGo) + "\r");
            log_.Write(nodeNumber_, "caller idle for " +
                                        std::to_string(settings_.inactivity.limitSeconds) +
                                        " s: let go");
            link_.Flush(); // before the hang-up, which no held-back text would survive
            link_.Hangup();
            return std::nullopt;
        }
    }
}

void TextTerminal::Pause() {
    Show(kPausePrompt);
    InactivityTimer timer(settings_.inactivity);
    NextKey(timer);
    link_.Write(Erase(sizeof kPausePrompt - 1));
}

std::string TextTerminal::InputLine(int maxLength) {
    std::string line;
    InactivityTimer timer(settings_.inactivity);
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
    InactivityTimer timer(settings_.inactivity);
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

char TextTerminal::MatchHotKey(std::string_view allowedKeys, char typed) {
    for (char allowed : allowedKeys) {
        if (allowed != 0 && Upper(allowed) == Upper(typed))
            return allowed;
    }
    return 0;
}

char TextTerminal::GetHotKey(std::string_view allowedKeys) {
    InactivityTimer timer(settings_.inactivity);
    for (;;) {
        std::optional<char> key = NextKey(timer);
        if (!key)
            return 0; // the caller is gone: a zero byte is never one of the allowed keys
        if (char chosen = MatchHotKey(allowedKeys, *key))
            return chosen;
    }
}

char TextTerminal::ReadKey() {
    InactivityTimer timer(settings_.inactivity);
    std::optional<char> key = NextKey(timer);
    return key ? *key : 0;
}

bool TextTerminal::KeyWaiting() {
    return link_.KeyWaiting();
}

bool TextTerminal::CarrierLost() {
    return link_.Gone();
}

bool TextTerminal::InputReady() {
    return link_.KeyWaiting() || link_.Gone();
}

std::string TextTerminal::FindTextFile(const std::string& directory, const std::string& fileName) {
    // Only the name counts: a door's file name never leads out of the text directory.
    std::string name = fileName;
    size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return std::string();
    std::string exact = directory + "/" + name;
    if (std::ifstream(exact).good())
        return exact;
    // The door names its files in capitals, as DOS did; a sysop's copy may be in any case.
    std::string found;
    if (DIR* folder = opendir(directory.c_str())) {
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
    std::string path = FindTextFile(settings_.textDirectory, fileName);
    std::ifstream file(path, std::ios::binary);
    if (path.empty() || !file) {
        Show("Sorry, the file " + fileName + " is not available.\r");
        log_.Write(nodeNumber_, "file to show not found: " + fileName);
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
    while (start < text.size() && !link_.Gone()) {
        size_t lineEnd = text.find('\n', start);
        size_t next = lineEnd == std::string::npos ? text.size() : lineEnd + 1;
        Show(std::string_view(text).substr(start, next - start));
        start = next;
        if (++lines >= settings_.pageLines && start < text.size()) {
            lines = 0;
            Show(kMorePrompt);
            InactivityTimer timer(settings_.inactivity);
            std::optional<char> key = NextKey(timer);
            link_.Write(Erase(sizeof kMorePrompt - 1));
            if (!key || Upper(*key) == 'Q')
                break;
        }
    }
    if (!text.empty() && text.back() != '\n' && text.back() != '\r')
        Show("\r");
}

void TextTerminal::DialUp(const std::string& command) {
    link_.Flush(); // the screen is up to date while the command runs
    if (settings_.dialUpCommand.empty()) {
        log_.Write(nodeNumber_, "dial-up asked for (" + command + "); no dial-up command is set");
        return;
    }
    std::vector<std::string> arguments = settings_.dialUpCommand;
    arguments.push_back(command);
    ChildProcess dialer;
    std::string error;
    if (!dialer.Start(arguments, ChildProcess::Streams::Detached, error)) {
        log_.Write(nodeNumber_, "dial-up: " + error);
        return;
    }
    if (!dialer.Wait(settings_.dialUpSeconds * 1000)) {
        dialer.End(2000);
        log_.Write(nodeNumber_, "dial-up command stopped after " +
                                    std::to_string(settings_.dialUpSeconds) + " seconds");
        return;
    }
    log_.Write(nodeNumber_,
               "dial-up command ended with status " + std::to_string(dialer.exitStatus()));
}

void TextTerminal::Log(std::string_view text) {
    log_.Write(nodeNumber_, text);
}

void TextTerminal::SendFile(int count, const std::string& fileName) {
    (void)count; // the door sends one file at a time
    lineEnds_.Reset();
    link_.Flush();
    TransferResult result = link_.SendFile(fileName);
    lineEnds_.Reset();
    log_.Write(nodeNumber_, "send file " + fileName + ": " + result.message);
    Show("\r" + result.message + "\r");
    // The door draws its menu right after: the caller would never read where the file went.
    Pause();
}

void TextTerminal::SetActivity(std::string_view text) {
    log_.Write(nodeNumber_, "activity: " + std::string(text));
    if (status_ != nullptr)
        status_->Set(nodeNumber_, text);
    if (settings_.activityInTitle) {
        // The console has no status line of its own: the terminal's title serves (OSC 2).
        std::string title = "Trovanda BBS node " + std::to_string(nodeNumber_) + ": ";
        for (char c : text)
            title += static_cast<unsigned char>(c) < 32 ? ' ' : c;
        link_.Write("\x1b]2;" + title + "\x07");
    }
}

void TextTerminal::ExportReturned(std::string_view name, intptr_t result) {
    (void)result;
    link_.Flush();
    if (name == "POWERBBS_END" && sessionEnded_)
        sessionEnded_();
}

} // namespace trovanda::bbs
