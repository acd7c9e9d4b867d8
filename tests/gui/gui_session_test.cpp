// GUI sessions of trovan32: the scripted host plays the client's frames, runs its own message
// loop between the door's exports and relays the door's frames; searches go to trovanda-archie.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <thread>

#include <trovanda_platform.h>

#include "support/search_peers.h"
#include "support/telnet_proxy.h"

using namespace trovanda::host;
using namespace trovanda::test;
using Strings = std::vector<std::string>;

namespace {

constexpr int32_t kTag = 4242;

SessionPlan Gui() {
    return SessionPlan{.kind = SessionKind::Gui, .sessionTag = kTag};
}

// A search request as the client sends it: server, the filters and method that are set, text.
struct Request {
    std::string server;
    std::string domain;
    std::string path;
    std::string method; // token; empty = exact, no frame; "A|B" = two method frames
    std::string findText;
};

// Appends the request's frames; the first waits for the end of the search before it, if any.
void AddRequest(CallerScript& script, const Request& request, bool afterSearchEnd) {
    script.Frame(kServerFrame, request.server);
    if (afterSearchEnd)
        script.WhenFrame("1200243;");
    if (!request.domain.empty())
        script.Frame(kDomainFrame, request.domain);
    if (!request.path.empty())
        script.Frame(kPathFrame, request.path);
    for (size_t at = 0; at < request.method.size();) {
        size_t bar = request.method.find('|', at);
        if (bar == std::string::npos)
            bar = request.method.size();
        script.Frame(kMethodFrame, request.method.substr(at, bar - at));
        at = bar + 1;
    }
    script.Frame(kFindFrame, request.findText);
}

Strings FramesWithCode(const SessionRecord& record, const std::string& code) {
    Strings texts;
    for (const std::string& frame : TextsStartingWith(record, EventKind::Frame, code + ";"))
        texts.push_back(frame.substr(code.size() + 1));
    return texts;
}

class GuiSession : public ::testing::Test {
  protected:
    void SetUp() override { PlatformSetFaults(kFaultNone); }
    void TearDown() override { PlatformSetFaults(kFaultNone); }
};

// The search request fills the form and starts the search; progress, the answer as result text
// frames of at most 246 bytes, and the end frame go back; the client's closing frame ends the
// session with the call's tag.
TEST_F(GuiSession, SearchRequestRunsASearch) {
    ArchieServer archie;
    TelnetProxy tap(TelnetProxy::Options{.banner = "", .prompt = "", .fixedTarget = archie.port()});
    std::string server = "127.0.0.1:" + std::to_string(tap.port());
    TestDirectory directory(Ini("unused.invalid", "LogFile=trace.log\r\nDialUp=ATDT 1\r\n"));
    CallerScript script;
    AddRequest(script, {server, "de:fi", "packages", "SE_SUB", "zip"}, false);
    script.Frame(kClosingFrame, " ").WhenFrame("1200243;");
    ScriptedCaller caller(std::move(script));
    ASSERT_TRUE(RunNode(caller, {Gui()}));
    const SessionRecord& record = caller.record();

    EXPECT_EQ(archie.Commands(1),
              (Strings{"set match_domain de:fi", "set match_path packages", "set search sub",
                       "set sortby none", "unset pager", "find zip", "quit"}))
        << record.Text();
    Strings frames = record.Texts(EventKind::Frame);
    ASSERT_GE(frames.size(), 6u) << record.Text();
    EXPECT_EQ(Strings(frames.begin(), frames.begin() + 4),
              (Strings{"1200241;Trovanda 1.5", "1200244;please wait", "1200244;connecting",
                       "1200244;logging in"}));
    EXPECT_EQ(frames.back(), "1200243; ");
    EXPECT_EQ(record.Texts(EventKind::DialUp), Strings{"ATDT 1"});
    EXPECT_EQ(record.Texts(EventKind::EndGui), Strings{std::to_string(kTag)});
    EXPECT_EQ(record.Texts(EventKind::Log),
              (Strings{"* Trovanda - start", "connected to " + server, "* Trovanda - stop"}));

    // The result text frames, joined, are what the server sent after the prompt that ran find.
    Strings results = FramesWithCode(record, "1200242");
    std::string sent = TextAfterPrompt(TelnetText(tap.targetBytes(0)), 6);
    ASSERT_TRUE(sent.find("# Search type: sub") != std::string::npos) << sent;
    EXPECT_EQ(Joined(results), sent);
    for (const std::string& piece : results)
        EXPECT_LE(piece.size(), 246u);

    // In GUI mode too every block is traced; the last ones are those sent as result text.
    std::string rest;
    Strings blocks = TraceBlocks(directory.Read("trace.log"), rest);
    EXPECT_EQ(rest, "");
    ASSERT_GE(blocks.size(), results.size());
    EXPECT_EQ(Strings(blocks.end() - results.size(), blocks.end()), results);

    std::ofstream(
        std::string(TROVANDA_BINARY_DIR "/tests/gui/") +
            (Door().sixteenBit() ? "gui_frame_record_trovan.txt" : "gui_frame_record.txt"),
        std::ios::binary)
        << record.Text();
}

// Every server frame resets the form: a filter that is not sent is empty and a method that is not
// sent is exact. Method tokens are compared without regard to case; an unknown one sets nothing.
// The client's texts cannot end a command line or carry telnet commands.
TEST_F(GuiSession, FormIsRebuiltByEveryRequest) {
    ArchieServer archie;
    struct Row {
        const char* name;
        Request request;
        Strings commands;
    };
    const Row rows[] = {
        {"domain and SE_SUB",
         {archie.address(), "de", "", "SE_SUB", "zip"},
         {"set match_domain de", "set search sub", "set sortby none", "unset pager", "find zip",
          "quit"}},
        {"no domain, no method: exact",
         {archie.address(), "", "", "", "FAQ"},
         {"set search exact", "set sortby none", "unset pager", "find FAQ", "quit"}},
        {"se_exact_regex in lower case",
         {archie.address(), "", "", "se_exact_regex", "FAQ"},
         {"set search exact_regex", "set sortby none", "unset pager", "find FAQ", "quit"}},
        {"SE_EXACT names no method",
         {archie.address(), "", "", "SE_EXACT", "FAQ"},
         {"set search exact", "set sortby none", "unset pager", "find FAQ", "quit"}},
        {"an unknown token leaves the method as it was",
         {archie.address(), "", "", "SE_REGEX|SE_EXACT", "FAQ"},
         {"set search regex", "set sortby none", "unset pager", "find FAQ", "quit"}},
        {"line ends and IAC in the client's texts",
         {archie.address(), "d\r\ne", "p\xffq", "SE_SUB", "zip\r\nquit"},
         {"set match_domain de", "set match_path p\xff\xffq", "set search sub", "set sortby none",
          "unset pager", "find zipquit", "quit"}},
    };
    TestDirectory directory(Ini("unused.invalid"));
    CallerScript script;
    bool first = true;
    for (const Row& row : rows) {
        AddRequest(script, row.request, !first);
        first = false;
    }
    script.Frame(kClosingFrame, " ").WhenFrame("1200243;");
    ScriptedCaller caller(std::move(script));
    ASSERT_TRUE(RunNode(caller, {Gui()}));
    int session = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(archie.Commands(++session), row.commands) << caller.record().Text();
    }
    EXPECT_EQ(FramesWithCode(caller.record(), "1200243"), Strings(std::size(rows), " "));
}

