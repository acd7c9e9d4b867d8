// What one client can make a session hold or do: an overlong line, an endless subnegotiation,
// a flood for the command log, a regular expression that backtracks for ever (stopped at the
// time limit, at Ctrl-C and when the client goes), a login dialogue that never ends.
#include "archie_client.h"
#include "running_server.h"
#include "support/child_process.h"

#include "archie/bounded_search.h"
#include "archie/command_log.h"
#include "archie/input_bounds.h"
#include "archie/listing_parser.h"
#include "archie/tcp_server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <unistd.h>

namespace trovanda::archie::test {
namespace {

// These tests push a server running in the test process past its bounds through a telnet client on
// loopback, and check what becomes of the excess and, where the session goes on, that it still
// answers. The server's log is read only after the client has quit and the session has ended. Slow
// searches are watched from outside by counting this process's children, so a search left running
// shows as a child that stays. One test drives the command log directly, without a server.
const std::string historic = TROVANDA_SOURCE_DIR "/archie/sample/historic-1994.ls-lR";
const std::string slowRegex = TROVANDA_SOURCE_DIR "/tests/archie/data/slow-regex.ls-lR";
// Finds quick-match at once, then backtracks for seconds on each long name after it.
const std::string backtracking = "find \\(.\\{0,20\\}\\)\\{0,20\\}\\1y\\|quick";

// Names the path after the running test, so that tests do not share files, and clears a leftover.
// Call it only from inside a test: current_test_info() is null elsewhere.
std::string TempPath(const std::string& name) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto dir = std::filesystem::path(::testing::TempDir()) / "archie-bounds-test";
    std::filesystem::create_directories(dir);
    const auto path = dir / (std::string(info->name()) + "." + name);
    std::filesystem::remove(path);
    return path.string();
}

// Child processes of this process (the search processes of the server running in it).
size_t ChildProcesses() {
    // The qualified name is needed: a plain call would find this function and recurse.
    return trovanda::test::ChildProcesses().size();
}

// The condition is tested before the clock, so it is tried at least once even with a limit of
// zero, and again after the last sleep. The call can outlast the limit by one sleep and the time
// the condition takes.
bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

struct RunningServer : InProcessServer {
    explicit RunningServer(SiteSettings site = {}, std::string logPath = {})
        : InProcessServer({historic, slowRegex}, std::move(site), logPath) {}
};

// ---------------------------------------------------------------------------------------------
// Lines, subnegotiations and the command log.

TEST(InputBounds, OverlongLinesAreDroppedWithAMessageAndCutInTheLog) {
    const std::string logPath = TempPath("log");
    RunningServer server({}, logPath);
    ArchieClient client(server.port());
    client.Login();
    const std::string flood(4 * 1024 * 1024, 'a');
    // In telnet ff fa opens a subnegotiation, 18 is TERMINAL-TYPE and ff f0 closes it. The text
    // after the close must be read as an ordinary line again, which brings the prompt the loop
    // waits for.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"a line without a line end", flood + "\r\n"},
        {"a subnegotiation without its end", "\xff\xfa\x18" + flood + "\xff\xf0version-echo\r\n"},
        {"one line just over the limit", std::string(kMaxLineLength + 1, 'b') + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client.Send(c.bytes);
        ASSERT_TRUE(client.WaitFor("archie> ", 10s));
        client.Take();
        const std::string answer = client.Command("version");
        EXPECT_NE(answer.find("archie 3.2 telnet interface"), std::string::npos) << answer;
    }
    client.Send("quit\r\n");
    ASSERT_TRUE(client.WaitForClose());
    ASSERT_TRUE(server.SessionsEnd(5s));
    const std::string log = ReadTextFile(logPath);
    // The allowance depends on the entry limit, not on the 4 MiB floods: three entries at four
    // times that limit, and 4096 bytes for everything else.
    EXPECT_LT(log.size(), 3 * kMaxLogEntryBytes * 4 + 4096) << "the log grew with the lines";
    // The mark counts the line end too: 4194304 letters and CR LF make 4194306 bytes.
    EXPECT_NE(log.find("\\<cut: " + std::to_string(flood.size() + 2) + " bytes>"),
              std::string::npos);
    EXPECT_NE(log.find("command quit\\r\\n"), std::string::npos) << "the session went on";
}

TEST(InputBounds, TheTooLongMessageComesForEachOverlongLine) {
    RunningServer server;
    ArchieClient client(server.port());
    client.Login();
    // Ten characters over the limit bring the message and exactly the limit does not, so the CR LF
    // that Command() adds is not counted.
    const std::string answer = client.Command(std::string(kMaxLineLength + 10, 'x'));
    EXPECT_NE(answer.find("# Line too long (more than 1024 characters); ignored."),
              std::string::npos)
        << answer;
    EXPECT_EQ(client.Command(std::string(kMaxLineLength, 'x')).find("too long"), std::string::npos)
        << "a line of exactly the limit is a line";
}

TEST(InputBounds, OneSessionsLogStopsAtItsLimitWithAMark) {
    const std::string logPath = TempPath("log");
    RunningServer server({}, logPath);
    ArchieClient client(server.port());
    client.Login();
    // Telnet commands between lines: each is an entry of its own, and nothing is echoed.
    std::string many;
    // ff f1 is telnet's NOP. At ten bytes or more for each log entry, this many come to about
    // twice the session's limit.
    for (size_t i = 0; i < 2 * kMaxLogBytesPerSession / 10; ++i)
        many += "\xff\xf1";
    client.Send(many);
    client.Command("version");
    client.Send("quit\r\n");
    ASSERT_TRUE(client.WaitForClose(10s));
    ASSERT_TRUE(server.SessionsEnd(5s));
    const std::string log = ReadTextFile(logPath);
    // The 64 bytes leave room for the log-full mark, which must start a line of its own.
    EXPECT_LE(log.size(), kMaxLogBytesPerSession + 64);
    EXPECT_NE(log.find("\nlog-full "), std::string::npos);
}

// Sessions without end, each within its own bound, must not fill the disk; and what callers typed
// is for the owner's eyes only.
TEST(InputBounds, TheLogFilesAreTheOwnersAndBoundedInAll) {
    constexpr uint64_t limit = 2 * kMaxLogBytesPerSession;
    const std::string line(1000, 'x');
    struct Case {
        const char* name;
        std::string pattern;
        uint64_t mostOnDisk; // the files of the log, together
    } cases[] = {
        {"one shared file", "shared.log", 2 * limit}, // the file and its .old
        {"one file per session", "session-%d.log", limit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto dir = std::filesystem::path(TempPath("logs"));
        std::filesystem::create_directories(dir);
        {
            // The inner scope ends the log before its files are measured, and each writer ends
            // before the next session opens.
            CommandLog log((dir / c.pattern).string(), limit);
            for (unsigned session = 1; session <= 10; ++session) {
                CommandLog::Writer writer = log.OpenSession(session);
                for (int i = 0; i < 600; ++i)
                    writer.Line("command", line);
                writer.Line("command", "last of " + std::to_string(session));
            }
        }
        uint64_t onDisk = 0;
        std::string newest;
        for (const auto& file : std::filesystem::directory_iterator(dir)) {
            EXPECT_EQ(std::filesystem::status(file).permissions(),
                      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
                << file.path();
            onDisk += std::filesystem::file_size(file);
            newest += ReadTextFile(file.path().string());
        }
        EXPECT_LE(onDisk, c.mostOnDisk);
        EXPECT_NE(newest.find("command last of 10\n"), std::string::npos)
            << "the newest lines are kept";
        // The next case gets the same path from TempPath(), whose remove() can delete a directory
        // only when it is empty.
        std::filesystem::remove_all(dir);
    }
}

// ---------------------------------------------------------------------------------------------
// A search that would not end.

TEST(SearchBounds, ARegexThatBacktracksStopsAtTheLimitWithTheMatchesSoFar) {
    if (!SearchProcessesAvailable())
        GTEST_SKIP() << "this build (AddressSanitizer) searches without child processes";
    SiteSettings site;
    site.search = "regex";
    site.searchTimeLimit = 1s;
    RunningServer server(site);
    ArchieClient client(server.port());
    client.Login();
    const auto start = std::chrono::steady_clock::now();
    const std::string answer = client.Command(backtracking, "archie> ");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_NE(answer.find("# Search time limit (1 s) reached"), std::string::npos) << answer;
    EXPECT_NE(answer.find("quick-match"), std::string::npos) << answer;
    // The child may disappear a little after the prompt arrives, so its end is polled. The find
    // that follows shows that the same session can search again.
    EXPECT_TRUE(Eventually([] { return ChildProcesses() == 0; }, 2s));
    EXPECT_NE(client.Command("find requiem").find("requiem"), std::string::npos);
}

// Leaves the same slow search in three ways: Ctrl-C (03), telnet's Interrupt Process (ff f4) and a
// dropped connection. The time limit of 60 s is far longer than the waits here, so it cannot be
// what ends the child.
TEST(SearchBounds, CtrlCOrAHangUpEndsTheSearchProcess) {
    if (!SearchProcessesAvailable())
        GTEST_SKIP() << "this build (AddressSanitizer) searches without child processes";
    SiteSettings site;
    site.search = "regex";
    site.searchTimeLimit = 60s;
    RunningServer server(site);
    for (const std::string& leave : {std::string("\x03"), std::string("\xff\xf4"), std::string()}) {
        SCOPED_TRACE(leave.empty() ? "hang-up" : "interrupt");
        auto client = std::make_unique<ArchieClient>(server.port());
        client->Login();
        // Command() would wait for the prompt, which does not come while the search runs.
        client->Send(backtracking + "\r\n");
        // The search must be running before it is left, or the later count of zero would prove
        // nothing.
        ASSERT_TRUE(Eventually([] { return ChildProcesses() == 1; }, 5s));
        std::this_thread::sleep_for(300ms); // for the first match
        if (leave.empty()) {
            client.reset();
            EXPECT_TRUE(server.SessionsEnd(5s));
        } else {
            client->Send(leave);
            ASSERT_TRUE(client->WaitFor("archie> ", 5s));
            EXPECT_NE(client->Take().find("quick-match"), std::string::npos);
        }
        EXPECT_TRUE(Eventually([] { return ChildProcesses() == 0; }, 2s));
    }
}

TEST(SearchBounds, AnOrdinaryRegexAnswersInFull) {
    SiteSettings site;
    site.search = "regex";
    RunningServer server(site);
    ArchieClient client(server.port());
    client.Login();
    const std::string answer = client.Command("find ^requiem");
    EXPECT_NE(answer.find("requiem"), std::string::npos);
    EXPECT_EQ(answer.find("time limit"), std::string::npos);
    // The pattern \( opens a group that is never closed, so it does not compile.
    EXPECT_NE(client.Command("find \\(").find("# Bad regular expression"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// The login dialogue.

TEST(LoginBounds, TheWholeDialogueHasOneLimit) {
    SiteSettings site;
    // Names come 400 ms apart, so a limit restarted by each name would not run out, and the eight
    // rounds alone would take 3200 ms, over the 2500 ms allowed below. One limit for the whole
    // dialogue closes the connection in about the fourth round, between 1200 and 1600 ms.
    site.loginTimeout = 1500ms;
    RunningServer server(site);
    ArchieClient client(server.port());
    ASSERT_TRUE(client.WaitFor("login: "));
    const auto start = std::chrono::steady_clock::now();
    // Empty names, each well within the limit, must not stretch it.
    for (int i = 0; i < 8 && !client.closedByServer(); ++i) {
        client.Send("\r\n");
        client.ReceiveFor(400ms);
    }
    EXPECT_TRUE(client.WaitForClose(3s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);
    // The message gives whole seconds, so 1500 ms appears as 1.
    EXPECT_NE(client.Take().find("Login timed out after 1 seconds."), std::string::npos);
}

} // namespace
} // namespace trovanda::archie::test
