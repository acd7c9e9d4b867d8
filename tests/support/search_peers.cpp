/*
 * Gives the tests their surroundings: the loaded door and its session table, a temporary working
 * directory, Archie servers run as child processes, callers with hooks, and helpers that cut up
 * captured text. Door, the session table and the synthetic index are made on first use and then
 * shared by the whole program, while directories and servers belong to one object and go with it.
 * The servers report through log files, which are read afresh at each question, so waiting for a
 * command means polling its log. A test typically makes a TestDirectory with the text from Ini,
 * then passes a caller to RunNode.
 */
#include "search_peers.h"

#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "host_platform.h"
#include "loopback.h"
#include "telnet_codes.h"
#include "zmodem_transfer.h"

namespace trovanda::test {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The door this program was built for (CMake: libtrovan32.so, or trovan's test build whose
// records match the program's build profile).
const char kPluginPath[] = TROVANDA_DOOR_UNDER_TEST;

std::string ReadWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    // A file that cannot be opened adds nothing, so a missing file and an empty one both give an
    // empty text; CommandLog relies on this before a session has begun.
    text << file.rdbuf();
    return text.str();
}

std::string MakeTemporaryDirectory(const char* stem) {
    std::string pattern = (fs::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
    // mkdtemp writes the chosen name over the six X characters, so it needs a writable buffer with
    // a closing zero.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    if (!mkdtemp(buffer.data()))
        throw std::runtime_error("mkdtemp failed");
    return buffer.data();
}

// The trovanda-archie log escapes (\r \n \t \0 \\ \xHH) undone.
std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A lone backslash at the end of the text has nothing to escape and is kept as it is.
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        char next = text[++i];
        switch (next) {
        case 'r':
            out += '\r';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case '0':
            out += '\0';
            break;
        case 'x':
            if (i + 2 < text.size() + 1) {
                // i stands on the x here, so the digits begin one further on: \x41 becomes "A",
                // and i then moves past both digits.
                out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
                i += 2;
            }
            break;
        default:
            // A doubled backslash comes through here as one; an unknown escape keeps its character
            // and loses the backslash.
            out += next;
            break;
        }
    }
    return out;
}

} // namespace

const host::DoorPlugin& Door() {
    // The static is filled once, on the first call. A door that cannot be loaded ends the program,
    // since the callers get a reference and have no failure to check.
    static std::unique_ptr<host::DoorPlugin> door = [] {
        std::string error;
        auto loaded = host::DoorPlugin::Load(kPluginPath, error);
        if (!loaded) {
            fprintf(stderr, "cannot load %s: %s\n", kPluginPath, error.c_str());
            std::abort();
        }
        return loaded;
    }();
    return *door;
}

NodeSession* DoorSessions() {
    // The door must be loaded first: RTLD_NOLOAD below only finds a library already in the
    // process, which makes this the table the running door uses and not that of a second copy.
    Door();
    static NodeSession* table = [] {
        // The handle is not closed, so the library stays loaded for as long as the cached pointer
        // is used.
        void* library = dlopen(kPluginPath, RTLD_NOW | RTLD_NOLOAD);
        void* symbol = library ? dlsym(library, "SessionTable") : nullptr;
        if (!symbol) {
            fprintf(stderr, "the door exports no SessionTable\n");
            std::abort();
        }
        return static_cast<NodeSession*>(symbol);
    }();
    return table;
}

NodeSession* DoorSessionOf(HWND window) {
    NodeSession* table = DoorSessions();
    for (int i = 0; i < kSessionSlots; ++i) {
        // A slot without a node has a null hostWindow, so without the second test a null window
        // would match the first free slot.
        if (table[i].hostWindow == window && window != nullptr)
            return &table[i];
    }
    return nullptr;
}