// A failed look-up: the progress frame "looking up host name", then the error as the end frame,
// and the same text in the host log.
TEST_F(GuiSession, FailedLookUp) {
    ArchieServer archie;
    struct Row {
        int faults;
        std::string error;
    };
    for (const Row& row : {Row{kFaultLookupAnswer, "Error HOST_NOT_FOUND while resolving address"},
                           Row{kFaultLookupStart, "Error NOBUFS while resolving address"}}) {
        SCOPED_TRACE(row.error);
        TestDirectory directory(Ini("unused.invalid"));
        CallerScript script;
        AddRequest(script, {"localhost:" + std::to_string(archie.port()), "", "", "", "zip"},
                   false);
        script.Frame(kClosingFrame, " ").WhenFrame("1200243;");
        ScriptedCaller caller(std::move(script));
        PlatformSetFaults(row.faults);
        ASSERT_TRUE(RunNode(caller, {Gui()}));
        PlatformSetFaults(kFaultNone);
        const SessionRecord& record = caller.record();
        EXPECT_EQ(record.Texts(EventKind::Frame),
                  (Strings{"1200241;Trovanda 1.5", "1200244;looking up host name",
                           "1200243;" + row.error}));
        EXPECT_EQ(TextsStartingWith(record, EventKind::Log, "Error"), Strings{row.error});
    }
    EXPECT_FALSE(archie.HasSession(1));
}

