#include "bbs_peers.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#ifndef TROVANDA_BBS_PROGRAM
// With no path from the build, Program() returns an empty string instead of a path.
#define TROVANDA_BBS_PROGRAM ""
#endif
#ifndef TROVANDA_ARCHIE_PROGRAM
#define TROVANDA_ARCHIE_PROGRAM ""
#endif

namespace trovanda::test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// mkdtemp replaces the six X characters in the string itself, so pattern holds the real name
// afterwards. On failure path_ stays empty, and the destructor then removes nothing.
ScratchFolder::ScratchFolder(const std::string& parent) {
    std::string pattern = parent + "/trovanda-bbs-test-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr)
        path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!path_.empty())
        fs::remove_all(path_, ignored);
}

// A file that can't be opened gives an empty string, the same as an empty file. The port check in
// BbsServer::Start relies on this.
std::string ReadWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteListing(const fs::path& file, const std::string& host,
                  const std::vector<std::string>& fileNames) {
    std::ofstream out(file);
    out << "# Host: " << host << "\n# Address: 192.0.2.1\n# Updated: 1994-04-04 00:25\n\n";
    out << "/pub:\ntotal 8\n";
    // Takes the host name up to its first dot: "ftp4.trovanda.example" gives "ftp4-files". A name
    // without a dot is used whole.
    std::string folder = host.substr(0, host.find('.')) + "-files";
    out << "drwxr-xr-x   2 ftp      ftp          512 Sep  7  1993 " << folder << "\n\n";
    out << "/pub/" << folder << ":\ntotal 200\n";
    for (const std::string& name : fileNames)
        out << "-rw-r--r--   1 ftp      ftp       100503 Jan  6  1992 " << name << "\n";
}

std::string ArchieServer::Program() {
    std::string program = TROVANDA_ARCHIE_PROGRAM;
    return !program.empty() && access(program.c_str(), X_OK) == 0 ? program : std::string();
}

