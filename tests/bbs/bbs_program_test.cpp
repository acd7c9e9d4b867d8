// trovanda-bbs as callers meet it, with real peers: Debian's telnet client in tmux, lrzsz's rz
// behind the test caller, the local Archie server, seven callers at once, a caller who hangs up
// in the middle of a search, and the local console in tmux.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>

#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "board_test.h"
#include "support/child_process.h"
#include "telnet_test_client.h"

namespace trovanda::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Sought both on the seventh caller's screen and in the board's log, where each occurrence is
// counted as one caller turned away.
constexpr char kTooMany[] = "Too many Trovanda users currently online, try again later";
constexpr char kDownloadQuestion[] = "Download Results (ZModem)? (Y/N)";

// Gives the files whose names start with TRV. An empty list can also mean that the folder does not
// exist or cannot be opened, so a check for "no files left" proves something only when the folder
// is known to be the right one.
std::vector<fs::path> ResultsFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    // With an error code given, opening a missing folder yields an empty range instead of
    // throwing.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        // rfind with position 0 can match only at the start of the name, so "TRV1" passes and
        // "OLDTRV1" does not.
        if (entry.path().filename().string().rfind("TRV", 0) == 0)
            files.push_back(entry.path());
    }
    return files;
}

// Adds only the form filling to the fixture. The tests start the servers themselves, because some
// need special arguments and the console tests never start bbs_.
class BbsProgramTest : public BoardTest {
  protected:
    // Sets the method to substring and the find text, and waits for the menu to show it.
    static void FillForm(TelnetTestClient& caller, const std::string& findText) {
        // The mark is taken before the key is sent, so that only what the board shows in reply can
        // satisfy the wait, not text left from an earlier menu.
        size_t mark = caller.mark();
        caller.Send("m");
        EXPECT_TRUE(caller.WaitForAfter(mark, "substring", 10s));
        mark = caller.mark();
        // One send carries the key that picks the field, the text and the Enter that ends the
        // entry.
        caller.Send("f" + findText + "\r");
        EXPECT_TRUE(caller.WaitForAfter(mark, "[F]ind what             : " + findText, 10s))
            << caller.ShownSince(mark);
        // Waiting for the menu's end as well means the redraw is finished, so a mark taken after
        // this call does not have the rest of this menu behind it.
        EXPECT_TRUE(caller.WaitForAfter(mark, kMenuEnd, 10s));
    }
};

