// Text-mode searches of trovan32, loaded by the scripted host as PowerBBS loads it, against real
// peers on loopback: trovanda-archie (its fault switches drive the failures), the same server
// behind inetutils-telnetd, the tests' telnet proxy, and lrzsz for the download.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include <trovanda_platform.h>

#include "support/loopback.h"
#include "search_messages.h"
#include "support/search_peers.h"
#include "support/telnet_proxy.h"

using namespace trovanda::host;
using namespace trovanda::test;
using Strings = std::vector<std::string>;

namespace {

constexpr char kGetByZ[] = "Download Results (ZModem)? (Y/N) ";

// Method sub (one press of M), find text, search now.
CallerScript SubSearch(const std::string& findText) {
    return std::move(CallerScript().HotKey('M').HotKey('F').Line(findText).HotKey('N'));
}

// A sub search for "zip" on a node of its own. Where the server's dialogue lets it run, the caller
// declines the download at its end; where it cannot, the caller ends the wait with Ctrl-C after
// waitMs. The session's record, or none when the node did not end in time.
std::optional<SessionRecord> SearchForZip(const TestDirectory& directory, bool runs, int waitMs) {
    CallerScript script = SubSearch("zip");
    if (runs)
        script.No();
    else
        script.Key('\x03').AfterDelay(waitMs);
    ZmodemCaller caller(std::move(script.HotKey('B')), directory.path());
    if (!RunNode(caller, {SessionPlan{}}))
        return std::nullopt;
    return caller.record();
}

// The commands of a normal search with an empty domain and path, method sub, sort none.
Strings NormalCommands(const std::string& findText) {
    return {"set search sub", "set sortby none", "unset pager", "find " + findText, "quit"};
}

// The prints between two events of a record: the first whose line starts with from (exclusive)
// and the next after it whose line starts with to (exclusive).
Strings PrintsBetween(const SessionRecord& record, const std::string& from, const std::string& to) {
    Strings prints;
    bool inside = false;
    for (const RecordEvent& event : record.events()) {
        if (!inside) {
            inside = event.line.rfind(from, 0) == 0;
            continue;
        }
        if (event.line.rfind(to, 0) == 0)
            break;
        if (event.kind == EventKind::Print)
            prints.push_back(event.text);
    }
    return prints;
}

bool HasLine(const Strings& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class SearchSession : public ::testing::Test {
  protected:
    void SetUp() override { PlatformSetFaults(kFaultNone); }
    void TearDown() override { PlatformSetFaults(kFaultNone); }
};

// The whole way of a search through a tap that keeps what trovanda-archie sent: greeting, login,
// one command per prompt, the capture from the block after the prompt that ran the find step up
// to the block with the last prompt, quit, and the download by ZModem.
TEST_F(SearchSession, DialogueCaptureAndDownloadByZmodem) {
    ArchieServer archie;
    TelnetProxy tap(TelnetProxy::Options{.banner = "", .prompt = "", .fixedTarget = archie.port()});
    std::string server = "127.0.0.1:" + std::to_string(tap.port());
    TestDirectory directory(Ini(server));
    std::string received = directory.path() + "/received";
    mkdir(received.c_str(), 0700);
    ZmodemCaller caller(SubSearch("zip").Yes().HotKey('B'), received);
    ASSERT_TRUE(RunNode(caller, {SessionPlan{}}));
    const SessionRecord& record = caller.record();

    EXPECT_EQ(archie.Commands(1), NormalCommands("zip")) << record.Text();
    EXPECT_TRUE(HasLine(archie.CommandLog(1), "login archie\\r\\n"));
    EXPECT_TRUE(HasLine(archie.CommandLog(1), "command quit\\n"))
        << "quit ends in a line feed only";
    EXPECT_FALSE(Contains(record.Screen(), "looking up host name"))
        << "a dotted address needs none";
    EXPECT_EQ(record.Texts(EventKind::Log), (Strings{"* Trovanda - start", "connected to " + server,
                                                     "* Trovanda - stop", "* Trovanda - stop"}));
    EXPECT_TRUE(HasLine(record.Texts(EventKind::Macros), "TRV11.txt"));

    // What the caller saw of the search, and what went into the results file, against the
    // server's own bytes: everything after the prompt that ran "find", the last prompt included.
    std::string sent = TextAfterPrompt(TelnetText(tap.targetBytes(0)), 4);
    ASSERT_TRUE(Contains(sent, "# Search type: sub.")) << sent;
    ASSERT_EQ(record.sentFiles().size(), 1u) << record.Text();
    EXPECT_EQ(record.sentFiles()[0].name, "TRV11.txt");
    EXPECT_EQ(record.sentFiles()[0].content, sent);
    EXPECT_EQ(Joined(PrintsBetween(record, "macros \"TRV|NODE#|1.txt\"", "frame ")), sent);
    for (const std::string& block : PrintsBetween(record, "log \"connected", "frame "))
        EXPECT_LE(block.size(), 246u);

    // rz received the same bytes; the door deleted its file afterwards.
    EXPECT_TRUE(caller.transferErrors().empty()) << caller.transferErrors()[0];
    std::ifstream file(received + "/TRV11.txt", std::ios::binary);
    std::string viaZmodem((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(viaZmodem, sent);
    EXPECT_TRUE(directory.FilesStartingWith("TRV").empty());

    // The screen of the search, kept for the record of this run.
    std::ofstream(TROVANDA_BINARY_DIR "/tests/search/text_search_screen.txt", std::ios::binary)
        << Joined(PrintsBetween(record, "hot key \"SDPMOFNHB\" -> \"N\"", "ask yes/no"));
}

// server keeps its ":port" after a search, so that the menu shows it and the next search goes
// to the same port; the port is read with ParseDecimal from what follows the colon.
TEST_F(SearchSession, ServerPortIsParsedFromACopy) {
    ArchieServer archie;
    std::string port = std::to_string(archie.port());
    struct Row {
        std::string server;
        std::string expectedError; // empty: the search reaches trovanda-archie
    };
    const Row rows[] = {
        {"127.0.0.1:" + port, ""},
        {"127.0.0.1:", "Error CONNREFUSED occurred while connecting socket"},    // port 0
        {"127.0.0.1:abc", "Error CONNREFUSED occurred while connecting socket"}, // port 0
    };
    int sessions = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.server);
        TestDirectory directory(Ini(row.server));
        bool reaches = row.expectedError.empty();
        CallerScript script = SubSearch("zip");
        if (reaches)
            script.No();
        script.HotKey('N');
        if (reaches)
            script.No();
        ZmodemCaller caller(std::move(script.HotKey('B')), directory.path());
        ASSERT_TRUE(RunNode(caller, {SessionPlan{}}));
        const SessionRecord& record = caller.record();
        Strings menuServers = TextsStartingWith(record, EventKind::Print, "Archie [S]erver");
        ASSERT_EQ(menuServers.size(), 5u) << record.Text();
        EXPECT_EQ(menuServers.back(), "Archie [S]erver         : " + row.server);
        if (row.expectedError.empty()) {
            EXPECT_EQ(archie.Commands(++sessions), NormalCommands("zip"));
            EXPECT_EQ(archie.Commands(++sessions), NormalCommands("zip")) << "the second search";
        } else {
            EXPECT_EQ(TextsStartingWith(record, EventKind::Log, "Error"),
                      (Strings{row.expectedError, row.expectedError}));
        }
    }
    EXPECT_FALSE(archie.HasSession(sessions + 1));
}

// A server without a port is reached on port 23 (when this machine lets the test listen there).
TEST_F(SearchSession, ServerWithoutPortUsesTelnetPort) {
    LoopbackListener listener(23);
    if (!listener.ok())
        GTEST_SKIP() << "cannot listen on 127.0.0.1:23 here";
    TestDirectory directory(Ini("127.0.0.1"));
    // The listener says nothing: the caller sees the connection made and ends it with Ctrl-C.
    ZmodemCaller caller(SubSearch("zip").Key('\x03').AfterDelay(300).HotKey('B'), directory.path());
    ASSERT_TRUE(RunNode(caller, {SessionPlan{}}));
    int accepted = listener.Accept(1000);
    EXPECT_GE(accepted, 0);
    EXPECT_TRUE(HasLine(caller.record().Texts(EventKind::Log), "connected to 127.0.0.1"));
    CloseDescriptor(accepted);
}

// "localhost" goes through WSAAsyncGetHostByName (answered by /etc/hosts).
TEST_F(SearchSession, HostNameIsLookedUp) {
    ArchieServer archie;
    std::string server = "localhost:" + std::to_string(archie.port());
    TestDirectory directory(Ini(server));
    ZmodemCaller caller(SubSearch("zip").No().HotKey('B'), directory.path());
    ASSERT_TRUE(RunNode(caller, {SessionPlan{}}));
    EXPECT_EQ(PrintsBetween(caller.record(), "print \"<ctrl-c> = disconnect\"", "log \"connected"),
              (Strings{"\r", "looking up host name", "\r", "connecting", "\r"}));
    EXPECT_EQ(archie.Commands(1), NormalCommands("zip"));
}

// One command per prompt; an empty domain or path sends nothing and passes on at once, within
// the same prompt. The caller's texts cannot end a command line or carry telnet commands.
TEST_F(SearchSession, CommandStepsFollowTheForm) {
    ArchieServer archie;
    struct Row {
        const char* name;
        std::string domain, path, findText;
        Strings expected;
    };
    const Row rows[] = {
        {"empty domain and path", "", "", "zip", NormalCommands("zip")},
        {"domain and path",
         "de",
         "pub",
         "zip",
         {"set match_domain de", "set match_path pub", "set search sub", "set sortby none",
          "unset pager", "find zip", "quit"}},
        {"line ends and IAC in caller text",
         "d\r\ne",
         "p\xffq",
         "zip\r\nset search regex",
         {"set match_domain de", "set match_path p\xff\xffq", "set search sub", "set sortby none",
          "unset pager", "find zipset search regex", "quit"}},
    };
    int session = 0;
    Strings negotiation; // the telnet lines of the first row's log: the option negotiation only
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestDirectory directory(Ini(archie.address()));
        CallerScript script;
        script.HotKey('D').Line(row.domain).HotKey('P').Line(row.path);
        CallerScript search = SubSearch(row.findText);
        for (const ScriptStep& step : search.steps())
            script.steps().push_back(step);
        ZmodemCaller caller(std::move(script.No().HotKey('B')), directory.path());
        ASSERT_TRUE(RunNode(caller, {SessionPlan{}}));
        ++session;
        EXPECT_EQ(archie.Commands(session), row.expected) << caller.record().Text();
        Strings telnetLines;
        for (const std::string& line : archie.CommandLog(session)) {
            if (line.rfind("telnet ", 0) == 0)
                telnetLines.push_back(line);
        }
        if (session == 1)
            negotiation = telnetLines;
        EXPECT_EQ(telnetLines, negotiation) << "no telnet command beyond the negotiation";
    }
}

// The login prompt is answered only in a block that holds no "ast ", so that a "Last login" line
// is not taken for the prompt.
TEST_F(SearchSession, LoginAnsweredOnlyWithoutLastLoginInTheBlock) {
    struct Row {
        Strings options;
        bool logsIn;
    };
    const Row rows[] = {
        {{"--last-login", "after"}, true},
        {{"--last-login", "after", "--password-prompt"}, true}, // "Password: " gets an empty line
        {{"--last-login", "with-login"}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Joined(row.options));
        ArchieServer archie(row.options);
        TestDirectory directory(Ini(archie.address()));
        ASSERT_TRUE(SearchForZip(directory, row.logsIn, 700));
        EXPECT_EQ(archie.Commands(1), row.logsIn ? NormalCommands("zip") : Strings{});
        EXPECT_EQ(HasLine(archie.CommandLog(1), "login archie\\r\\n"), row.logsIn);
        if (HasLine(row.options, "--password-prompt")) {
            EXPECT_TRUE(HasLine(archie.CommandLog(1), "password \\r\\n"));
        }
    }
}

// The Archie prompt: the last "rchie" of a block, then a ">" before any line feed, with no blank
// from the start of its line to the ">"; a prompt split between two blocks is seen in the block
// that completes it. Where no prompt is seen the search waits until the caller presses Ctrl-C.
TEST_F(SearchSession, PromptDetection) {
    struct Row {
        const char* name;
        Strings options;
        bool promptSeen;
    };
    const Row rows[] = {
        {"prompt at the end of the block", {"--prompt", "archie> "}, true},
        {"\">\" and then a line feed", {"--prompt", "archie>\n"}, true},
        {"a line feed between \"rchie\" and \">\"", {"--prompt", "archie\n> "}, false},
        {"prompt split between two blocks", {"--fault-split-prompt=4"}, true},
        {"Darmstadt's prompt of 1994", {"--prompt", "th-archie> "}, true},
        {"FUNET's prompt of 1995, split after \"FUNET-\"",
         {"--prompt", "FUNET-archie> ", "--fault-split-prompt=6"},
         true},
        {"a blank between the line's start and \">\"", {"--prompt", "my archie> "}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ArchieServer archie(row.options);
        TestDirectory directory(Ini(archie.address()));
        std::optional<SessionRecord> ran = SearchForZip(directory, row.promptSeen, 800);
        ASSERT_TRUE(ran);
        const SessionRecord& record = *ran;
        EXPECT_EQ(archie.Commands(1), row.promptSeen ? NormalCommands("zip") : Strings{})
            << record.Text();
        EXPECT_EQ(record.Count(EventKind::YesNo), row.promptSeen ? 1u : 0u);
        EXPECT_EQ(record.Count(EventKind::Pause), row.promptSeen ? 0u : 1u);
    }
}

// Text that only looks like a prompt: the server echoes the door's commands, and its answer holds
// the domain and the names it lists. "ogin: " and "assword: " are questions only until the first
// Archie prompt, and "archie>" inside a line is no prompt: each search sends every command once,
// ends with its quit after the real last prompt and offers the whole answer.
TEST_F(SearchSession, TextThatLooksLikeAPromptIsNoPrompt) {
    std::string listing = (std::filesystem::temp_directory_path() /
                           ("trovanda-odd-names-" + std::to_string(getpid()) + ".lslR"))
                              .string();
    std::ofstream(listing, std::ios::binary)
        << "# Host: ftp.odd.example\n# Address: 192.0.2.9\n# Updated: 1995-01-01 00:00\n\n"
           "/pub/odd:\ntotal 1\n"
           "-rw-r--r--   1 ftp      ftp         1234 1994-05-01 10:00 x.archie>y\n";
    ArchieServer archie({"--index", listing});
    struct Row {
        const char* name;
        std::string domain, findText;
        std::string answerHolds; // a line of the answer, which must reach the results whole
    };
    const Row rows[] = {
        {"find text with \"ogin: \"", "", "qzqlogin: qzq", "# Search type: sub.\r\n"},
        {"find text with \"assword: \"", "", "qzqpassword: qzq", "# Search type: sub.\r\n"},
        {"domain de:archie>", "de:archie>", "zip", "# Search type: sub, Domain: de:archie>.\r\n"},
        {"listed file x.archie>y", "", "x.archie", "  x.archie>y\r\n"},
    };
    int session = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestDirectory directory(Ini(archie.address()));
        CallerScript script;
        if (!row.domain.empty())
            script.HotKey('D').Line(row.domain);
        CallerScript search = SubSearch(row.findText);
        for (const ScriptStep& step : search.Yes().HotKey('B').steps())
            script.steps().push_back(step);
        ScriptedCaller caller(std::move(script));
        ASSERT_TRUE(RunNode(caller, {SessionPlan{}}));
        const SessionRecord& record = caller.record();
        Strings expected = NormalCommands(row.findText);
        if (!row.domain.empty())
            expected.insert(expected.begin(), "set match_domain " + row.domain);
        EXPECT_EQ(archie.Commands(++session), expected) << record.Text();
        ASSERT_EQ(record.sentFiles().size(), 1u) << record.Text();
        const std::string& results = record.sentFiles()[0].content;
        EXPECT_TRUE(Contains(results, row.answerHolds)) << results;
        EXPECT_EQ(results.substr(results.size() - 10), "\r\narchie> ") << results;
    }
    std::filesystem::remove(listing);
}

// Ctrl-C while the answer arrives: no quit, the socket closed, the results file closed and
// deleted, an empty line, HostPause and no download question.
TEST_F(SearchSession, CtrlCDuringTheAnswer) {
    ArchieServer archie({"--fault-stall-prompt", "4000@5"});
    TestDirectory directory(Ini(archie.address()));
    HookedCaller caller(SubSearch("zip").Key('\x03').WhenScreenShows("# Search type").HotKey('B'),
                        directory.path());
    SOCKET socketAtPause = 0;
    DoorFile fileAtPause = 0;
    caller.onPause = [&](HookedCaller& c) {
        socketAtPause = c.slot()->socket;
        fileAtPause = c.slot()->resultsFile;
    };
    ASSERT_TRUE(RunNode(caller, {SessionPlan{}}));
    const SessionRecord& record = caller.record();
    EXPECT_EQ(archie.Commands(1),
              (Strings{"set search sub", "set sortby none", "unset pager", "find zip"}));
    EXPECT_EQ(socketAtPause, INVALID_SOCKET);
    EXPECT_EQ(fileAtPause, -1);
    EXPECT_EQ(record.Count(EventKind::Pause), 1u);
    // The line the server was writing is ended by one empty line before the pause.
    EXPECT_EQ(PrintsBetween(record, "read key -> \"\\x03\"", "pause"), (Strings{"", "\r"}))
        << record.Text();
    EXPECT_EQ(record.Count(EventKind::YesNo), 0u);
    EXPECT_EQ(record.Count(EventKind::SendFile), 0u);
    EXPECT_TRUE(directory.FilesStartingWith("TRV").empty());
    EXPECT_EQ(TextsStartingWith(record, EventKind::Log, "Error"), Strings{});
}

// Ctrl-C while the server's name is still being looked up: the look-up is cancelled, and an
// answer that comes anyway connects nothing.
TEST_F(SearchSession, CtrlCWhileLookingUp) {
    ArchieServer archie;
    TestDirectory directory(Ini("localhost:" + std::to_string(archie.port())));
    // The caller stays at the menu past the answer's time, and a key there makes the door dispatch
    // what has come meanwhile.
    ZmodemCaller caller(SubSearch("zip").Key('\x03').HotKey('M').AfterDelay(800).HotKey('B'),
                        directory.path());
    PlatformSetFaults(kFaultLookupSlow); // the answer comes half a second after the Ctrl-C
    ASSERT_TRUE(RunNode(caller, {SessionPlan{}}));
    const SessionRecord& record = caller.record();
    EXPECT_TRUE(HasLine(record.Texts(EventKind::Print), "looking up host name"));
    EXPECT_FALSE(HasLine(record.Texts(EventKind::Print), "connecting")) << record.Text();
    EXPECT_EQ(record.Count(EventKind::Pause), 1u);
    EXPECT_FALSE(archie.HasSession(1)) << record.Text();
}

// The node's searches number their files 1, 2, ...; searchCounter is one ahead after each.
TEST_F(SearchSession, SecondSearchNumbersItsFileTwo) {
    ArchieServer archie;
    TestDirectory directory(Ini(archie.address()));
    HookedCaller caller(SubSearch("zip").Yes().HotKey('N').Yes().HotKey('B'), directory.path());
    Strings counters;
    caller.onHotKey = [&](HookedCaller& c) {
        counters.push_back(std::to_string(c.slot()->settings.searchCounter));
    };
    ASSERT_TRUE(RunNode(caller, {SessionPlan{}}));
    const SessionRecord& record = caller.record();
    ASSERT_EQ(record.sentFiles().size(), 2u) << record.Text();
    EXPECT_EQ(record.sentFiles()[0].name, "TRV11.txt");
    EXPECT_EQ(record.sentFiles()[1].name, "TRV12.txt");
    EXPECT_TRUE(record.sentFiles()[1].existed);
    // Keys M, F, N (before any search), N (after the first), B (after the second).
    EXPECT_EQ(counters, (Strings{"1", "1", "1", "2", "3"}));
}

// Node 1's 12th search and node 11's 2nd both expand "TRV|NODE#|%d.txt" to TRV112.txt. Node 1
// opens it first; node 11, whose capture starts while node 1's file is open (the server stalls
// the prompt after each answer), takes its next counter value, TRV113.txt. Each caller downloads
// its own whole answer, and both files are gone afterwards.
TEST_F(SearchSession, TwoNodesWhoseResultsFileNamesMeetKeepTheirOwn) {
    ArchieServer archie({"--fault-stall-prompt", "1500@5"});
    TelnetProxy tap(TelnetProxy::Options{.banner = "", .prompt = "", .fixedTarget = archie.port()});
    TestDirectory directory(Ini("127.0.0.1:" + std::to_string(tap.port())));
    struct Node {
        int number;
        int counter;
        std::string findText;
        std::unique_ptr<HookedCaller> caller;
        NodeSession* slot = nullptr;
    } nodes[] = {{1, 12, "zip", nullptr}, {11, 2, "doc", nullptr}};
    Latch firstCapturing;
    for (Node& node : nodes) {
        std::string received = directory.path() + "/received" + std::to_string(node.number);
        mkdir(received.c_str(), 0700);
        node.caller = std::make_unique<HookedCaller>(SubSearch(node.findText).Yes().HotKey('B'),
                                                     received);
        // The node's slot is the one that is not the other node's.
        node.caller->onHotKey = [&nodes, &node](HookedCaller&) {
            if (node.slot != nullptr)
                return;
            for (int i = 0; i < kSessionSlots; ++i) {
                NodeSession* candidate = &DoorSessions()[i];
                if (candidate->hostWindow != nullptr && candidate != nodes[0].slot &&
                    candidate != nodes[1].slot)
                    node.slot = candidate;
            }
            node.slot->settings.searchCounter = static_cast<DoorInt>(node.counter);
        };
    }
    nodes[0].caller->onYield = [&](HookedCaller&) {
        if (nodes[0].slot != nullptr && nodes[0].slot->ownsResultsFile)
            firstCapturing.Open();
    };
    SessionRunner runner(Door());
    runner.Start(NodePlan{.nodeNumber = 1, .terminal = nodes[0].caller.get()});
    ASSERT_TRUE(firstCapturing.WaitFor(std::chrono::seconds(10)));
    runner.Start(NodePlan{.nodeNumber = 11, .terminal = nodes[1].caller.get()});
    ASSERT_TRUE(runner.WaitAll(std::chrono::seconds(40)));

    const char* names[] = {"TRV112.txt", "TRV113.txt"};
    for (int n = 0; n < 2; ++n) {
        const Node& node = nodes[n];
        const SessionRecord& record = node.caller->record();
        SCOPED_TRACE("node " + std::to_string(node.number));
        ASSERT_EQ(record.sentFiles().size(), 1u) << record.Text();
        EXPECT_EQ(record.sentFiles()[0].name, names[n]);
        EXPECT_TRUE(record.sentFiles()[0].existed);
        // The answer the server sent on this node's connection, from the prompt that ran find.
        std::string answer;
        for (size_t connection = 0; connection < 2; ++connection) {
            std::string text = TextAfterPrompt(TelnetText(tap.targetBytes(connection)), 4);
            if (text.rfind("find " + node.findText + "\r\n", 0) == 0)
                answer = text;
        }
        ASSERT_TRUE(Contains(answer, "# Search type: sub.")) << answer;
        // Compared whole; printed as its size and first line, as the answers are long.
        const std::string& content = record.sentFiles()[0].content;
        EXPECT_TRUE(content == answer)
            << content.size() << " bytes from \"" << content.substr(0, content.find('\r'))
            << "\", its answer " << answer.size() << " bytes";
        EXPECT_TRUE(node.caller->transferErrors().empty()) << node.caller->transferErrors()[0];
    }
    EXPECT_TRUE(directory.FilesStartingWith("TRV").empty());
}

// After the largest count the node's counter starts again at 1 (for trovan, whose counter is 16
// bits, after 32767 searches; for trovan32 after 2147483647): the results file of search 32767 is
// TRV132767.txt and the next one TRV11.txt, never a negative number such as TRV1-32768.txt.
TEST_F(SearchSession, CounterStartsAgainAtOneAfterItsLargestValue) {
    ArchieServer archie;
    TestDirectory directory(Ini(archie.address()));
    HookedCaller caller(SubSearch("zip").Yes().HotKey('N').Yes().HotKey('B'), directory.path());
    bool set = false;
    caller.onHotKey = [&](HookedCaller& c) {
        if (!set && c.slot() != nullptr) {
            c.slot()->settings.searchCounter = DOOR_INT_MAX;
            set = true;
        }
    };
    ASSERT_TRUE(RunNode(caller, {SessionPlan{}}));
    const SessionRecord& record = caller.record();
    ASSERT_EQ(record.sentFiles().size(), 2u) << record.Text();
    EXPECT_EQ(record.sentFiles()[0].name, "TRV1" + std::to_string(DOOR_INT_MAX) + ".txt");
    EXPECT_EQ(record.sentFiles()[1].name, "TRV11.txt");
}

// Through a proxy the door sends ProxyPrefix, a blank, server as it stands and CR LF, in answer
// to the proxy's prompt (or to its first block when ProxyPrompt is empty). The proxy's own blocks
// are neither shown, captured nor traced; every block after the proxy login is traced.
TEST_F(SearchSession, ProxyLoginAndTrace) {
    ArchieServer archie;
    struct Row {
        const char* name;
        std::string prompt, prefix, server, expectedLine;
    };
    const Row rows[] = {
        {"prompt and prefix", "proxy> ", "telnet", archie.address(),
         "telnet " + archie.address() + "\r\n"},
        {"empty prompt: the first block", "", "", archie.address(), archie.address() + "\r\n"},
        {"a line feed typed into the server", "proxy> ", "", archie.address() + "\n",
         archie.address() + "\r\n"},
    };
    int session = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TelnetProxy proxy(
            TelnetProxy::Options{.banner = "Trovanda test proxy ready\r\n", .prompt = row.prompt});
        std::string ini = Ini(archie.address(),
                              "ProxyAddress=127.0.0.1:" + std::to_string(proxy.port()) +
                                  "\r\nProxyPrompt=" + row.prompt +
                                  "\r\nProxyPrefix=" + row.prefix + "\r\nLogFile=trace.log\r\n");
        TestDirectory directory(ini);
        CallerScript script;
        if (row.server != archie.address())
            script.HotKey('S').Line(row.server); // typed: the file cannot hold a line end
        CallerScript search = SubSearch("zip");
        for (const ScriptStep& step : search.Yes().HotKey('B').steps())
            script.steps().push_back(step);
        ZmodemCaller caller(std::move(script), directory.path());
        ASSERT_TRUE(RunNode(caller, {SessionPlan{}}));
        const SessionRecord& record = caller.record();
        EXPECT_EQ(proxy.targetLines(), Strings{row.expectedLine});
        EXPECT_EQ(archie.Commands(++session), NormalCommands("zip")) << record.Text();

        std::string rest;
        Strings blocks = TraceBlocks(directory.Read("trace.log"), rest);
        EXPECT_EQ(rest, "");
        EXPECT_EQ(blocks, PrintsBetween(record, "log \"connected", "frame "));
        ASSERT_EQ(record.sentFiles().size(), 1u);
        for (const std::string& seen :
             {record.Screen(), Joined(blocks), record.sentFiles()[0].content}) {
            EXPECT_FALSE(Contains(seen, "test proxy"));
            EXPECT_FALSE(Contains(seen, "proxy> "));
        }
    }
}

