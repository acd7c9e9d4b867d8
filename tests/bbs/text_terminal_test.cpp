// The host commands for a real terminal, on a telnet link over a loopback connection with the
// test caller at the other end: line editing, hot keys, Ctrl-C, yes/no, pause, files shown, the
// caller's loss, dial-up, and a caller who stops reading without holding up other nodes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "baton.h"
#include "host_log.h"
#include "support/loopback.h"
#include "telnet_link.h"
#include "telnet_test_client.h"
#include "text_terminal.h"

namespace trovanda::bbs {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::TelnetTestClient;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

class TextTerminalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/trovanda-terminal-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        std::string error;
        ASSERT_TRUE(log_.Open((folder_ / "host.log").string(), error)) << error;
        ASSERT_TRUE(listener_.ok());
        settings_.textDirectory = folder_.string();
        settings_.pageLines = 3;
        Connect(nullptr);
    }
    void TearDown() override {
        client_.Close(); // first, so that the link's orderly close finds the caller gone
        terminal_.reset();
        link_.reset();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    // A new connection with its link and terminal; the caller answers the opening.
    void Connect(host::Baton* baton) {
        client_.Close();
        terminal_.reset();
        link_.reset();
        client_ = test::TelnetTestClient();
        ASSERT_TRUE(client_.Connect(listener_.port()));
        int connection = listener_.Accept(5000);
        ASSERT_GE(connection, 0);
        link_ = std::make_unique<TelnetLink>(connection, baton, ZmodemSettings{});
        MakeTerminal();
        link_->Start();
        client_.WaitFor("\x01no such text", 200ms);
    }
    // A terminal with the current settings on the same link.
    void MakeTerminal() {
        terminal_ = std::make_unique<TextTerminal>(4, *link_, log_, nullptr, settings_);
    }
    // What the caller is shown from now on, after the terminal has done its part (and written
    // out what it held back, as the node does at the end of its turn).
    std::string ShownAfter(size_t mark) {
        terminal_->Flush();
        client_.WaitFor("\x01no such text", 150ms);
        return client_.ShownSince(mark);
    }

    fs::path folder_;
    HostLog log_;
    test::LoopbackListener listener_;
    host::Baton baton_; // outlives the link that may refer to it
    TelnetTestClient client_;
    TerminalSettings settings_;
    std::unique_ptr<TelnetLink> link_;
    std::unique_ptr<TextTerminal> terminal_;
};

TEST_F(TextTerminalTest, OpeningPutsTheClientInCharacterMode) {
    for (int i = 0; i < 100 && !link_->telnet().HostOption(1); ++i) {
        terminal_->KeyWaiting(); // takes in the answers
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(client_.negotiations(),
              (std::vector<std::string>{"WILL ECHO", "WILL SGA", "DO SGA", "DO 201"}));
    EXPECT_TRUE(link_->telnet().HostOption(1));   // ECHO agreed
    EXPECT_TRUE(link_->telnet().CallerOption(3)); // SGA agreed
}

TEST_F(TextTerminalTest, InputLineEchoesEditsAndStopsAtTheMaximumLength) {
    size_t mark = client_.mark();
    client_.Send("abc\x08"
                 "defgh\r");
    EXPECT_EQ(terminal_->InputLine(5), "abdef");
    EXPECT_EQ(ShownAfter(mark), "abc\b \bdef\a\a\r\n");
}

TEST_F(TextTerminalTest, InputLineTakesEveryLineEndOnce) {
    // CR NUL (as this caller sends), then CR LF and a bare LF from other clients.
    client_.Send("one\r");
    EXPECT_EQ(terminal_->InputLine(100), "one");
    client_.SendRaw("\x7f"
                    "two\r\nthree\n");
    EXPECT_EQ(terminal_->InputLine(100), "two");
    EXPECT_EQ(terminal_->InputLine(100), "three");
    EXPECT_FALSE(terminal_->KeyWaiting());
}

TEST_F(TextTerminalTest, HotKeysMatchLettersWithoutCaseAndAnswerTheListsOwnByte) {
    struct Case {
        const char* allowed;
        std::string typed;
        char expected;
    } cases[] = {
        {"SDPMOFNHB", "xs", 'S'}, // x is not in the list and is passed over
        {"SDPMOFNHB", "B", 'B'},
        {"SDPMBq", "Q", 'q'}, // the list's own case, since the menu compares exact bytes
        {"SDPM?B", "?", '?'},
        {"SDPMOFNHB", "\r1o", 'O'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.allowed) + " typed " + c.typed);
        client_.Send(c.typed);
        EXPECT_EQ(terminal_->GetHotKey(c.allowed), c.expected);
    }
}