TEST_F(BbsProgramTest, TelnetClientInTmuxEditsTheFormAndSearches) {
    std::string missing = MissingForTmux({"telnet"});
    if (!missing.empty())
        GTEST_SKIP() << "needs tmux and Debian's telnet (apt-get install tmux telnet); missing: "
                     << missing;
    // The order matters: the listings must be in the folder before the Archie server is started on
    // it, and the board's settings take the server's address, whose port is known only once that
    // server runs.
    WriteSixHosts();
    StartArchie();
    StartBbs();
    TmuxSession tmux;
    tmux.Run("telnet 127.0.0.1 " + std::to_string(bbs_.port()));
    ASSERT_TRUE(tmux.WaitForScreen(kMenuEnd, 15s)) << tmux.Capture();
    EXPECT_NE(tmux.Capture().find("Archie [S]erver         : " + archie_.address()),
              std::string::npos)
        << tmux.Capture();

    tmux.Type("m");
    ASSERT_TRUE(tmux.WaitForScreen("[M]ethod                : substring", 10s)) << tmux.Capture();
    tmux.Type("d");
    // Misspelt on purpose to exercise line editing: two backspaces turn "exampel" into "examp",
    // and "l" and "e" then make "example", the last part of every made-up host's name.
    tmux.Type("exampel");
    tmux.SendKeys({"BSpace", "BSpace", "l", "e", "Enter"});
    ASSERT_TRUE(tmux.WaitForScreen("Search only [D]omain(s) : example", 10s)) << tmux.Capture();
    tmux.Type("f");
    tmux.Type("treasure-4");
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitForScreen("[F]ind what             : treasure-4", 10s)) << tmux.Capture();

    // A help file, and back.
    tmux.Type("h");
    ASSERT_TRUE(tmux.WaitForScreen("*** Show Help on: ***", 10s)) << tmux.Capture();
    tmux.Type("d");
    ASSERT_TRUE(tmux.WaitForScreen("Help on: Search only [D]omain(s)", 10s)) << tmux.Capture();
    ASSERT_TRUE(tmux.WaitForScreen("Press any key to continue", 10s)) << tmux.Capture();
    tmux.Type(" ");
    // The find text must still be in the form after the detour through the help.
    ASSERT_TRUE(tmux.WaitForScreen("[F]ind what             : treasure-4", 10s)) << tmux.Capture();

    tmux.Type("n");
    ASSERT_TRUE(tmux.WaitForScreen(kDownloadQuestion, 20s)) << tmux.Capture();
    // One capture serves all the checks below, so they judge the same screen.
    std::string answer = tmux.Capture();
    EXPECT_NE(answer.find("Host ftp4.trovanda.example"), std::string::npos) << answer;
    EXPECT_NE(answer.find("treasure-4.tar.gz"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("treasure-3"), std::string::npos) << answer;
    // Nothing double-spaced: the Location line follows its blank line directly.
    EXPECT_NE(answer.find("\n\n    Location: /pub/ftp4-files\n      FILE"), std::string::npos)
        << answer;

    // Declines the download, which leads back to the menu; the "b" after it leaves the board.
    tmux.Type("n");
    ASSERT_TRUE(tmux.WaitForScreen(kMenuEnd, 10s)) << tmux.Capture();
    tmux.Type("b");
    ASSERT_TRUE(tmux.WaitForScreen("Connection closed by foreign host.", 10s)) << tmux.Capture();
    EXPECT_NE(bbs_.log().find("connected to " + archie_.address()), std::string::npos);
    // A declined download must leave no results file in the work folder either.
    EXPECT_TRUE(ResultsFiles(bbs_.workFolder()).empty());
}

// Debian's telnet client has no ZModem. Answering Y keeps the question on its line, puts a line
// saying what comes and that the terminal must receive it below, and after the 10 s the
// receiver has to answer, cancels the transfer and says plainly why; the log says it too, and
// the menu comes back.
TEST_F(BbsProgramTest, TelnetClientWithoutZmodemIsToldThatNoReceiverAnswered) {
    // Besides telnet this asks for sz, since a transfer has to be started before it can go
    // unanswered.
    std::string missing = MissingForTmux({"telnet", "sz", "timeout"});
    if (!missing.empty())
        GTEST_SKIP() << "needs tmux, Debian's telnet and lrzsz (apt-get install tmux telnet "
                        "lrzsz); missing: "
                     << missing;
    WriteSixHosts();
    StartArchie();
    StartBbs();
    TmuxSession tmux;
    tmux.Run("telnet 127.0.0.1 " + std::to_string(bbs_.port()));
    ASSERT_TRUE(tmux.WaitForScreen(kMenuEnd, 15s)) << tmux.Capture();
    tmux.Type("m");
    ASSERT_TRUE(tmux.WaitForScreen("[M]ethod                : substring", 10s)) << tmux.Capture();
    tmux.Type("f");
    tmux.Type("treasure-4");
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitForScreen("[F]ind what             : treasure-4", 10s)) << tmux.Capture();
    tmux.Type("n");
    ASSERT_TRUE(tmux.WaitForScreen(kDownloadQuestion, 20s)) << tmux.Capture();
    tmux.Type("y");
    // The same sentence is expected on the caller's screen and in the log. The wait below allows
    // 20 s because the message comes only after the 10 s have run out.
    const std::string said = "No ZModem receiver answered within 10 s, so the transfer was cancelled.";
    ASSERT_TRUE(tmux.WaitForScreen(said, 20s)) << tmux.Capture();
    const std::string screen = tmux.Capture();
    const size_t question = screen.find(std::string(kDownloadQuestion));
    ASSERT_NE(question, std::string::npos) << screen;
    // The search starts at the question and includes the newline, so it finds the notice only at
    // the start of a line below the question.
    const size_t notice = screen.find("\nSending TRV1", question);
    ASSERT_NE(notice, std::string::npos) << screen;
    // The first newline after the question must be the very one that begins the notice; a blank or
    // other line between them would make the two positions differ.
    EXPECT_EQ(screen.find('\n', question), notice) << "the notice is the line after the question";
    EXPECT_NE(screen.find(" bytes) by ZModem: your terminal must receive it.\n", notice),
              std::string::npos)
        << screen;
    EXPECT_NE(bbs_.log().find(said), std::string::npos) << bbs_.log();

    tmux.Type(" ");
    ASSERT_TRUE(tmux.WaitForScreen(kMenuEnd, 10s)) << tmux.Capture();
    tmux.Type("b");
    ASSERT_TRUE(tmux.WaitForScreen("Connection closed by foreign host.", 10s)) << tmux.Capture();
    EXPECT_TRUE(ResultsFiles(bbs_.workFolder()).empty());
}