// Every row of the search's failure table: what the caller sees and what the host log gets.
// The layer's fault switch fails the start of the look-up, the look-up and the socket; the
// others fail for real.
TEST_F(SearchSession, FailuresAreShownAndLogged) {
    ArchieServer archie;
    ArchieServer closing({"--fault-close-after", "200"});
    RefusingLoopbackPort refusing;
    std::string port = std::to_string(archie.port());
    struct Row {
        const char* name;
        int faults;
        std::string server;
        std::string shown; // the line the caller sees
        bool logged;       // the same line in the host log
    };
    const Row rows[] = {
        {"look-up cannot be started", kFaultLookupStart, "localhost:" + port,
         "Error NOBUFS while resolving address", true},
        {"look-up fails", kFaultLookupAnswer, "localhost:" + port,
         "Error HOST_NOT_FOUND while resolving address", true},
        {"socket cannot be created", kFaultSocket, archie.address(),
         "Error MFILE occurred while creating socket", true},
        {"connection fails", 0, refusing.address(),
         "Error CONNREFUSED occurred while connecting socket", true},
        {"server closes the connection", 0, closing.address(), "connection closed", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestDirectory directory(Ini(row.server));
        PlatformSetFaults(row.faults);
        ZmodemCaller caller(SubSearch("zip").HotKey('B'), directory.path());
        ASSERT_TRUE(RunNode(caller, {SessionPlan{}}));
        PlatformSetFaults(kFaultNone);
        const SessionRecord& record = caller.record();
        Strings searchScreen = PrintsBetween(record, "print \"<ctrl-c> = disconnect\"", "pause");
        EXPECT_TRUE(HasLine(searchScreen, row.shown)) << record.Text();
        Strings logLines = record.Texts(EventKind::Log);
        logLines.erase(std::remove_if(logLines.begin(), logLines.end(),
                                      [](const std::string& line) {
                                          return line.rfind("* Trovanda", 0) == 0 ||
                                                 line.rfind("connected to", 0) == 0;
                                      }),
                       logLines.end());
        EXPECT_EQ(logLines, row.logged ? Strings{row.shown} : Strings{});
        EXPECT_EQ(record.Count(EventKind::Pause), 1u);
        EXPECT_EQ(record.Count(EventKind::YesNo), 0u);
        EXPECT_TRUE(directory.FilesStartingWith("TRV").empty());
    }
    EXPECT_FALSE(HasLine(closing.Commands(1), "quit"));
}

// A receive error and a command that cannot be sent, made real on the node's own socket while
// the search waits for a stalled prompt: the door's socket is closed under it and an FD_READ
// posted, or its sending side is shut down.
TEST_F(SearchSession, ReceiveErrorAndFailedSend) {
    struct Row {
        const char* name;
        bool closeUnderIt; // else: shut the sending side down
        Strings shown;     // lines of the search screen
        Strings logged;
    };
    const Row rows[] = {
        {"receive error",
         true,
         {"Error NOTSOCK from the recv() function"},
         {"Error NOTSOCK from the recv() function"}},
        {"command cannot be sent", false, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ArchieServer archie({"--fault-stall-prompt", "1500@1"});
        TestDirectory directory(Ini(archie.address()));
        HookedCaller caller(SubSearch("zip").HotKey('B'), directory.path());
        bool done = false;
        caller.onYield = [&](HookedCaller& c) {
            NodeSession* slot = c.slot();
            if (done || !c.ScreenShows("has the value") || slot->socket == INVALID_SOCKET)
                return;
            done = true;
            if (row.closeUnderIt) {
                closesocket(slot->socket);
                PostMessage(slot->transferWindow, MSG_SOCKET_EVENT, (WPARAM)slot->socket,
                            WSAMAKESELECTREPLY(FD_READ, 0));
            } else {
                shutdown(slot->socket, SD_SEND);
            }
        };
        ASSERT_TRUE(RunNode(caller, {SessionPlan{}}));
        const SessionRecord& record = caller.record();
        ASSERT_TRUE(done);
        Strings screen = PrintsBetween(record, "print \"connecting\"", "pause");
        Strings errors;
        for (const std::string& line : screen) {
            if (line.rfind("Error", 0) == 0 || line == "connection closed")
                errors.push_back(line);
        }
        EXPECT_EQ(errors, row.shown) << record.Text();
        EXPECT_EQ(TextsStartingWith(record, EventKind::Log, "Error"), row.logged);
        EXPECT_EQ(archie.Commands(1), Strings{}) << "no command, and no quit";
        EXPECT_EQ(record.Count(EventKind::Pause), 1u);
        EXPECT_EQ(record.Count(EventKind::YesNo), 0u);
    }
}

// A results file that cannot be created is no download: the caller is told, the host log gets
// the line, the search still runs to its end, and the download question is not asked.
TEST_F(SearchSession, ResultsFileThatCannotBeCreated) {
    ArchieServer archie;
    TestDirectory directory(Ini(archie.address()));
    mkdir((directory.path() + "/TRV11.txt").c_str(), 0700); // a directory of the file's name
    ZmodemCaller caller(SubSearch("zip").HotKey('B'), directory.path());
    ASSERT_TRUE(RunNode(caller, {SessionPlan{}}));
    const SessionRecord& record = caller.record();
    EXPECT_TRUE(
        HasLine(record.Texts(EventKind::Print), "Could not create the results file TRV11.txt"));
    EXPECT_TRUE(
        HasLine(record.Texts(EventKind::Log), "Could not create the results file TRV11.txt"));
    EXPECT_EQ(archie.Commands(1), NormalCommands("zip"));
    EXPECT_EQ(record.Count(EventKind::YesNo), 0u);
    EXPECT_EQ(record.Count(EventKind::SendFile), 0u);
    EXPECT_EQ(record.Count(EventKind::Pause), 1u);
}

// What a results file that could not be written whole leaves: the caller is told, the host log
// gets the one line, the search still ends with its quit, and there is no download question and
// no download.
void ExpectWriteFailureTold(const SessionRecord& record, const ArchieServer& archie) {
    const std::string message = "Could not write the results file TRV11.txt";
    EXPECT_TRUE(HasLine(record.Texts(EventKind::Print), message)) << record.Text();
    EXPECT_EQ(TextsStartingWith(record, EventKind::Log, "Could not"), Strings{message});
    EXPECT_EQ(archie.Commands(1), NormalCommands("zip"));
    EXPECT_EQ(record.Count(EventKind::YesNo), 0u);
    EXPECT_EQ(record.Count(EventKind::SendFile), 0u);
}

// A results file that takes less than the whole answer is no download: the capture stops, the
// caller is told, the host log gets the line, the cut file is deleted, and the search still ends
// with its quit. Here every write fails: the results file's name leads to /dev/full.
TEST_F(SearchSession, ResultsFileOnAFullDevice) {
    ArchieServer archie;
    TestDirectory directory(Ini(archie.address()));
    ASSERT_EQ(symlink("/dev/full", (directory.path() + "/TRV11.txt").c_str()), 0);
    ZmodemCaller caller(SubSearch("zip").HotKey('B'), directory.path());
    ASSERT_TRUE(RunNode(caller, {SessionPlan{}}));
    const SessionRecord& record = caller.record();
    ExpectWriteFailureTold(record, archie);
    EXPECT_EQ(record.Count(EventKind::Pause), 1u);
    EXPECT_TRUE(directory.FilesStartingWith("TRV").empty());
}

// A small tmpfs as the folder of the results file, mounted while it lives.
class SmallFileSystem {
  public:
    SmallFileSystem(const std::string& path, size_t bytes) : path_(path) {
        mkdir(path.c_str(), 0700);
        std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        if (mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0)
            mounted_ = true;
        else
            error_ = std::strerror(errno);
    }
    ~SmallFileSystem() {
        if (mounted_)
            umount2(path_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }

  private:
    std::string path_;
    bool mounted_ = false;
    std::string error_;
};

// The same on a real file system that fills. The results file is written a whole buffer at a
// time and at the end of the capture: the plain answer (about 9 KB) on one page is cut by a short
// write, or meets a file system already full; an answer a long line makes 2 KB longer than a
// buffer and a page finds room for its whole buffers and none for the rest at the final write.
TEST_F(SearchSession, ResultsFileThatFillsTheFileSystem) {
    struct Row {
        const char* name;
        size_t fileSystem; // its size
        size_t filled;     // bytes written to it before the search
        size_t longLine;   // the answer's added line; 0 = none
    };
    constexpr size_t kPage = 4096;
    const size_t buffersAndPage = kResultsBufferSize + kPage;
    for (const Row& row :
         {Row{"fills during the answer", kPage, 0, 0},
          Row{"full before the answer", kPage, kPage, 0},
          Row{"fills at the final write", buffersAndPage, 0, buffersAndPage - 7000}}) {
        SCOPED_TRACE(row.name);
        Strings options;
        if (row.longLine > 0)
            options = {"--fault-long-line", std::to_string(row.longLine)};
        ArchieServer archie(options);
        TestDirectory directory(Ini(archie.address()));
        std::string small = directory.path() + "/small";
        SmallFileSystem fileSystem(small, row.fileSystem);
        if (!fileSystem.mounted())
            GTEST_SKIP() << "cannot mount a small tmpfs here (" << fileSystem.error()
                         << "); ResultsFileOnAFullDevice covers the failing write";
        std::ofstream(small + "/filler", std::ios::binary) << std::string(row.filled, 'f');
        std::filesystem::current_path(small); // the results file lands in the current folder
        ZmodemCaller caller(SubSearch("zip").HotKey('B'), directory.path());
        ASSERT_TRUE(RunNode(caller, {SessionPlan{}}));
        const SessionRecord& record = caller.record();
        ExpectWriteFailureTold(record, archie);
        EXPECT_FALSE(std::filesystem::exists(small + "/TRV11.txt"));
        std::filesystem::current_path(directory.path());
    }
}

// An answer of several results buffers, the last one part-filled, is in the file byte for byte as
// the caller saw it.
TEST_F(SearchSession, AnswerOfSeveralBuffersIsTheFileByteForByte) {
    ArchieServer archie({"--fault-long-line", std::to_string(2 * kResultsBufferSize + 1000)});
    TestDirectory directory(Ini(archie.address()));
    ZmodemCaller caller(SubSearch("zip").Yes().HotKey('B'), directory.path());
    ASSERT_TRUE(RunNode(caller, {SessionPlan{}}));
    const SessionRecord& record = caller.record();
    ASSERT_EQ(record.sentFiles().size(), 1u) << record.Text();
    std::string shown = Joined(PrintsBetween(record, "macros \"TRV|NODE#|1.txt\"", "frame "));
    EXPECT_GT(shown.size(), 2u * kResultsBufferSize);
    EXPECT_EQ(record.sentFiles()[0].content, shown);
}

// A caller whose carrier drops while the answer arrives: the search ends, the session ends and
// the connection is closed without a quit.
TEST_F(SearchSession, CarrierDropsMidSearch) {
    ArchieServer archie({"--fault-stall-prompt", "3000@5"});
    TestDirectory directory(Ini(archie.address()));
    ZmodemCaller caller(SubSearch("zip").Hangup().WhenScreenShows("# Search type"),
                        directory.path());
    ASSERT_TRUE(RunNode(caller, {SessionPlan{}}));
    const SessionRecord& record = caller.record();
    EXPECT_EQ(archie.Commands(1),
              (Strings{"set search sub", "set sortby none", "unset pager", "find zip"}));
    EXPECT_EQ(record.Count(EventKind::YesNo), 0u);
    EXPECT_EQ(record.Texts(EventKind::Log).back(), "* Trovanda - stop");
    EXPECT_TRUE(directory.FilesStartingWith("TRV").empty());
    for (const NodeSession* slot = DoorSessions(); slot != DoorSessions() + kSessionSlots; ++slot)
        EXPECT_EQ(slot->hostWindow, nullptr) << "the slot is free again";
}

// With a DialUp setting the caller sees the PleaseWait text and the host gets the command before
// the connection.
TEST_F(SearchSession, DialUpBeforeTheConnection) {
    ArchieServer archie;
    TestDirectory directory(
        Ini(archie.address(), "DialUp=ATDT 5551234\r\nPleaseWait=dialling\r\n"));
    ZmodemCaller caller(SubSearch("zip").No().HotKey('B'), directory.path());
    ASSERT_TRUE(RunNode(caller, {SessionPlan{}}));
    const SessionRecord& record = caller.record();
    EXPECT_EQ(record.Texts(EventKind::DialUp), Strings{"ATDT 5551234"});
    EXPECT_EQ(PrintsBetween(record, "print \"<ctrl-c> = disconnect\"", "dial up"),
              (Strings{"\r", "dialling", "\r"}));
    EXPECT_EQ(archie.Commands(1), NormalCommands("zip"));
}

// Notifications that reach the transfer window after their search has ended, and one FD_READ
// with nothing to read, change nothing: no error, no connection.
TEST_F(SearchSession, StaleNotificationsAreDropped) {
    ArchieServer archie({"--fault-stall-prompt", "800@1"});
    TestDirectory directory(Ini(archie.address()));
    HookedCaller caller(SubSearch("zip").No().HotKey('B'), directory.path());
    SOCKET searchSocket = INVALID_SOCKET;
    bool emptyReadPosted = false;
    bool stalePosted = false;
    caller.onYield = [&](HookedCaller& c) {
        NodeSession* slot = c.slot();
        if (!emptyReadPosted && slot->socket != INVALID_SOCKET && c.ScreenShows("has the value")) {
            // Nothing waits on the socket while the server stalls its prompt.
            searchSocket = slot->socket;
            PostMessage(slot->transferWindow, MSG_SOCKET_EVENT, (WPARAM)slot->socket,
                        WSAMAKESELECTREPLY(FD_READ, 0));
            emptyReadPosted = true;
        }
        if (!stalePosted && c.ScreenShows(kGetByZ)) {
            // The search has ended and closed its socket.
            PostMessage(slot->transferWindow, MSG_SOCKET_EVENT, (WPARAM)searchSocket,
                        WSAMAKESELECTREPLY(FD_READ, 0));
            PostMessage(slot->transferWindow, MSG_SOCKET_EVENT, (WPARAM)searchSocket,
                        WSAMAKESELECTREPLY(FD_CLOSE, 0));
            PostMessage(slot->transferWindow, MSG_LOOKUP_DONE, (WPARAM)77, 0);
            PostMessage(slot->transferWindow, MSG_CONNECT, 0, 0);
            stalePosted = true;
        }
    };
    ASSERT_TRUE(RunNode(caller, {SessionPlan{}}));
    const SessionRecord& record = caller.record();
    ASSERT_TRUE(emptyReadPosted && stalePosted);
    EXPECT_EQ(archie.Commands(1), NormalCommands("zip")) << record.Text();
    EXPECT_EQ(TextsStartingWith(record, EventKind::Log, "Error"), Strings{});
    EXPECT_EQ(TextsStartingWith(record, EventKind::Print, "connection closed"), Strings{});
    EXPECT_EQ(TextsStartingWith(record, EventKind::Print, "connecting"), Strings{"connecting"});
    EXPECT_FALSE(archie.HasSession(2));
}

// The same server's stdio mode behind Debian's inetutils-telnetd: the search negotiates with a
// real telnet daemon and runs to its end.
TEST_F(SearchSession, ThroughInetutilsTelnetd) {
    TelnetdArchie telnetd;
    if (!telnetd.available())
        GTEST_SKIP() << telnetd.reason();
    TestDirectory directory(Ini("127.0.0.1:" + std::to_string(telnetd.port())));
    ZmodemCaller caller(SubSearch("zip").Yes().HotKey('B'), directory.path(),
                        std::chrono::seconds(20));
    ASSERT_TRUE(RunNode(caller, {SessionPlan{}}));
    const SessionRecord& record = caller.record();
    Strings commands;
    for (const std::string& line : telnetd.CommandLog()) {
        if (line.rfind("command ", 0) == 0)
            commands.push_back(line.substr(8));
    }
    // The door closes right after its quit; the daemon may end the program before it reads it.
    if (!commands.empty() && commands.back() == "quit\\n")
        commands.pop_back();
    EXPECT_EQ(commands,
              (Strings{"set search sub\\n", "set sortby none\\n", "unset pager\\n", "find zip\\n"}))
        << record.Text();
    ASSERT_EQ(record.sentFiles().size(), 1u);
    EXPECT_TRUE(Contains(record.sentFiles()[0].content, "# Search type: sub."));
    EXPECT_TRUE(Contains(record.sentFiles()[0].content, "FILE"));
}

} // namespace
