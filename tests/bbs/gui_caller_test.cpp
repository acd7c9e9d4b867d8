// trovanda-bbs serving graphical terminals, with the door and the local Archie server: a GUI
// search through the board, seven GUI callers at once, a caller who goes during a search, text
// and GUI callers together, bad input from a terminal, terminals that say nothing or withdraw
// the GUI option, and terminals that do not read.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <thread>

#include "board_test.h"
#include "gui_test_terminal.h"
#include "narrow_connection.h"
#include "telnet_test_client.h"

namespace trovanda::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int32_t kClosingFrame = 1200241;
constexpr char kOpenFrame[] = "1200241;";
constexpr char kEndFrame[] = "1200243;";
constexpr char kDownloadQuestion[] = "Download Results (ZModem)? (Y/N)";

std::string Joined(const std::vector<std::string>& pieces) {
    std::string all;
    for (const std::string& piece : pieces)
        all += piece;
    return all;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

bool AnyResultsFile(const fs::path& folder) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().filename().string().rfind("TRV", 0) == 0)
            return true;
    }
    return false;
}

class GuiCallerTest : public BoardTest {
  protected:
    void SetUp() override {
        BoardTest::SetUp();
        if (!IsSkipped() && !HasFatalFailure())
            WriteSixHosts();
    }
    void Start(const std::vector<std::string>& archieFaults = {},
               const std::vector<std::string>& boardOptions = {}) {
        StartArchie(archieFaults);
        StartBbs(boardOptions);
    }
    // A terminal whose session is open (the door's session-open frame has come).
    std::unique_ptr<GuiTestTerminal> OpenTerminal() {
        auto terminal = std::make_unique<GuiTestTerminal>();
        EXPECT_TRUE(terminal->Connect(bbs_.port()));
        EXPECT_TRUE(terminal->WaitForFrame(kOpenFrame, 10s)) << bbs_.log();
        return terminal;
    }
    // Searches substring for findText and checks the answer names that file and no other's.
    void SearchTreasure(GuiTestTerminal& terminal, int k) {
        size_t from = terminal.frames().size();
        terminal.SendSearch(archie_.address(), "", "", "SE_SUB", "treasure-" + std::to_string(k));
        ASSERT_TRUE(terminal.WaitForFrame(kEndFrame, 30s, from)) << bbs_.log();
        std::vector<std::string> later(terminal.frames().begin() + static_cast<long>(from),
                                       terminal.frames().end());
        EXPECT_EQ(later.back(), "1200243; ");
        std::string answer;
        for (const std::string& frame : later) {
            if (frame.rfind("1200242;", 0) == 0)
                answer += frame.substr(8);
        }
        EXPECT_NE(answer.find("treasure-" + std::to_string(k) + ".tar.gz"), std::string::npos)
            << answer;
        EXPECT_EQ(Count(answer, ".tar.gz"), 1u) << answer;
    }
    // Polls the board's log until it holds count lines with text; false after 10 s.
    bool WaitForLog(const std::string& text, size_t count = 1) {
        for (int i = 0; i < 500; ++i) {
            if (Count(bbs_.log(), text) >= count)
                return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
};

// The whole session: the open frame, a search whose progress, answer and end come back as
// frames of at most 246 bytes of text, and the client's closing frame ending it with an end
// message that names no fault. The terminal never sees the text door.
TEST_F(GuiCallerTest, SearchThroughTheBoard) {
    Start();
    auto terminal = OpenTerminal();
    EXPECT_EQ(terminal->frames().front(), "1200241;Trovanda 1.5");
    SearchTreasure(*terminal, 3);
    std::vector<std::string> progress = terminal->FrameTexts(1200244);
    EXPECT_EQ(progress, (std::vector<std::string>{"connecting", "logging in"}));
    std::string answer = Joined(terminal->FrameTexts(1200242));
    EXPECT_NE(answer.find("Host ftp3.trovanda.example"), std::string::npos) << answer;
    for (const std::string& piece : terminal->FrameTexts(1200242))
        EXPECT_LE(piece.size(), 246u);
    EXPECT_FALSE(AnyResultsFile(bbs_.workFolder()));

    terminal->SendFrame(kClosingFrame, " ");
    ASSERT_TRUE(terminal->WaitForEnd(10s)) << bbs_.log();
    EXPECT_EQ(*terminal->endReason(), "");
    EXPECT_TRUE(terminal->WaitForClose(10s));
    EXPECT_EQ(terminal->text(), "");
    EXPECT_EQ(terminal->protocolError(), "");
    ASSERT_TRUE(WaitForLog("* Trovanda - stop"));
    std::string log = bbs_.log();
    EXPECT_NE(log.find("graphical terminal connected from 127.0.0.1"), std::string::npos) << log;
    EXPECT_NE(log.find("activity: Internet: Archie"), std::string::npos) << log;
    EXPECT_EQ(log.find("no meaning in GUI mode"), std::string::npos) << log;
}

// Six GUI sessions hold the door's table: the seventh terminal gets the end at once, with the
// door's reason, and no frame; the six are served.
TEST_F(GuiCallerTest, SevenGuiCallersTheSeventhGetsTheFullTableEnd) {
    Start();
    std::vector<std::unique_ptr<GuiTestTerminal>> six;
    for (int k = 1; k <= 6; ++k)
        six.push_back(OpenTerminal());
    GuiTestTerminal seventh;
    ASSERT_TRUE(seventh.Connect(bbs_.port()));
    ASSERT_TRUE(seventh.WaitForEnd(10s)) << bbs_.log();
    EXPECT_EQ(*seventh.endReason(), "The door could not open a session: Too many Trovanda users "
                                    "online. Please try again later.");
    EXPECT_TRUE(seventh.frames().empty());
    EXPECT_TRUE(seventh.WaitForClose(10s));

    for (int k = 1; k <= 6; ++k) {
        SCOPED_TRACE("terminal " + std::to_string(k));
        SearchTreasure(*six[k - 1], k);
    }
    for (auto& terminal : six) {
        terminal->SendFrame(kClosingFrame, " ");
        EXPECT_TRUE(terminal->WaitForEnd(10s));
        EXPECT_EQ(terminal->endReason().value_or("?"), "");
    }
    EXPECT_TRUE(WaitForLog("* Trovanda - stop", 7)) << bbs_.log();
}

// A terminal that goes in the middle of a search: the door's search ends with the session, its
// socket and the terminal's are closed, and the slot is free for the next caller.
TEST_F(GuiCallerTest, CallerWhoGoesDuringASearchLeavesNothingBehind) {
    // The server stalls before the prompt that ends the find answer (the fifth after login).
    Start({"--fault-stall-prompt", "20000@5"});
    std::vector<std::unique_ptr<GuiTestTerminal>> others;
    for (int k = 1; k <= 5; ++k)
        others.push_back(OpenTerminal());
    auto leaving = OpenTerminal();
    int socketsBefore = bbs_.OpenSockets();
    leaving->SendSearch(archie_.address(), "", "", "SE_SUB", "common");
    for (int i = 0;
         i < 500 && Joined(leaving->FrameTexts(1200242)).find("common.txt") == std::string::npos;
         ++i)
        leaving->WaitForFrame("1200242;", 20ms, leaving->frames().size());
    ASSERT_NE(Joined(leaving->FrameTexts(1200242)).find("common.txt"), std::string::npos);
    EXPECT_EQ(bbs_.OpenSockets(), socketsBefore + 1) << "the door's connection to Archie";

    leaving->Close();
    for (int i = 0; i < 250 && bbs_.OpenSockets() != socketsBefore - 1; ++i)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(bbs_.OpenSockets(), socketsBefore - 1);
    EXPECT_TRUE(WaitForLog("* Trovanda - stop")) << bbs_.log();
    EXPECT_FALSE(AnyResultsFile(bbs_.workFolder()));

    auto next = OpenTerminal();
    EXPECT_FALSE(next->endReason().has_value());
    SearchTreasure(*next, 2);
    for (auto& terminal : others)
        EXPECT_FALSE(terminal->closed());
}

// Text callers and graphical terminals on the same port at once, each searching for its own
// file: the text callers get the menu and the download question, the terminals frames.
TEST_F(GuiCallerTest, TextAndGuiCallersAtOnce) {
    Start();
    std::vector<std::unique_ptr<TelnetTestClient>> text;
    std::vector<std::unique_ptr<GuiTestTerminal>> gui;
    for (int k = 1; k <= 3; ++k) {
        text.push_back(std::make_unique<TelnetTestClient>());
        ASSERT_TRUE(text.back()->Connect(bbs_.port()));
        gui.push_back(OpenTerminal());
    }
    std::vector<size_t> marks;
    for (int k = 1; k <= 3; ++k) {
        TelnetTestClient& caller = *text[k - 1];
        ASSERT_TRUE(caller.WaitFor(kMenuEnd, 10s)) << caller.screen();
        EXPECT_EQ(caller.screen().find("\xff"), std::string::npos);
        caller.Send("m");
        ASSERT_TRUE(caller.WaitFor("substring", 10s));
        size_t mark = caller.mark();
        caller.Send("ftreasure-" + std::to_string(k + 3) + "\r");
        ASSERT_TRUE(caller.WaitForAfter(mark, kMenuEnd, 10s));
        marks.push_back(caller.mark());
        caller.Send("n");
    }
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE("terminal " + std::to_string(k));
        SearchTreasure(*gui[k - 1], k);
    }
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE("text caller " + std::to_string(k));
        TelnetTestClient& caller = *text[k - 1];
        ASSERT_TRUE(caller.WaitForAfter(marks[k - 1], kDownloadQuestion, 30s))
            << caller.ShownSince(marks[k - 1]);
        EXPECT_NE(caller.ShownSince(marks[k - 1]).find("treasure-" + std::to_string(k + 3)),
                  std::string::npos);
        caller.Send("nb");
        EXPECT_TRUE(caller.WaitForClose(10s));
    }
}