// Sends a results file through real sz and rz and compares what arrived with a copy taken just
// before sending.
TEST_F(BbsProgramTest, ResultsDownloadedByZmodemArriveByteIdentical) {
    std::string missing = MissingPrograms({"sz", "rz", "timeout"});
    if (!missing.empty())
        GTEST_SKIP() << "needs lrzsz (apt-get install lrzsz); missing: " << missing;
    WriteSixHosts();
    StartArchie();
    // The sender keeps a copy of what it was given before it sends it: the door deletes its
    // results file after the transfer.
    fs::path copies = scratch_.path() / "sent";
    fs::create_directories(copies);
    fs::path sender = scratch_.path() / "copy-then-sz.sh";
    // The empty loop leaves the last argument, the results file, in $last. Streaming a path writes
    // it in double quotes, so the cp target survives spaces. exec then puts sz in the shell's
    // place, with the same open descriptors and with its exit status as the script's. The
    // temporary stream closes the file at the end of the statement, before anything can run it.
    std::ofstream(sender) << "#!/bin/sh\nfor last; do :; done\ncp \"$last\" " << copies
                          << "/\nexec sz \"$@\"\n";
    // A file made by ofstream has no execute permission, and the script is run by its path.
    fs::permissions(sender, fs::perms::owner_all);
    // The -b reaches sz through "$@" and asks for a binary transfer.
    StartBbs({"--send-command", sender.string() + " -b"});

    auto caller = CallerAtMenu();
    FillForm(*caller, "common");
    size_t mark = caller->mark();
    caller->Send("n");
    ASSERT_TRUE(caller->WaitForAfter(mark, kDownloadQuestion, 20s)) << caller->ShownSince(mark);
    fs::path received = scratch_.path() / "received";
    fs::create_directories(received);
    caller->Send("y");
    // From here rz takes the transfer on this caller's connection; the text waits resume only when
    // it has ended.
    EXPECT_EQ(caller->ReceiveByZmodem(received.string(), 60s), 0);
    ASSERT_TRUE(caller->WaitForAfter(mark, "Transfer complete.", 10s)) << caller->ShownSince(mark);

    // The copy also tells the file's name, under which the received file is looked up.
    std::vector<fs::path> sent = ResultsFiles(copies);
    ASSERT_EQ(sent.size(), 1u);
    std::string original = ReadWholeFile(sent[0]);
    std::string arrived = ReadWholeFile(received / sent[0].filename());
    // Checking the original's content first keeps two empty or missing files from passing as
    // identical. Every host holds common.txt, so the sixth host's name shows that the answer
    // reaches that far.
    EXPECT_NE(original.find("ftp6.trovanda.example"), std::string::npos) << original;
    EXPECT_NE(original.find("common.txt"), std::string::npos);
    EXPECT_EQ(arrived.size(), original.size());
    // Compared inside EXPECT_TRUE, so a failure prints the short message and not both files.
    EXPECT_TRUE(arrived == original) << "the download differs from the results file";
    // The door's results file is gone once the download is over.
    caller->Send(" ");
    ASSERT_TRUE(caller->WaitForAfter(mark, kMenuEnd, 10s));
    EXPECT_TRUE(ResultsFiles(bbs_.workFolder()).empty());
}