bool ArchieServer::Start(const fs::path& indexPath, const std::vector<std::string>& extra,
                         std::string& error) {
    std::vector<std::string> arguments{Program(), "serve",   "--port",
                                       "0",       "--index", indexPath.string()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    // Only the error stream is discarded, since the port has to be read from standard output.
    if (!process_.Start(arguments, {.errors = ChildProcess::Stream::Null}, error))
        return false;
    // The port is the first line of its standard output.
    process_.ReadUntil("\n", 20s);
    const std::string& output = process_.output();
    // atoi stops at the newline and gives 0 for empty or non-numeric output, so a timeout and a
    // bad first line both end in the error below.
    port_ = static_cast<uint16_t>(atoi(output.c_str()));
    if (port_ == 0) {
        error = "trovanda-archie gave no port: " + output;
        return false;
    }
    return true;
}

ArchieServer::~ArchieServer() {
    process_.Stop(3s);
}

std::string BbsServer::Program() {
    std::string program = TROVANDA_BBS_PROGRAM;
    return !program.empty() && access(program.c_str(), X_OK) == 0 ? program : std::string();
}

bool BbsServer::Start(const fs::path& folder, const std::string& server,
                      const std::vector<std::string>& extraArguments, std::string& error,
                      const std::string& extraIni) {
    folder_ = folder;
    fs::create_directories(folder / "windows");
    fs::create_directories(folder / "work");
    std::ofstream(folder / "windows" / "TROVAN.INI")
        << "[TROVANDA]\nDefaultServer=" << server << "\n"
        << extraIni;
    fs::path portFile = folder / "bbs.port";
    std::vector<std::string> arguments{program_.empty() ? Program() : program_,
                                       "--port",
                                       "0",
                                       "--port-file",
                                       portFile.string(),
                                       "--windows-dir",
                                       (folder / "windows").string(),
                                       "--work-dir",
                                       (folder / "work").string(),
                                       "--log",
                                       (folder / "bbs.log").string(),
                                       "--quiet"};
    // The door the program serves: its default (trovan32), or the one the test run names.
    if (const char* door = getenv("TROVANDA_BBS_DOOR"); door != nullptr && *door != 0) {
        arguments.push_back("--door");
        arguments.push_back(door);
    }
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    if (!process_.Start(
            arguments, {.output = ChildProcess::Stream::Null, .errors = ChildProcess::Stream::Null},
            error))
        return false;
    auto deadline = Clock::now() + 20s;
    while (!fs::exists(portFile) && Clock::now() < deadline && process_.Wait(0ms) == -1)
        std::this_thread::sleep_for(20ms);
    port_ = static_cast<uint16_t>(atoi(ReadWholeFile(portFile).c_str()));
    if (port_ == 0) {
        error = "trovanda-bbs did not start listening; its log: " + log();
        return false;
    }
    return true;
}

// Counts the links in the process's /proc descriptor folder whose target begins with "socket:". A
// descriptor closed during the walk gives an empty target and isn't counted; an unreadable folder
// gives 0.
int BbsServer::OpenSockets() const {
    int count = 0;
    std::error_code error;
    fs::path fds = fs::path("/proc") / std::to_string(process_.pid()) / "fd";
    for (const auto& entry : fs::directory_iterator(fds, error)) {
        std::error_code linkError;
        if (fs::read_symlink(entry.path(), linkError).string().rfind("socket:", 0) == 0)
            ++count;
    }
    return count;
}

int BbsServer::Stop() {
    if (process_.pid() <= 0)
        return -1;
    // SIGTERM comes first so that the program can end by itself; only after 15 seconds without an
    // exit is process_.Stop used.
    process_.Signal(SIGTERM);
    if (process_.Wait(15s) == -1)
        process_.Stop(1s);
    return process_.exitStatus();
}

BbsServer::~BbsServer() {
    process_.Stop(5s);
}

TmuxSession::TmuxSession() {
    // The name comes from the process id, so test processes running side by side don't share a
    // tmux server. Two sessions alive in one process would share it.
    socket_ = "trovanda-bbs-test-" + std::to_string(getpid());
    Tmux("new-session -d -s caller -x 80 -y 25");
    // Keeps the pane after its program ends, so that Capture still shows the last screen and
    // WaitForExit can read pane_dead.
    Tmux("set-option -t caller remain-on-exit on");
}

TmuxSession::~TmuxSession() {
    Tmux("kill-server");
}

// Error output is dropped, so a failed command simply looks like empty output.
std::string TmuxSession::Tmux(const std::string& arguments) {
    std::string command = "tmux -L " + socket_ + " " + arguments + " 2>/dev/null";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, got);
        pclose(pipe);
    }
    return output;
}

namespace {

// One argument for the shell that runs tmux.
std::string Quoted(const std::string& text) {
    // Inside single quotes the shell leaves everything but the quote itself alone. Each quote
    // closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace

void TmuxSession::Run(const std::string& command) {
    Tmux("respawn-pane -k -t caller " + Quoted(command));
}

// Each key is a separate argument, so tmux can recognise names such as Enter or BSpace.
void TmuxSession::SendKeys(const std::vector<std::string>& keys) {
    std::string arguments = "send-keys -t caller";
    for (const std::string& key : keys)
        arguments += " " + Quoted(key);
    Tmux(arguments);
}

// With -l tmux looks up no key names: "Enter" would arrive as five letters.
void TmuxSession::Type(const std::string& text) {
    Tmux("send-keys -t caller -l " + Quoted(text));
}

std::string TmuxSession::Capture() {
    return Tmux("capture-pane -t caller -p");
}

std::string TmuxSession::PaneTitle() {
    return Tmux("display-message -p -t caller '#{pane_title}'");
}

// The screen is checked before the clock, so even a zero timeout gets one look.
bool TmuxSession::WaitForScreen(const std::string& text, std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    do {
        if (Capture().find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(100ms);
    } while (Clock::now() < deadline);
    return false;
}

bool TmuxSession::WaitForExit(std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    do {
        // tmux ends its answer with a newline, so the test is for a leading 1 and not for
        // equality.
        if (Tmux("display-message -p -t caller '#{pane_dead}'").rfind("1", 0) == 0)
            return true;
        std::this_thread::sleep_for(100ms);
    } while (Clock::now() < deadline);
    return false;
}

std::string MissingForTmux(const std::vector<std::string>& more) {
    std::vector<std::string> programs{"tmux"};
    programs.insert(programs.end(), more.begin(), more.end());
    return MissingPrograms(programs);
}

} // namespace trovanda::test