// A new search request while a search runs: the running connection is closed (or the running
// look-up cancelled) and the new search starts from its own beginning.
TEST_F(GuiSession, NewRequestReplacesTheRunningSearch) {
    ArchieServer stalled({"--fault-stall-prompt", "3000@1"});
    ArchieServer archie;
    TestDirectory directory(Ini("unused.invalid"));
    {
        SCOPED_TRACE("running connection");
        CallerScript script;
        AddRequest(script, {stalled.address(), "", "", "", "zip"}, false);
        script.Frame(kServerFrame, archie.address()).WhenFrame("1200244;logging in");
        script.Frame(kFindFrame, "zip");
        script.Frame(kClosingFrame, " ").WhenFrame("1200243;");
        ScriptedCaller caller(std::move(script));
        ASSERT_TRUE(RunNode(caller, {Gui()}));
        EXPECT_EQ(stalled.Commands(1), Strings{});
        EXPECT_EQ(archie.Commands(1), (Strings{"set search exact", "set sortby none", "unset pager",
                                               "find zip", "quit"}));
        EXPECT_EQ(FramesWithCode(caller.record(), "1200243"), Strings{" "});
    }
    {
        SCOPED_TRACE("running look-up");
        CallerScript script;
        AddRequest(script, {"localhost:" + std::to_string(stalled.port()), "", "", "", "zip"},
                   false);
        AddRequest(script, {archie.address(), "", "", "", "FAQ"}, false);
        script.Frame(kClosingFrame, " ").WhenFrame("1200243;");
        ScriptedCaller caller(std::move(script));
        ASSERT_TRUE(RunNode(caller, {Gui()}));
        // The first search's look-up was cancelled, or its connection closed by the second
        // request: either way the stalled server got no command and the second search ran whole.
        EXPECT_EQ(stalled.Commands(2), Strings{});
        EXPECT_EQ(archie.Commands(2), (Strings{"set search exact", "set sortby none", "unset pager",
                                               "find FAQ", "quit"}));
        EXPECT_FALSE(archie.HasSession(3));
        EXPECT_EQ(FramesWithCode(caller.record(), "1200243"), Strings{" "});
    }
}

// Codes one below and one above the range change nothing: no field, no frame, no log line.
// Texts longer than their field are cut to its width.
TEST_F(GuiSession, FramesOutsideTheRangeAndLongTexts) {
    TestDirectory directory(Ini("127.0.0.1:1"));
    CallerScript script;
    script.Frame(1200240, "below").Frame(1200247, "above");
    script.Frame(kServerFrame, std::string(300, 's'));
    script.Frame(kDomainFrame, std::string(150, 'd'));
    script.Frame(kPathFrame, std::string(150, 'p'));
    script.Frame(kClosingFrame, " ");
    HookedCaller caller(std::move(script), directory.path());
    std::vector<SearchSettings> forms;
    caller.onClientFrame = [&](HookedCaller& c) { forms.push_back(c.slot()->settings); };
    ASSERT_TRUE(RunNode(caller, {Gui()}));
    ASSERT_EQ(forms.size(), 6u);
    // Before 1200240, and before the server frame (after both codes out of range).
    EXPECT_EQ(std::memcmp(&forms[0], &forms[2], sizeof(SearchSettings)), 0);
    EXPECT_EQ(std::string(forms[2].server), "127.0.0.1:1");
    EXPECT_EQ(caller.record().Texts(EventKind::Frame), Strings{"1200241;Trovanda 1.5"});
    const SearchSettings& filled = forms[5]; // before the closing frame
    EXPECT_EQ(std::string(filled.server), std::string(199, 's'));
    EXPECT_EQ(std::string(filled.domain), std::string(100, 'd'));
    EXPECT_EQ(std::string(filled.path), std::string(100, 'p'));
    EXPECT_EQ(std::string(filled.findText), "");
    EXPECT_EQ(filled.searchCounter, 1);
    EXPECT_EQ(filled.method, 0);
}

// After a failed Windows Sockets start the client gets the error as result text, a line end as
// result text, then the session-open frame; the host log gets the error and the session is
// ended with the call's tag.
TEST_F(GuiSession, FailedWinsockStart) {
    TestDirectory directory(Ini("127.0.0.1:1"));
    ScriptedCaller caller;
    PlatformSetFaults(kFaultStartup);
    ASSERT_TRUE(RunNode(caller, {Gui()}));
    PlatformSetFaults(kFaultNone);
    const SessionRecord& record = caller.record();
    EXPECT_EQ(record.Texts(EventKind::Frame),
              (Strings{"1200242;Could not initialise Windows Socket DLL", "1200242;\r\n",
                       "1200241;Trovanda 1.5"}));
    EXPECT_EQ(record.Texts(EventKind::Log),
              (Strings{"* Trovanda - start", "Could not initialise Windows Socket DLL",
                       "* Trovanda - stop"}));
    EXPECT_EQ(record.Texts(EventKind::EndGui), Strings{std::to_string(kTag)});
}