TEST_F(TextTerminalTest, CtrlCArrivesAsThreeEitherWay) {
    EXPECT_FALSE(terminal_->KeyWaiting());
    client_.Send("\x03");
    for (int i = 0; i < 100 && !terminal_->KeyWaiting(); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(terminal_->ReadKey(), 3);
    client_.SendRaw(std::string("\xff\xf4", 2)); // IAC IP: a client's "send ip"
    EXPECT_EQ(terminal_->ReadKey(), 3);
    EXPECT_FALSE(terminal_->KeyWaiting());
}

TEST_F(TextTerminalTest, YesNoAnswers) {
    size_t mark = client_.mark();
    client_.Send("xy");
    EXPECT_TRUE(terminal_->AskYesNo());
    client_.Send("N");
    EXPECT_FALSE(terminal_->AskYesNo());
    client_.Send("\r");
    EXPECT_FALSE(terminal_->AskYesNo());
    EXPECT_EQ(ShownAfter(mark), "YesNoNo");
}

TEST_F(TextTerminalTest, PauseWaitsForAKeyAndTakesItsPromptAway) {
    size_t mark = client_.mark();
    client_.Send(" ");
    terminal_->Pause();
    std::string shown = ShownAfter(mark);
    EXPECT_EQ(shown.find("Press any key to continue"), 0u) << shown;
    // Written over with blanks on the same line (sent as CR NUL, which the client shows as CR).
    EXPECT_EQ(shown.substr(shown.size() - 2), " \r");
    EXPECT_EQ(shown.find('\n'), std::string::npos);
    EXPECT_FALSE(terminal_->KeyWaiting());
}

TEST_F(TextTerminalTest, PrintedLineEndsBecomeCrLfOnce) {
    size_t mark = client_.mark();
    terminal_->PrintText("Trovanda 1.5");
    terminal_->PrintText("\r");
    terminal_->PrintText("archie> find x\r");
    terminal_->PrintText("\nfound\r\n");
    EXPECT_EQ(ShownAfter(mark), "Trovanda 1.5\r\narchie> find x\r\nfound\r\n");
}

TEST_F(TextTerminalTest, ShowFileFindsTheNameInAnyCaseAndPages) {
    std::ofstream(folder_ / "trovans.txt") << "one\ntwo\nthree\nfour\nfive\n";
    size_t mark = client_.mark();
    client_.Send("x");
    terminal_->ShowFile("TROVANS.TXT");
    std::string shown = ShownAfter(mark);
    EXPECT_NE(shown.find("one\r\ntwo\r\nthree\r\n-- More (Q = stop) --"), std::string::npos)
        << shown;
    EXPECT_NE(shown.find("four\r\nfive\r\n"), std::string::npos) << shown;

    mark = client_.mark();
    client_.Send("q");
    terminal_->ShowFile("TROVANS.TXT");
    shown = ShownAfter(mark);
    EXPECT_NE(shown.find("three"), std::string::npos);
    EXPECT_EQ(shown.find("four"), std::string::npos) << "Q stops the file";
}

TEST_F(TextTerminalTest, ShowFileOfAMissingFileSaysSoAndStaysInTheTextFolder) {
    fs::create_directories(folder_ / "inner");
    std::ofstream(folder_ / "secret.txt") << "not for callers";
    settings_.textDirectory = (folder_ / "inner").string();
    MakeTerminal();
    for (const char* name : {"TROVANP.TXT", "../secret.txt", ""}) {
        SCOPED_TRACE(name);
        size_t mark = client_.mark();
        terminal_->ShowFile(name);
        std::string shown = ShownAfter(mark);
        EXPECT_NE(shown.find("is not available."), std::string::npos) << shown;
        EXPECT_EQ(shown.find("not for callers"), std::string::npos);
    }
}

TEST_F(TextTerminalTest, CallerGoneAnswersEveryWaitingCommand) {
    client_.Close();
    for (int i = 0; i < 100 && !terminal_->CarrierLost(); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(terminal_->CarrierLost());
    EXPECT_EQ(terminal_->GetHotKey("SDPMOFNHB"), 0); // a byte that is not in the list
    EXPECT_EQ(terminal_->InputLine(100), "");
    EXPECT_FALSE(terminal_->AskYesNo());
    terminal_->Pause();
    EXPECT_TRUE(terminal_->InputReady());
    terminal_->PrintText("nobody reads this\r"); // no crash, no wait
}

TEST_F(TextTerminalTest, DialUpRunsNothingUnlessConfigured) {
    fs::path marker = folder_ / "dialled";
    terminal_->DialUp("touch " + marker.string());
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_NE(ReadFile(folder_ / "host.log").find("no dial-up command is set"), std::string::npos);

    // A configured command gets the door's text as one argument, never through a shell.
    fs::path written = folder_ / "argument";
    settings_.dialUpCommand = {"/bin/sh", "-c", "printf '%s' \"$1\" > \"$0\"", written.string()};
    MakeTerminal();
    terminal_->DialUp("ppp0; touch " + marker.string());
    EXPECT_EQ(ReadFile(written), "ppp0; touch " + marker.string());
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(TextTerminalTest, ACallerWhoStopsReadingDoesNotHoldUpOtherNodes) {
    host::Baton& baton = baton_;
    Connect(&baton);
    const std::string flood(16 << 20, 'x'); // far more than the socket buffers hold
    std::atomic<bool> printed{false};
    std::thread node([&] {
        baton.Acquire();
        terminal_->PrintText(flood);
        printed = true;
        baton.Release();
    });
    std::atomic<bool> otherRan{false};
    std::thread other([&] {
        std::this_thread::sleep_for(100ms);
        baton.Acquire();
        otherRan = true;
        baton.Release();
    });
    for (int i = 0; i < 500 && !otherRan; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(otherRan) << "another node could not run while this caller was not reading";
    EXPECT_FALSE(printed);
    // The caller reads again: everything arrives.
    EXPECT_TRUE(client_.WaitFor(std::string(64, 'x'), 5s));
    for (int i = 0; i < 3000 && !printed; ++i)
        client_.WaitFor("\x01no such text", 2ms);
    EXPECT_TRUE(printed);
    node.join();
    other.join();
    auto shownX = [&] { return std::count(client_.screen().begin(), client_.screen().end(), 'x'); };
    for (int i = 0; i < 1000 && client_.screen().size() < flood.size(); ++i)
        client_.WaitFor("\x01no such text", 10ms);
    EXPECT_EQ(shownX(), static_cast<long>(flood.size()));
}

TEST(HostLog, EntriesCarryDateTimeNodeAndOneLineOfText) {
    std::tm when{};
    when.tm_year = 2024 - 1900;
    when.tm_mon = 11;
    when.tm_mday = 22;
    when.tm_hour = 16;
    when.tm_min = 7;
    when.tm_sec = 1;
    EXPECT_EQ(HostLog::FormatEntry(3, "* Trovanda - start", when),
              "2024-12-22 16:07:01 node 3: * Trovanda - start");
    EXPECT_EQ(HostLog::FormatEntry(0, "listening", when), "2024-12-22 16:07:01 host: listening");
    const struct {
        const char* text;
        const char* shown;
    } controls[] = {
        {"a\r\nb\x1b[2J\x7f", "a^M^Jb^[[2J^?"},
        // C1: 0x9b is an 8-bit terminal's control sequence introducer, 0x9d its OSC.
        {"\x9b"
         "2J\x9d"
         "0;title\x9c",
         "M-^[2JM-^]0;titleM-^\\"},
        {"\xc2\x9b"
         "2J",
         "\xc2M-^[2J"},                                   // the same as UTF-8: U+009B
        {"caf\xc3\xa9 \xa0\xff", "caf\xc3\xa9 \xa0\xff"}, // other high bytes as they are
    };
    for (const auto& c : controls)
        EXPECT_EQ(HostLog::FormatEntry(1, c.text, when),
                  std::string("2024-12-22 16:07:01 node 1: ") + c.shown);
}

} // namespace
} // namespace trovanda::bbs