// Bad input from a terminal ends that caller alone: a log line, the end message with the
// reason, the door's slot freed (its stop line); a terminal that vanishes ends the same way.
TEST_F(GuiCallerTest, BadInputEndsThatCallerAlone) {
    Start();
    auto bystander = OpenTerminal();
    struct Row {
        const char* name;
        std::string bytes;
        std::string reason; // empty: the terminal vanishes
    };
    const Row rows[] = {
        {"a frame text of 256 bytes", EncodeGuiFrame(1200242, std::string(256, 'x')),
         "GUI message longer than 264 bytes"},
        {"a malformed frame", EncodeGuiFrame("12x;y"),
         "frame without a seven-digit code and \";\""},
        {"a code below the range", EncodeGuiFrame(1200240, "x"),
         "frame code 1200240 outside the door's range 1200241..1200246"},
        {"a code above the range", EncodeGuiFrame(1200247, "x"),
         "frame code 1200247 outside the door's range 1200241..1200246"},
        {"plain text", "hello\r\n", "plain text where only GUI messages may come"},
        {"an end message", EncodeGuiEnd("bye"), "a terminal sent an end message"},
        {"the terminal vanishes", "", ""},
    };
    size_t stops = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto terminal = OpenTerminal();
        if (row.reason.empty()) {
            terminal->Close();
        } else {
            terminal->SendRaw(row.bytes);
            ASSERT_TRUE(terminal->WaitForEnd(10s)) << bbs_.log();
            EXPECT_EQ(*terminal->endReason(), "The board ended the session: " + row.reason + ".");
            EXPECT_TRUE(terminal->WaitForClose(10s));
            EXPECT_NE(bbs_.log().find("GUI caller ended: " + row.reason), std::string::npos)
                << bbs_.log();
        }
        EXPECT_TRUE(WaitForLog("* Trovanda - stop", ++stops)) << bbs_.log();
    }
    EXPECT_FALSE(bystander->closed());
    SearchTreasure(*bystander, 1);
}