std::string Ini(const std::string& server, const std::string& more) {
    // The lines of more land in the same section unless they open another, and must bring their
    // own CR LF.
    return "[TROVANDA]\r\nDefaultServer=" + server + "\r\n" + more;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TestDirectory::TestDirectory(const std::string& iniText) {
    path_ = MakeTemporaryDirectory("trovanda-search");
    WriteIni(iniText);
    // The old directory must be noted before the change. The current directory belongs to the
    // whole process, so two of these objects alive together must end in the reverse order of their
    // making.
    previous_ = fs::current_path().string();
    fs::current_path(path_);
    host::SetHostWindowsDirectory(path_.c_str());
}

TestDirectory::~TestDirectory() {
    // Leaves the directory before deleting it; the error_code form keeps a failed removal from
    // throwing out of the destructor.
    fs::current_path(previous_);
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void TestDirectory::WriteIni(const std::string& iniText) const {
    // Replaces the whole file. The temporary stream is closed at the end of this statement, so the
    // text is on hand for the door when the call returns.
    std::ofstream(path_ + "/TROVAN.INI", std::ios::binary) << iniText;
}

std::string TestDirectory::Read(const std::string& name) const {
    return ReadWholeFile(path_ + "/" + name);
}

std::vector<std::string> TestDirectory::FilesStartingWith(const std::string& prefix) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_)) {
        std::string name = entry.path().filename().string();
        // rfind from position 0 can match only at the start, which makes it a prefix test. The
        // names come in no particular order, so a test that expects one must sort them.
        if (name.rfind(prefix, 0) == 0)
            names.push_back(name);
    }
    return names;
}

namespace {

// The server's own messages beside its output, so that a test that reads its "listening" line
// also shows why it did not come.
const ChildProcess::Options kServerOutput{.errors = ChildProcess::Stream::SameAsOutput};

} // namespace

std::string ArchieProgram() {
    return TROVANDA_BINARY_DIR "/archie/trovanda-archie";
}

namespace {

// The test program's index, made once and removed when the program ends.
struct SyntheticIndex {
    // Declared before file, whose initializer uses it: members are initialized in the order of
    // their declaration.
    std::string directory = MakeTemporaryDirectory("trovanda-index");
    std::string file = directory + "/sites.lslR";

    SyntheticIndex() {
        // The fixed counts and seed ask for the same listing in each run, so that tests can expect
        // particular hits.
        std::string command =
            ArchieProgram() + " synth --entries 3000 --hosts 6 --seed 1994 --output " + file;
        if (std::system(command.c_str()) != 0) {
            fprintf(stderr, "cannot make the index: %s\n", command.c_str());
            std::abort();
        }
    }
    ~SyntheticIndex() {
        std::error_code ignored;
        fs::remove_all(directory, ignored);
    }
};

} // namespace

const std::string& ArchieIndex() {
    // Made by the first caller and removed at program exit, so the returned reference holds for
    // all tests.
    static SyntheticIndex index;
    return index.file;
}

ArchieServer::ArchieServer(std::vector<std::string> options) {
    logDirectory_ = MakeTemporaryDirectory("trovanda-archie-logs");
    logPattern_ = logDirectory_ + "/session-%d.log";
    // No pause before a prompt: the server writes its answer and prompt together, as a real one
    // does, and the door must find the prompt wherever its blocks cut it.
    std::vector<std::string> argv = {ArchieProgram(), "serve", "--index", ArchieIndex(),
                                     "--port",        "0",     "--log",   logPattern_};
    // The extra options come after the fixed ones on the command line.
    argv.insert(argv.end(), options.begin(), options.end());
    std::string error;
    if (!process_.Start(argv, kServerOutput, error))
        ADD_FAILURE() << error;
    std::string line = process_.ReadLineHolding("listening on", std::chrono::seconds(20));
    size_t colon = line.rfind(':');
    if (colon != std::string::npos)
        port_ = static_cast<uint16_t>(std::atoi(line.c_str() + colon + 1));
    if (port_ == 0)
        ADD_FAILURE() << "trovanda-archie did not start";
}

ArchieServer::~ArchieServer() {
    // The server is stopped first, so that it cannot write a log into the directory being removed.
    process_.Stop();
    std::error_code ignored;
    fs::remove_all(logDirectory_, ignored);
}

static std::string SessionLogPath(const std::string& pattern, int session) {
    std::string path = pattern;
    // The pattern must contain %d, else replace throws; for session 2 the name ends in
    // "session-2.log".
    path.replace(path.find("%d"), 2, std::to_string(session));
    return path;
}

bool ArchieServer::HasSession(int session) const {
    return fs::exists(SessionLogPath(logPattern_, session));
}

static bool HasCommandQuit(const std::vector<std::string>& log) {
    for (const std::string& line : log) {
        // Only the start is compared, because the logged command still carries its escaped line
        // end.
        if (line.rfind("command quit", 0) == 0)
            return true;
    }
    return false;
}