// Checks the limit of six sessions and that simultaneous searches do not mix their answers.
TEST_F(BbsProgramTest, SevenCallersAtOnceTheSeventhIsTurnedAwayTheSixGoOn) {
    WriteSixHosts();
    StartArchie();
    StartBbs();
    std::vector<std::unique_ptr<TelnetTestClient>> callers;
    // CallerAtMenu returns only after waiting for the menu, so all six sessions are established
    // before the next caller connects.
    for (int k = 1; k <= 6; ++k)
        callers.push_back(CallerAtMenu());

    TelnetTestClient seventh;
    ASSERT_TRUE(seventh.Connect(bbs_.port()));
    EXPECT_TRUE(seventh.WaitFor(kTooMany, 10s)) << seventh.screen() << bbs_.log();
    EXPECT_TRUE(seventh.WaitForClose(10s));
    EXPECT_EQ(seventh.screen().find(kMenuEnd), std::string::npos);

    // The six search at once, each for its own file.
    std::vector<size_t> marks;
    // All forms are filled before any search starts, so the loop after this one can send the six
    // "n" keys close together and the searches overlap.
    for (int k = 1; k <= 6; ++k)
        FillForm(*callers[k - 1], "treasure-" + std::to_string(k));
    for (auto& caller : callers) {
        marks.push_back(caller->mark());
        caller->Send("n");
    }
    for (int k = 1; k <= 6; ++k) {
        SCOPED_TRACE("caller " + std::to_string(k));
        TelnetTestClient& caller = *callers[k - 1];
        ASSERT_TRUE(caller.WaitForAfter(marks[k - 1], kDownloadQuestion, 30s))
            << caller.ShownSince(marks[k - 1]);
        std::string answer = caller.ShownSince(marks[k - 1]);
        EXPECT_NE(answer.find("treasure-" + std::to_string(k) + ".tar.gz"), std::string::npos)
            << answer;
        // No other caller's file may appear in this answer. The plain text search is exact enough
        // because the numbers have one digit; with ten callers "treasure-1" would also match
        // "treasure-10".
        for (int other = 1; other <= 6; ++other) {
            if (other != k) {
                EXPECT_EQ(answer.find("treasure-" + std::to_string(other)), std::string::npos)
                    << answer;
            }
        }
    }
    for (auto& caller : callers) {
        size_t mark = caller->mark();
        // Both keys go in one send: "n" declines the download and "b" leaves from the menu that
        // follows, so the board must keep the second key until the menu reads it.
        caller->Send("nb");
        EXPECT_TRUE(caller->WaitForClose(10s)) << caller->ShownSince(mark);
    }
    std::string log = bbs_.log();
    size_t turnedAway = 0;
    for (size_t at = log.find(kTooMany); at != std::string::npos; at = log.find(kTooMany, at + 1))
        ++turnedAway;
    EXPECT_EQ(turnedAway, 1u) << log;
}

