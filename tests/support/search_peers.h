// What the search and GUI tests share: trovan32 loaded as a host loads it, a directory of the
// test's own holding TROVAN.INI (also the current directory, where results files land), the local
// Archie server trovanda-archie as a child process with its per-session command logs, the same
// server behind inetutils-telnetd, a scripted caller whose downloads go through sz and rz, and a
// look at the door's session table for the tests that need the node's socket or window.
//
// Every child process is bounded: it is ended (SIGTERM, then SIGKILL) when its owner goes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "door_plugin.h"
#include "scripted_caller.h"
#include "session_records.h"
#include "session_runner.h"

namespace trovanda::test {

// The door of this build tree the program was built for (trovan32 or trovan), loaded once per
// test program.
const host::DoorPlugin& Door();
// The door's SessionTable (the plug-in exports it): tests read a node's socket, window and form.
// Read it only while holding the runner's baton, when no door code runs.
NodeSession* DoorSessions();
// The slot of the node whose host window is window, or null.
NodeSession* DoorSessionOf(HWND window);

// The client's frame codes as the tests send them, stated here on their own (not taken from the
// door's list), so that a code changed there shows as a failing test.
constexpr int32_t kClosingFrame = 1200241;
constexpr int32_t kServerFrame = 1200242;
constexpr int32_t kDomainFrame = 1200243;
constexpr int32_t kPathFrame = 1200244;
constexpr int32_t kMethodFrame = 1200245;
constexpr int32_t kFindFrame = 1200246;

// The text of a TROVAN.INI whose section names server as DefaultServer, then the lines of more.
std::string Ini(const std::string& server, const std::string& more = "");

bool Contains(const std::string& text, const std::string& part);

// A fresh directory for one test: the current directory and the layer's Windows directory while
// it lives, with a TROVAN.INI of the given text.
class TestDirectory {
  public:
    explicit TestDirectory(const std::string& iniText);
    ~TestDirectory();
    TestDirectory(const TestDirectory&) = delete;
    TestDirectory& operator=(const TestDirectory&) = delete;

    const std::string& path() const { return path_; }
    void WriteIni(const std::string& iniText) const;
    std::string Read(const std::string& name) const; // empty when missing
    std::vector<std::string> FilesStartingWith(const std::string& prefix) const;

  private:
    std::string path_;
    std::string previous_;
};

// The synthetic ls-lR listing all tests search (made once per program with trovanda-archie).
const std::string& ArchieIndex();
std::string ArchieProgram();

// trovanda-archie serve on a loopback port, with extra session options (fault switches, prompt,
// ...). Each session's commands are logged to a file of its own.
class ArchieServer {
  public:
    explicit ArchieServer(std::vector<std::string> options = {});
    // Stops the server and removes its session logs.
    ~ArchieServer();

    uint16_t port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    // The log lines of session n (1 = the first connection), as the server wrote them.
    std::vector<std::string> CommandLog(int session) const;
    // The lines of session n that are commands typed at the prompt, without "command " and
    // without their escaped line end: {"set search sub", "find zip", ...}.
    std::vector<std::string> Commands(int session) const;
    // Whether session n has begun (its log file exists).
    bool HasSession(int session) const;
    // Waits until session n's log has a line starting with prefix.
    bool WaitForLine(int session, const std::string& prefix, std::chrono::milliseconds limit) const;

  private:
    std::string logDirectory_; // the server's own: a log left by an earlier run is never taken
    std::string logPattern_;   // for session n
    uint16_t port_ = 0;
    ChildProcess process_;
};

// The server's stdio mode run by Debian's inetutils-telnetd in place of login, made reachable on a
// loopback port by socat. available() is false (with the reason) when a program is missing.
class TelnetdArchie {
  public:
    TelnetdArchie();
    ~TelnetdArchie();
    bool available() const { return available_; }
    const std::string& reason() const { return reason_; }
    uint16_t port() const { return port_; }
    std::vector<std::string> CommandLog() const;

  private:
    bool available_ = false;
    std::string reason_;
    std::string log_;
    uint16_t port_ = 0;
    ChildProcess process_;
};

// A scripted caller whose downloads really travel: HostSendFile records the file as the scripted
// caller does and then sends it with sz to rz, which writes it into receiveDirectory.
class ZmodemCaller : public host::ScriptedCaller {
  public:
    ZmodemCaller(host::CallerScript script, std::string receiveDirectory,
                 std::chrono::milliseconds idleLimit = std::chrono::seconds(15));
    void SendFile(int count, const std::string& fileName) override;
    const std::vector<std::string>& transferErrors() const { return transferErrors_; }

  private:
    std::string receiveDirectory_;
    std::vector<std::string> transferErrors_;
};

// A ZmodemCaller that lets a test act at the door's quiet moments, on the node's own thread while
// no handler of the door runs: at each HostYield (before the node dispatches its messages), at
// each hot-key question, at each pause, and before each client frame of a GUI session is
// delivered. slot() is the door's slot of this node (the first owned slot: use it with one node).
class HookedCaller : public ZmodemCaller {
  public:
    using Hook = std::function<void(HookedCaller&)>;
    using ZmodemCaller::ZmodemCaller;

    Hook onYield;
    Hook onHotKey;
    Hook onPause;
    Hook onClientFrame;

    NodeSession* slot() const;
    bool ScreenShows(const std::string& text) const;

    void Yielded() override;
    char GetHotKey(std::string_view allowedKeys) override;
    void Pause() override;
    std::optional<host::ClientFrame> NextClientFrame() override;
};

// Runs one node's sessions with caller; false when they did not end within limit.
bool RunNode(host::CallerTerminal& caller, std::vector<host::SessionPlan> sessions,
             std::chrono::seconds limit = std::chrono::seconds(40));

// The text of a telnet byte stream: commands and subnegotiations removed, IAC IAC made one 255,
// NUL dropped (what the door's telnet filter leaves).
std::string TelnetText(const std::string& bytes);

// The texts of a record's events of one kind that start with prefix.
std::vector<std::string> TextsStartingWith(const host::SessionRecord& record, host::EventKind kind,
                                           const std::string& prefix);

// The pieces joined.
std::string Joined(const std::vector<std::string>& pieces);

// The text an Archie server sent from the end of its n-th "archie> " prompt to the end of the
// next one: what a search captures when its n-th prompt ran the find step.
std::string TextAfterPrompt(const std::string& text, int n);

// The blocks of a trace log, each written as "<--\r\n", the block and "---\r\n"; what follows
// the last whole block goes into rest.
std::vector<std::string> TraceBlocks(const std::string& trace, std::string& rest);

} // namespace trovanda::test