std::vector<std::string> ArchieServer::CommandLog(int session) const {
    std::vector<std::string> lines;
    std::istringstream text(ReadWholeFile(SessionLogPath(logPattern_, session)));
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> ArchieServer::Commands(int session) const {
    // The server may still be reading what the door sent last (the door closes its socket right
    // after "quit"): until "quit" is in the log, wait for the log to stay unchanged a moment.
    std::vector<std::string> log = CommandLog(session);
    auto deadline = Clock::now() + std::chrono::seconds(3);
    // Ends at "quit", when two readings 150 ms apart are equal, or after about 3 seconds. A
    // session that never began reads as empty twice and so gives an empty list after one pause.
    while (!HasCommandQuit(log) && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        std::vector<std::string> later = CommandLog(session);
        if (later == log)
            break;
        log = std::move(later);
    }
    std::vector<std::string> commands;
    for (const std::string& line : log) {
        if (line.rfind("command ", 0) != 0)
            continue;
        // "command " is 8 characters long. The escapes are undone before the line end is cut,
        // since in the log a CR is still a backslash and an r: "command find zip\r" gives "find
        // zip".
        std::string command = Unescape(line.substr(8));
        while (!command.empty() && (command.back() == '\n' || command.back() == '\r'))
            command.pop_back();
        commands.push_back(command);
    }
    return commands;
}

bool ArchieServer::WaitForLine(int session, const std::string& prefix,
                               std::chrono::milliseconds limit) const {
    auto deadline = Clock::now() + limit;
    // The log is read only while time is left, so a limit of 0 gives false even when the line is
    // already there.
    while (Clock::now() < deadline) {
        for (const std::string& line : CommandLog(session)) {
            if (line.rfind(prefix, 0) == 0)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TelnetdArchie::TelnetdArchie() {
    const char* telnetd = "/usr/sbin/telnetd";
    // When a program is missing the constructor returns early: nothing is started, port_ stays 0
    // and reason_ tells the test why to skip.
    if (!ProgramExists(telnetd)) {
        reason_ = "inetutils-telnetd is not installed (Debian: apt-get install inetutils-telnetd)";
        return;
    }
    if (!ProgramInstalled("socat")) {
        reason_ = "socat is not installed (Debian: apt-get install socat)";
        return;
    }
    log_ = (fs::temp_directory_path() / ("trovanda-telnetd-" + std::to_string(getpid()) + ".log"))
               .string();
    // socat has to be told its port, so a free one is picked beforehand.
    port_ = UnusedLoopbackPort();
    std::string program = ArchieProgram() + " stdio --index " + ArchieIndex() + " --log " + log_;
    std::string error;
    // The two -d options make socat print its notices, among them the "listening on" line awaited
    // below. The double quotes are for socat's own parsing, the single ones keep the Archie
    // command together as the one argument of -E. With nofork and no fork option on the listener,
    // socat turns into telnetd at the first connection, so each object serves a single one.
    process_.Start({"/usr/bin/socat", "-d", "-d",
                    "TCP-LISTEN:" + std::to_string(port_) + ",bind=127.0.0.1,reuseaddr",
                    "EXEC:\"" + std::string(telnetd) + " -h -E '" + program + "'\",nofork"},
                   kServerOutput, error);
    available_ = !process_.ReadLineHolding("listening on", std::chrono::seconds(10)).empty();
    if (!available_)
        reason_ = "socat did not start listening";
}

TelnetdArchie::~TelnetdArchie() {
    process_.Stop();
    std::error_code ignored;
    fs::remove(log_, ignored);
}

std::vector<std::string> TelnetdArchie::CommandLog() const {
    std::vector<std::string> lines;
    std::istringstream text(ReadWholeFile(log_));
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

ZmodemCaller::ZmodemCaller(host::CallerScript script, std::string receiveDirectory,
                           std::chrono::milliseconds idleLimit)
    : ScriptedCaller(std::move(script), idleLimit), receiveDirectory_(std::move(receiveDirectory)) {
}

void ZmodemCaller::SendFile(int count, const std::string& fileName) {
    // The base class records the download first, so the record holds it even when the transfer
    // fails; failures are collected for the test to look at and do not stop the session.
    ScriptedCaller::SendFile(count, fileName);
    if (!ZmodemAvailable()) {
        transferErrors_.push_back("lrzsz is not installed");
        return;
    }
    ZmodemResult result = TransferByZmodem(fileName, receiveDirectory_);
    if (!result.ok)
        transferErrors_.push_back(result.message);
}

NodeSession* HookedCaller::slot() const {
    NodeSession* table = DoorSessions();
    // Takes the first slot with a host window, which is this caller's own only while a single node
    // runs.
    for (int i = 0; i < kSessionSlots; ++i) {
        if (table[i].hostWindow != nullptr)
            return &table[i];
    }
    return nullptr;
}

bool HookedCaller::ScreenShows(const std::string& text) const {
    return record().Screen().find(text) != std::string::npos;
}

void HookedCaller::Yielded() {
    // The base runs first here, whereas GetHotKey and Pause call their hook first, so that what
    // the hook does comes before the scripted answer. An unset hook is skipped, as calling an
    // empty std::function throws.
    ZmodemCaller::Yielded();
    if (onYield)
        onYield(*this);
}

char HookedCaller::GetHotKey(std::string_view allowedKeys) {
    if (onHotKey)
        onHotKey(*this);
    return ZmodemCaller::GetHotKey(allowedKeys);
}

void HookedCaller::Pause() {
    if (onPause)
        onPause(*this);
    ZmodemCaller::Pause();
}

std::optional<host::ClientFrame> HookedCaller::NextClientFrame() {
    // The frame is already taken from the script when the hook runs, but the door gets it only on
    // return; at the end of the frames the hook is not called.
    std::optional<host::ClientFrame> frame = ZmodemCaller::NextClientFrame();
    if (frame && onClientFrame)
        onClientFrame(*this);
    return frame;
}

bool RunNode(host::CallerTerminal& caller, std::vector<host::SessionPlan> sessions,
             std::chrono::seconds limit) {
    host::SessionRunner runner(Door());
    // The runner keeps a pointer to caller, which must therefore outlive this call.
    runner.Start(host::NodePlan{.nodeNumber = 1, .terminal = &caller, .sessions = sessions});
    return runner.WaitAll(limit);
}

std::string TelnetText(const std::string& bytes) {
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        unsigned char byte = static_cast<unsigned char>(bytes[i]);
        if (byte == 0)
            continue;
        if (byte != kTelnetIac) {
            text += bytes[i];
            continue;
        }
        // A stream cut right after IAC has no command to read, so the lone byte is dropped.
        if (i + 1 >= bytes.size())
            break;
        unsigned char command = static_cast<unsigned char>(bytes[++i]);
        if (command == kTelnetIac) {
            text += '\xff';
        } else if (command >= kTelnetWill && command <= kTelnetDont) {
            // WILL, WONT, DO and DONT carry one option byte, skipped here: 255 251 1 followed by
            // "A" leaves "A". Other commands are two bytes long and need no further step.
            ++i;
        } else if (command == kTelnetSb) {
            // Stops on the IAC of the closing IAC SE; the step after the loop moves to SE, and the
            // for loop passes it. A subnegotiation without an end swallows the rest of the text.
            while (i + 1 < bytes.size() && !(static_cast<unsigned char>(bytes[i]) == kTelnetIac &&
                                             static_cast<unsigned char>(bytes[i + 1]) == kTelnetSe))
                ++i;
            ++i;
        }
    }
    return text;
}

std::vector<std::string> TextsStartingWith(const host::SessionRecord& record, host::EventKind kind,
                                           const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& text : record.Texts(kind)) {
        if (text.rfind(prefix, 0) == 0)
            found.push_back(text);
    }
    return found;
}

std::string Joined(const std::vector<std::string>& pieces) {
    std::string joined;
    for (const std::string& piece : pieces)
        joined += piece;
    return joined;
}

std::string TextAfterPrompt(const std::string& text, int n) {
    size_t at = 0;
    for (int i = 0; i < n; ++i) {
        // Each round moves at past one more prompt of 8 characters; with fewer than n prompts the
        // result is empty.
        at = text.find("archie> ", at);
        if (at == std::string::npos)
            return "";
        at += 8;
    }
    size_t next = text.find("archie> ", at);
    // The closing prompt is included: for "archie> A archie> B" and n = 1 the result is "A archie>
    // ". Without a next prompt everything left is returned.
    return next == std::string::npos ? text.substr(at) : text.substr(at, next + 8 - at);
}

std::vector<std::string> TraceBlocks(const std::string& trace, std::string& rest) {
    std::vector<std::string> blocks;
    size_t at = 0;
    // Both markers are 5 characters long: "<--\r\nab---\r\nx" gives the block "ab" and the rest
    // "x". A block ends at the first "---" line end found after its opening.
    while (trace.compare(at, 5, "<--\r\n") == 0) {
        size_t end = trace.find("---\r\n", at + 5);
        if (end == std::string::npos)
            break;
        blocks.push_back(trace.substr(at + 5, end - at - 5));
        at = end + 5;
    }
    // A block that was opened but not ended stays in rest together with its opening marker.
    rest = trace.substr(at);
    return blocks;
}

} // namespace trovanda::test