TEST_F(BbsProgramTest, CallerWhoHangsUpDuringASearchLeavesNothingBehind) {
    WriteSixHosts();
    // The server stalls before the prompt that ends the find answer (the fifth after login):
    // the search is caught in the middle, its results file open.
    StartArchie({"--fault-stall-prompt", "20000@5"});
    StartBbs();
    std::vector<std::unique_ptr<TelnetTestClient>> others;
    // Five callers here and the leaving one fill all six slots, so the caller who connects at the
    // end can get the menu only if the slot was really freed.
    for (int k = 1; k <= 5; ++k)
        others.push_back(CallerAtMenu());
    auto leaving = CallerAtMenu();
    FillForm(*leaving, "common");
    // The count already includes the leaving caller's own connection. If it is 10 here, the
    // search's connection to Archie makes it 11, and after the hang-up both are gone, leaving 9.
    int socketsBefore = bbs_.OpenSockets();
    size_t mark = leaving->mark();
    leaving->Send("n");
    ASSERT_TRUE(leaving->WaitForAfter(mark, "common.txt", 20s)) << leaving->ShownSince(mark);
    // Waits at most 2 s for the results file to appear; the assertion after it tells whether it
    // did.
    for (int i = 0; i < 100 && ResultsFiles(bbs_.workFolder()).empty(); ++i)
        std::this_thread::sleep_for(20ms);
    ASSERT_EQ(ResultsFiles(bbs_.workFolder()).size(), 1u) << "the search is not capturing";
    EXPECT_EQ(bbs_.OpenSockets(), socketsBefore + 1) << "the door's connection to Archie";

    leaving->Close();
    // No results file, no socket of the caller's nor of its search, no slot.
    for (int i = 0; i < 250 && (!ResultsFiles(bbs_.workFolder()).empty() ||
                                bbs_.OpenSockets() != socketsBefore - 1);
         ++i)
        std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(ResultsFiles(bbs_.workFolder()).empty());
    EXPECT_EQ(bbs_.OpenSockets(), socketsBefore - 1);

    TelnetTestClient next;
    ASSERT_TRUE(next.Connect(bbs_.port()));
    EXPECT_TRUE(next.WaitFor(kMenuEnd, 10s)) << next.screen();
    EXPECT_EQ(next.screen().find(kTooMany), std::string::npos);
    // The hang-up must not have cost the other five their connections.
    for (auto& caller : others)
        EXPECT_FALSE(caller->closed());
}

// Runs the program directly in a tmux pane as the local console, where Y saves the results to a
// folder instead of sending them.
TEST_F(BbsProgramTest, LocalConsoleInTmuxSearchesSavesTheDownloadAndRestoresTheTerminal) {
    std::string missing = MissingForTmux({"stty"});
    if (!missing.empty())
        GTEST_SKIP() << "needs tmux (apt-get install tmux); missing: " << missing;
    WriteSixHosts();
    StartArchie();
    fs::path folder = scratch_.path() / "console";
    fs::create_directories(folder / "windows");
    fs::create_directories(folder / "work");
    // BbsServer::Start is not used here, so the test writes the settings file that it would have
    // written. The temporary stream closes it before the program starts.
    std::ofstream(folder / "windows" / "TROVAN.INI")
        << "[TROVANDA]\nDefaultServer=" << archie_.address() << "\n";
    std::string command = BbsServer::Program() + " --console --windows-dir " +
                          (folder / "windows").string() + " --work-dir " +
                          (folder / "work").string() + " --log " + (folder / "bbs.log").string() +
                          " --downloads " + (folder / "downloads").string();
    std::string before = (folder / "before").string(), after = (folder / "after").string();

    TmuxSession tmux;
    // The commands are joined with ";" so that the later ones run even if the program fails. The
    // exit status is taken directly after the program, before stty can replace it, and both stty
    // calls look at the same terminal.
    tmux.Run("stty -a > " + before + "; " + command + "; echo exit=$? > " +
             (folder / "exit").string() + "; stty -a > " + after);
    ASSERT_TRUE(tmux.WaitForScreen(kMenuEnd, 15s)) << tmux.Capture();
    // The node's activity stands in the terminal's title.
    EXPECT_EQ(tmux.PaneTitle(), "Trovanda BBS node 1: Internet: Archie\n");
    tmux.Type("m");
    ASSERT_TRUE(tmux.WaitForScreen("substring", 10s));
    tmux.Type("ftreasure-2");
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitForScreen("[F]ind what             : treasure-2", 10s)) << tmux.Capture();
    tmux.Type("n");
    ASSERT_TRUE(tmux.WaitForScreen(kDownloadQuestion, 20s)) << tmux.Capture();
    EXPECT_NE(tmux.Capture().find("treasure-2.tar.gz"), std::string::npos) << tmux.Capture();
    tmux.Type("y");
    ASSERT_TRUE(tmux.WaitForScreen("Saved as " + (folder / "downloads").string(), 10s))
        << tmux.Capture();
    tmux.Type(" ");
    ASSERT_TRUE(tmux.WaitForScreen(kMenuEnd, 10s)) << tmux.Capture();
    tmux.Type("b");
    // The pane ends only after its last command, so once this returns the exit status and the
    // second stty listing are written and can be read.
    ASSERT_TRUE(tmux.WaitForExit(10s)) << tmux.Capture();

    // The test never creates the downloads folder; if the program did not either, the list is
    // empty and the next assertion fails.
    std::vector<fs::path> saved = ResultsFiles(folder / "downloads");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_NE(ReadWholeFile(saved[0]).find("treasure-2.tar.gz"), std::string::npos);
    EXPECT_EQ(ReadWholeFile(folder / "exit"), "exit=0\n");
    // Without this check two empty stty listings would count as equal and the comparison would
    // prove nothing.
    EXPECT_FALSE(ReadWholeFile(before).empty());
    EXPECT_EQ(ReadWholeFile(after), ReadWholeFile(before))
        << "the terminal's mode was not restored";
    EXPECT_TRUE(ResultsFiles(folder / "work").empty());
}