// Terminals that hold the door's six slots without a word, or that turn the GUI option off in
// the middle of the session, lose them: each session ends (with the reason in its end message
// while the option is on), a log line, the door's slot freed for a text caller. Terminals that
// send a frame now and then keep theirs.
TEST_F(GuiCallerTest, SilentOrWithdrawnTerminalsLetTheirSlotsGo) {
    Start({}, {"--idle-limit", "2"});
    struct Row {
        const char* name;
        std::string sends; // once, at the start
        bool keepsSending; // a frame every second
        bool ends;
        std::optional<std::string> endReason;
        const char* logged;
    };
    const Row rows[] = {
        {"six that send nothing", "", false, true, "The board ended the session: no frame for 2 s.",
         "GUI caller ended: no frame for 2 s"},
        {"six that turn the GUI option off", "\xff\xfc\xc9", false, true, std::nullopt,
         "GUI caller ended: the terminal turned the GUI option off"},
        {"six that send a frame every second", "", true, false, std::nullopt, ""},
    };
    size_t stops = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::unique_ptr<GuiTestTerminal>> six;
        for (int k = 1; k <= 6; ++k) {
            six.push_back(OpenTerminal());
            six.back()->SendRaw(row.sends);
        }
        // Twice the limit: every terminal's session has ended, or none has.
        for (int second = 0; second < 4; ++second) {
            for (auto& terminal : six) {
                if (row.keepsSending)
                    terminal->SendFrame(1200242, archie_.address());
                terminal->WaitForClose(1000ms / 6);
            }
        }
        for (auto& terminal : six) {
            EXPECT_EQ(row.ends ? terminal->WaitForClose(3s) : terminal->closed(), row.ends);
            EXPECT_EQ(terminal->endReason(), row.endReason);
        }
        if (row.ends) {
            stops += 6;
            EXPECT_TRUE(WaitForLog(row.logged, 6)) << bbs_.log();
            EXPECT_TRUE(WaitForLog("* Trovanda - stop", stops)) << bbs_.log();
            auto caller = CallerAtMenu(); // the door takes a session again
            caller->Send("b");
            EXPECT_TRUE(caller->WaitForClose(10s));
            ++stops;
        } else {
            for (auto& terminal : six)
                terminal->SendFrame(kClosingFrame, " ");
            for (auto& terminal : six)
                EXPECT_EQ(terminal->WaitForEnd(10s) ? *terminal->endReason() : "?", "");
        }
    }
}