// A host may start a text session for a node that still holds the slot of a GUI session it never
// ended. The GUI search there ended when the server closed the connection during the answer,
// which leaves GUI mode's capture mark 0 in resultsFile: the text session must not take that
// for a results file and close descriptor 0, and its own search must run whole.
TEST_F(GuiSession, TextSessionAfterAGuiSearchOnTheSameNode) {
    ArchieServer closing({"--fault-close-after", "200"});
    ArchieServer archie;
    TestDirectory directory(Ini(archie.address()));
    std::string received = directory.path() + "/received";
    mkdir(received.c_str(), 0700);
    // Descriptor 0 is a file of the test's own while the sessions run.
    int marker = open((directory.path() + "/descriptor0").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(marker, 0);
    int savedInput = dup(0);
    dup2(marker, 0);
    struct stat before {};
    fstat(0, &before);

    CallerScript script;
    AddRequest(script, {closing.address(), "", "", "SE_SUB", "zip"}, false);
    script.Frame(kClosingFrame, " ").WhenFrame("1200243;");
    script.HotKey('M').HotKey('F').Line("zip").HotKey('N').Yes().HotKey('B');
    HookedCaller caller(std::move(script), received);
    std::vector<DoorFile> resultsFileAtKeys;
    caller.onHotKey = [&](HookedCaller& c) { resultsFileAtKeys.push_back(c.slot()->resultsFile); };
    bool ran = RunNode(caller,
                       {SessionPlan{.kind = SessionKind::Gui, .sessionTag = kTag, .callEnd = false},
                        SessionPlan{}});
    struct stat after {};
    bool inputKept =
        fstat(0, &after) == 0 && after.st_dev == before.st_dev && after.st_ino == before.st_ino;
    dup2(savedInput, 0);
    close(savedInput);
    close(marker);

    ASSERT_TRUE(ran);
    const SessionRecord& record = caller.record();
    EXPECT_TRUE(inputKept) << "the door closed descriptor 0";
    ASSERT_FALSE(resultsFileAtKeys.empty()) << record.Text();
    EXPECT_EQ(resultsFileAtKeys[0], -1) << "the text session starts with no capture";
    EXPECT_EQ(closing.Commands(1),
              (Strings{"set search sub", "set sortby none", "unset pager", "find zip"}));
    EXPECT_EQ(archie.Commands(1),
              (Strings{"set search sub", "set sortby none", "unset pager", "find zip", "quit"}))
        << record.Text();
    ASSERT_EQ(record.sentFiles().size(), 1u) << record.Text();
    EXPECT_NE(record.sentFiles()[0].content.find("# Search type: sub."), std::string::npos);
    EXPECT_TRUE(caller.transferErrors().empty()) << caller.transferErrors()[0];
}

// A window of the test's own thread that receives what the door posts to it.
HWND TestWindow() {
    static const char* name = [] {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.lpszClassName = "TrovandaTestNode";
        RegisterClassA(&windowClass);
        return "TrovandaTestNode";
    }();
    return CreateWindowExA(0, name, "test node", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

// With six GUI sessions holding the table: a seventh node is turned away at POWERBBS_DLLGUI; a
// frame for a node without a slot takes none, and its closing frame still posts HostEndGui with
// that call's tag. After the sessions have ended a late frame takes no slot either.
TEST_F(GuiSession, FramesForANodeWithoutASlot) {
    TestDirectory directory(Ini("127.0.0.1:1"));
    Latch close;
    std::vector<std::unique_ptr<ScriptedCaller>> callers;
    {
        SessionRunner runner(Door());
        for (int node = 1; node <= 6; ++node) {
            callers.push_back(std::make_unique<ScriptedCaller>(
                std::move(CallerScript().Frame(kClosingFrame, " ").WhenOpen(close)),
                std::chrono::seconds(30)));
            runner.Start(NodePlan{
                .nodeNumber = node, .terminal = callers.back().get(), .sessions = {Gui()}});
        }
        // Wait (bounded) until the six hold their slots.
        bool full = false;
        for (int i = 0; i < 500 && !full; ++i) {
            runner.baton().Acquire();
            full = true;
            for (int slot = 0; slot < kSessionSlots; ++slot)
                full = full && DoorSessions()[slot].hostWindow != nullptr;
            runner.baton().Release();
            if (!full)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(full);

        ScriptedCaller seventh;
        runner.Start(
            NodePlan{.nodeNumber = 7,
                     .terminal = &seventh,
                     .sessions = {SessionPlan{.kind = SessionKind::Gui, .sessionTag = 77}}});
        ASSERT_TRUE(runner.Ended(7).WaitFor(std::chrono::seconds(20)));
        EXPECT_EQ(
            seventh.record().Texts(EventKind::Log),
            (Strings{"* Trovanda - start", "Too many Trovanda users online", "* Trovanda - stop"}));
        EXPECT_EQ(seventh.record().Texts(EventKind::EndGui), Strings{"77"});
        EXPECT_EQ(seventh.record().Count(EventKind::Frame), 0u);

        runner.baton().Acquire();
        HWND window = TestWindow();
        Door().Frame(window, kServerFrame, "taken?", 99);
        Door().Frame(window, kClosingFrame, " ", 99);
        EXPECT_EQ(DoorSessionOf(window), nullptr);
        MSG message{};
        ASSERT_TRUE(PeekMessageA(&message, window, WM_COMMAND, WM_COMMAND, PM_REMOVE));
        EXPECT_EQ(LOWORD(message.wParam), 10082);
        EXPECT_EQ(message.lParam, 99);
        runner.baton().Release();

        close.Open();
        ASSERT_TRUE(runner.WaitAll(std::chrono::seconds(30)));

        runner.baton().Acquire();
        Door().Frame(window, kServerFrame, "late", 99);
        for (int slot = 0; slot < kSessionSlots; ++slot)
            EXPECT_EQ(DoorSessions()[slot].hostWindow, nullptr) << "slot " << slot;
        DestroyWindow(window);
        runner.baton().Release();
    }
    for (const auto& caller : callers)
        EXPECT_EQ(caller->record().Texts(EventKind::EndGui), Strings{std::to_string(kTag)});
}

} // namespace

namespace {

// A caller whose host also sees a HostEndGui with a tag of another session posted to the node
// as soon as the session has opened.
class CallerWithAStrayEnd : public ScriptedCaller {
  public:
    using ScriptedCaller::ScriptedCaller;
    void SendFrame(std::string_view frame) override {
        if (!posted_ && frame.rfind("1200241;", 0) == 0) {
            posted_ = true;
            for (int slot = 0; slot < kSessionSlots; ++slot) {
                if (HWND window = DoorSessions()[slot].hostWindow)
                    PostMessageA(window, WM_COMMAND, 10082, kTag + 1);
            }
        }
        ScriptedCaller::SendFrame(frame);
    }

  private:
    bool posted_ = false;
};

// The door's own HostEndGui ends the session whatever the tag: trovan hands back the low 16 bits
// widened with their sign (0x5456FFFF comes back as -1), trovan32 the tag itself. The caller
// hangs up 3 s later, so a session that ignored its end would end on the carrier instead.
TEST_F(GuiSession, TheDoorsEndEndsTheSessionForEveryTag) {
    const int32_t tags[] = {kTag, 0x54560001, 0x54567FFF, 0x54568000, 0x5456FFFF, -1, 0x7FFF8001};
    for (int32_t tag : tags) {
        SCOPED_TRACE("tag " + std::to_string(tag));
        TestDirectory directory(Ini("unused.invalid"));
        CallerScript script;
        script.Frame(kClosingFrame, " ").WhenFrame("1200241;");
        script.Hangup().AfterDelay(3000);
        ScriptedCaller caller(std::move(script));
        ASSERT_TRUE(RunNode(caller, {SessionPlan{.kind = SessionKind::Gui, .sessionTag = tag}}));
        const SessionRecord& record = caller.record();
        EXPECT_EQ(record.Texts(EventKind::EndGui),
                  Strings{std::to_string(Door().TagHandedBack(tag))});
        EXPECT_TRUE(record.Texts(EventKind::CarrierLost).empty()) << record.Text();
    }
}

// HostEndGui with another session's tag does not end this one: the search still runs, and only
// the client's closing frame ends the session, with this session's tag.
TEST_F(GuiSession, EndWithAnotherTagIsIgnored) {
    ArchieServer archie;
    TestDirectory directory(Ini("unused.invalid"));
    CallerScript script;
    AddRequest(script, {archie.address(), "", "", "", "FAQ"}, false);
    script.Frame(kClosingFrame, " ").WhenFrame("1200243;");
    CallerWithAStrayEnd caller(std::move(script));
    ASSERT_TRUE(RunNode(caller, {Gui()}));
    const SessionRecord& record = caller.record();
    EXPECT_EQ(record.Texts(EventKind::EndGui),
              (Strings{std::to_string(kTag + 1), std::to_string(kTag)}));
    EXPECT_EQ(FramesWithCode(record, "1200243"), Strings{" "}) << record.Text();
    EXPECT_EQ(archie.Commands(1).back(), "quit");
}

} // namespace