// Ends the console by three signals in turn and checks each time that the terminal has its earlier
// mode back.
TEST_F(BbsProgramTest, LocalConsoleEndedBySignalRestoresTheTerminal) {
    std::string missing = MissingForTmux({"stty"});
    if (!missing.empty())
        GTEST_SKIP() << "needs tmux (apt-get install tmux); missing: " << missing;
    StartArchie();
    // The sysop's kill, the terminal going away, and a crash.
    for (int signalNumber : {SIGTERM, SIGHUP, SIGSEGV}) {
        SCOPED_TRACE(strsignal(signalNumber));
        // Each signal gets its own folder, so a pid or stty listing from the previous round cannot
        // be mistaken for this one's.
        fs::path folder = scratch_.path() / ("console-" + std::to_string(signalNumber));
        fs::create_directories(folder / "windows");
        fs::path pidFile = folder / "pid";
        std::string before = (folder / "before").string(), after = (folder / "after").string();
        // The shell gives its own process to the host (exec), so the pid written is the host's.
        std::string host = "sh -c 'echo $$ > " + pidFile.string() + "; exec " +
                           BbsServer::Program() + " --console --windows-dir " +
                           (folder / "windows").string() + " --work-dir " + folder.string() + "'";
        TmuxSession tmux;
        // The outer shell stays alive to run the second stty, because the signal goes only to the
        // pid in the file.
        tmux.Run("stty -a > " + before + "; " + host + "; stty -a > " + after);
        // The menu must be up before the signal is sent. By then the pid file exists too, since it
        // is written before the exec.
        ASSERT_TRUE(tmux.WaitForScreen(kMenuEnd, 15s)) << tmux.Capture();
        int pid = atoi(ReadWholeFile(pidFile).c_str());
        // atoi gives 0 for an empty file, and kill with pid 0 would signal the test's own process
        // group, so the test must stop here in that case.
        ASSERT_GT(pid, 0);
        ASSERT_EQ(kill(pid, signalNumber), 0);
        ASSERT_TRUE(tmux.WaitForExit(10s)) << tmux.Capture();
        EXPECT_FALSE(ReadWholeFile(before).empty());
        EXPECT_EQ(ReadWholeFile(after), ReadWholeFile(before))
            << "the terminal's mode was not restored";
    }
}

} // namespace
} // namespace trovanda::test