// A terminal that does not read what the board sends (here the answers to a flood of telnet
// requests) loses its node once it has taken less than 4 KB for the stall limit, counted from
// when it stopped taking them however often it takes a few bytes; the reason is logged. One
// that pauses for less than the limit, then reads, is served to the end.
TEST_F(GuiCallerTest, ATerminalThatDoesNotReadLosesItsNode) {
    Start({}, {"--stall-limit", "2"});
    constexpr char kStopped[] =
        "caller disconnected: it stopped reading: less than 4096 bytes taken in 2 s";
    struct Row {
        const char* name;
        size_t bytesPerRead; // 0: none
        std::chrono::milliseconds readEvery;
        bool letGo;
    };
    const Row rows[] = {
        {"one that never reads", 0, 250ms, true},
        {"one that takes 64 bytes every quarter second", 64, 250ms, true},
        {"one that takes all it has every second", SIZE_MAX, 1000ms, false},
    };
    // More than the system holds for one connection (on loopback a megabyte or two).
    constexpr size_t kFlood = 6 << 20;
    std::string block;
    while (block.size() < 48 * 1024)
        block += kRefusedRequest;
    size_t stopped = 0;
    int connected = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NarrowConnection terminal;
        ASSERT_TRUE(terminal.Connect(bbs_.port(), row.letGo)); // a reader has room to read into
        terminal.SendSome(OpeningAnswers(true));
        ASSERT_TRUE(WaitForLog("graphical terminal connected", ++connected)) << bbs_.log();
        const auto start = std::chrono::steady_clock::now();
        auto nextRead = start + row.readEvery;
        auto nextLook = start;
        size_t sent = 0;
        bool letGo = false;
        while (std::chrono::steady_clock::now() < start + 12s) {
            const auto now = std::chrono::steady_clock::now();
            if (sent < kFlood && !terminal.closed()) {
                const size_t at = sent % block.size(); // the last send may have cut a request
                sent += terminal.SendSome(
                    std::string_view(block).substr(at, std::min(block.size() - at, kFlood - sent)));
            }
            if (row.bytesPerRead > 0 && now >= nextRead) {
                terminal.Read(row.bytesPerRead);
                nextRead += row.readEvery;
            }
            if (now >= nextLook) {
                letGo = Count(bbs_.log(), kStopped) > stopped;
                nextLook = now + 100ms;
            }
            if (letGo || (sent == kFlood && terminal.received().size() >= kFlood))
                break;
            std::this_thread::sleep_for(2ms);
        }
        EXPECT_EQ(letGo, row.letGo)
            << sent << " bytes sent, " << terminal.received().size() << " taken";
        if (letGo) {
            ++stopped;
            EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
            EXPECT_TRUE(WaitForLog("* Trovanda - stop", stopped));
        }
    }
    EXPECT_EQ(Count(bbs_.log(), kStopped), 2u) << bbs_.log();
    auto next = OpenTerminal(); // a node and a slot are free
    SearchTreasure(*next, 2);
}

} // namespace
} // namespace trovanda::test
