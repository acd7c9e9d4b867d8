// The trovanda-archie program itself: serve on a port it picks and names, and the stdio mode
// on pipes.
#include "archie_client.h"
#include "support/child_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

namespace trovanda::archie::test {
namespace {

using trovanda::test::ChildProcess;

const std::string program = TROVANDA_ARCHIE_PROGRAM;
// The tests tell the two listings apart by their answers: this one has three hits for "requiem"
// and none for "xlock", the one below nine for "xlock" and none for "requiem".
const std::string historic = TROVANDA_SOURCE_DIR "/archie/sample/historic-1994.ls-lR";
const std::string sites = TROVANDA_SOURCE_DIR "/tests/archie/data/sites.ls-lR";

namespace fs = std::filesystem;

// Gives the running test an empty directory named after it. Calling it again in the same test
// wipes what was there, which the loop over the ways to reload relies on. It needs a current test,
// so it cannot be used to initialise a global.
fs::path TestDirectory() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path dir =
        fs::path(::testing::TempDir()) / ("archie-program-" + std::string(info->name()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// The program with its standard error going to `errors`.
std::vector<std::string> WithErrorsTo(const fs::path& errors, std::vector<std::string> argv) {
    // The shell takes the program as $0 and its arguments as "$@", so these need no quoting. With
    // exec the program replaces the shell, so a signal sent to the child and the exit status read
    // from it are the program's own. The log is appended to, so a test that looks for a fresh
    // message has to remove it first.
    std::vector<std::string> shell = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>>" + errors.string()};
    shell.insert(shell.end(), argv.begin(), argv.end());
    return shell;
}

// Runs the index command to its end and returns its exit status: 0 when an index was written, even
// if some listing was skipped, and 1 when nothing was left to index. A listing may be a file or a
// directory of them.
int RunIndex(const fs::path& output, const std::vector<std::string>& listings,
             const fs::path& errors) {
    std::vector<std::string> argv = {program, "index", "--output", output.string()};
    argv.insert(argv.end(), listings.begin(), listings.end());
    ChildProcess indexer(WithErrorsTo(errors, argv));
    return indexer.Wait(std::chrono::seconds(30));
}

// Waits (bounded) until the file holds `text`.
bool FileGets(const fs::path& file, const std::string& text, std::chrono::milliseconds timeout) {
    // The steady clock does not jump when the system time is set, so the bound holds.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // The file may not exist yet while the child is starting, so that counts as not found
        // rather than as an error. Text already in it from earlier satisfies the wait at once.
        if (fs::exists(file) && ReadTextFile(file.string()).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

TEST(Program, ServePicksAPortAndNamesItFirst) {
    // Port 0 lets the system choose a free port, so that tests can run side by side. The server
    // then has to say which one it got.
    ChildProcess server({program, "serve", "--port", "0", "--index", historic});
    ASSERT_TRUE(server.ReadUntil("\n", std::chrono::seconds(10))) << server.output();
    // The first line is the port alone, and the conversion stops at the line end. The other tests
    // that start a server read its port in the same way.
    const int port = std::stoi(server.output());
    ASSERT_GT(port, 0);
    ArchieClient client(static_cast<uint16_t>(port));
    client.Login();
    EXPECT_EQ(HitsOf(client.Command("find requiem")).size(), 3u);
    // A bare line feed has to end a command too; other tests send "\r\n".
    client.Send("quit\n");
    EXPECT_TRUE(client.WaitForClose());
    EXPECT_NE(client.Take().find("# Bye."), std::string::npos);
}

// 2300 is where the sample TROVAN.INI and the systemd unit look; 2323 is the board's own port.
TEST(Program, ServeWithoutAPortListensWhereTheDoorLooks) {
    const fs::path errors = TestDirectory() / "errors";
    ChildProcess server(WithErrorsTo(errors, {program, "serve", "--index", historic}));
    if (!server.ReadUntil("\n", std::chrono::seconds(10))) {
        const std::string log = ReadTextFile(errors.string());
        // Another program holding the port says nothing about this one, so the test is skipped.
        // Any other reason for not starting is a failure.
        if (log.find("in use") != std::string::npos)
            GTEST_SKIP() << "port 2300 is taken on this machine: " << log;
        FAIL() << log;
    }
    // The whole output is compared, so nothing but the port may appear on standard output.
    EXPECT_EQ(server.output(), "2300\n");
}

TEST(Program, OptionsReadTheSameInAnyOrder) {
    // --fault-split-prompt works with or without a value. Without one it must not swallow the
    // option or the number that follows, and a value has to be attached with "=", as in the last
    // row.
    const std::vector<std::vector<std::string>> orders = {
        {"--fault-split-prompt", "--fault-split-pause", "300", "--index", historic},
        {"--fault-split-pause", "300", "--fault-split-prompt", "--index", historic},
        {"--index", historic, "--fault-split-prompt=7", "--fault-split-pause", "300"},
    };
    for (const auto& options : orders) {
        SCOPED_TRACE(options[0]);
        std::vector<std::string> argv = {program, "serve", "--port", "0"};
        argv.insert(argv.end(), options.begin(), options.end());
        ChildProcess server(argv);
        ASSERT_TRUE(server.ReadUntil("\n", std::chrono::seconds(10))) << server.output();
        ArchieClient client(static_cast<uint16_t>(std::stoi(server.output())));
        client.Login();
        client.Send("version\r\n");
        // The prompt after the answer comes in two blocks, the second one 300 ms later.
        ASSERT_TRUE(client.WaitFor("archie> ", 5s));
        // An unbroken prompt ends in "archie> " with its blank, so a block that ends in "archie"
        // or "archie>" shows that the prompt was cut. Either place is accepted; the test does not
        // pin where.
        bool split = false;
        for (const std::string& block : client.rawBlocks())
            split = split || block.ends_with("archie") || block.ends_with("archie>");
        EXPECT_TRUE(split);
    }
}

TEST(Program, StdioModeRunsTheSameDialogueOnPipes) {
    const auto log = std::filesystem::path(::testing::TempDir()) / "archie-stdio.log";
    // The log is compared as a whole at the end, so lines from an earlier run must not remain.
    std::filesystem::remove(log);
    ChildProcess session({program, "stdio", "--index", historic, "--log", log.string()},
                         {.input = ChildProcess::Stream::Pipe});
    ASSERT_TRUE(session.ReadUntil("login: ", std::chrono::seconds(10))) << session.output();
    session.Write("archie\n");
    ASSERT_TRUE(session.ReadUntil("archie> ", std::chrono::seconds(5))) << session.output();
    // Three commands arrive in a single write, so the program has to split its input by lines and
    // keep the rest for after each answer.
    session.Write("set sortby size\nfind requiem\nquit\n");
    // Quit has to close the output, or this would wait until its time is up. Reading to the end
    // comes before waiting for the exit, so the child cannot block on a full pipe.
    ASSERT_TRUE(session.ReadToEnd(std::chrono::seconds(5))) << session.output();
    EXPECT_EQ(session.Wait(std::chrono::seconds(5)), 0);
    const std::string& out = session.output();
    EXPECT_NE(out.find("# `search' (type string) has the value `sub'.\narchie> "),
              std::string::npos);
    EXPECT_EQ(out.find('\r'), std::string::npos) << "no telnet line ends on a pipe";
    // Largest first, which shows that the setting sent just before the search was already in force
    // for it.
    EXPECT_EQ(HitsOf(out), (std::vector<std::string>{"ftp.uni-bremen.de:requiem.tar.gz",
                                                     "ftp.uwp.edu:requiem.au.Z",
                                                     "ftp.uni-oldenburg.de:REQUIEM"}));
    EXPECT_NE(out.find("# Bye.\n"), std::string::npos);
    // The log shows a line end as a backslash and an "n", two visible characters. It holds the
    // login name as well as the commands, in the order they came.
    EXPECT_EQ(ReadLines(log.string()),
              (std::vector<std::string>{"login archie\\n", "command set sortby size\\n",
                                        "command find requiem\\n", "command quit\\n"}));
}

TEST(Program, ListTreeThenServeItsListing) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(::testing::TempDir()) / "archie-program-tree";
    fs::remove_all(dir);
    fs::create_directories(dir / "tree" / "pub");
    // The stream closes at the end of the statement, so the file is complete before the lister
    // starts.
    std::ofstream(dir / "tree" / "pub" / "zterm-09.hqx") << "x";
    const std::string listing = (dir / "listing").string();
    {
        // The host and the date are given here because a local tree has neither. The lister must
        // have ended before its listing is read, hence the wait and the block around it.
        ChildProcess lister({program, "list-tree", (dir / "tree").string(), "--host",
                             "ftp.made-up.example", "--updated", "1994-02-15 17:07", "--output",
                             listing});
        EXPECT_EQ(lister.Wait(std::chrono::seconds(10)), 0);
    }
    // --index takes a plain listing here, with no index command run before it; the servers that
    // read the historic listing do the same.
    ChildProcess finder({program, "find", "--index", listing, "zterm"});
    ASSERT_TRUE(finder.ReadToEnd(std::chrono::seconds(10)));
    EXPECT_EQ(HitsOf(finder.output()), std::vector<std::string>{"ftp.made-up.example:zterm-09.hqx"})
        << finder.output();
    // The date given as "1994-02-15 17:07" comes back in the form of the answers, so it has passed
    // through the header of the listing.
    EXPECT_NE(finder.output().find("Last updated 17:07 15 Feb 1994"), std::string::npos);
    fs::remove_all(dir);
}

// Runs the same chain twice, synth, index and find, with nothing different but the file name. The
// generator must therefore give the same entries for the same options, or the two answers could
// not be equal.
TEST(Program, SynthWritesGzipThatIsIndexedAsThePlainListing) {
    const fs::path dir = TestDirectory();
    const fs::path errors = dir / "errors";
    std::vector<std::string> answers;
    for (const char* name : {"synthetic.ls-lR", "synthetic.ls-lR.gz"}) {
        // Each listing gets an index of its own, so the second run cannot answer from the first
        // one's file.
        const fs::path listing = dir / name, index = dir / (std::string(name) + ".index");
        ChildProcess synth(
            {program, "synth", "--entries", "30000", "--hosts", "5", "--output", listing.string()});
        ASSERT_EQ(synth.Wait(std::chrono::seconds(30)), 0);
        ASSERT_EQ(RunIndex(index, {listing.string()}, errors), 0) << ReadTextFile(errors.string());
        // The limit is raised to 1000 because the check below needs more than a hundred hits to
        // compare.
        ChildProcess finder({program, "find", "--index", index.string(), "--maxhits", "1000",
                             "--search", "regex", "^[a-c].*[0-9]\\.tar"});
        ASSERT_TRUE(finder.ReadToEnd(std::chrono::seconds(10)));
        answers.push_back(finder.output());
    }
    // Shows that the ".gz" ending alone made the program compress: a plain file under that name
    // would be as big as the other.
    EXPECT_GT(fs::file_size(dir / "synthetic.ls-lR"),
              4 * fs::file_size(dir / "synthetic.ls-lR.gz"));
    // Without this, two empty answers would pass as equal.
    EXPECT_GT(HitsOf(answers[0]).size(), 100u) << answers[0];
    EXPECT_EQ(answers[0], answers[1]);
}

TEST(Program, InfoTellsTheFormatAndTheTrigramIndex) {
    const fs::path dir = TestDirectory();
    const fs::path index = dir / "archie.index", errors = dir / "errors";
    ASSERT_EQ(RunIndex(index, {historic, sites}, errors), 0);
    ChildProcess info({program, "info", "--index", index.string()});
    ASSERT_TRUE(info.ReadToEnd(std::chrono::seconds(10)));
    // The line break in front means that other lines come before the version, and the trigram line
    // has to follow it directly. The sizes are left open, as they change with the listings; the
    // version is not, so a new format has to change this line.
    EXPECT_NE(info.output().find("\nformat_version 2\ntrigram_index "), std::string::npos)
        << info.output();
    EXPECT_NE(info.output().find(" bytes of posting lists\n"), std::string::npos) << info.output();
}

TEST(Program, IndexNamesWhatItSkipsAndKeepsTheOldFileWhenNothingIsLeft) {
    const fs::path dir = TestDirectory();
    const fs::path index = dir / "archie.index", errors = dir / "errors";
    fs::create_directories(dir / "listings");
    fs::copy_file(sites, dir / "listings" / "sites.ls-lR");
    // An error page saved under the name of a compressed listing. It has to be skipped by name,
    // while the good listing beside it is still indexed.
    std::ofstream(dir / "listings" / "ftp.broken.example.ls-lR.gz") << "<html>Not Found</html>\n";
    ASSERT_EQ(RunIndex(index, {(dir / "listings").string()}, errors), 0);
    const std::string log = ReadTextFile(errors.string());
    EXPECT_NE(log.find("ftp.broken.example.ls-lR.gz: named like a gzip file but not compressed "
                       "with gzip; skipped"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("9 entries"), std::string::npos) << log;
    // Kept to show later that the failed run did not even rewrite the file with the same contents.
    const auto written = fs::last_write_time(index);
    // Only the broken file is left now, so the next run has nothing to write and must end with 1.
    fs::remove(dir / "listings" / "sites.ls-lR");
    EXPECT_EQ(RunIndex(index, {(dir / "listings").string()}, errors), 1);
    EXPECT_NE(ReadTextFile(errors.string()).find("is left as it was"), std::string::npos);
    EXPECT_EQ(fs::last_write_time(index), written);
    // The old index is not just there but still usable, and gives its two hits.
    ChildProcess finder({program, "find", "--index", index.string(), "xlock.zip"});
    ASSERT_TRUE(finder.ReadToEnd(std::chrono::seconds(10)));
    EXPECT_EQ(HitsOf(finder.output()).size(), 2u) << finder.output();
}

TEST(Program, AnUpdatedIndexReachesNewSessionsWhileOldOnesKeepTheirs) {
    // Both ways have to lead to the same result. The first sends the signal with a watch interval
    // of 0, the second sends nothing and depends on the interval of 100 alone.
    const struct Way {
        const char* name;
        const char* watchInterval;
        bool signal;
    } ways[] = {{"SIGHUP", "0", true}, {"watching the file", "100", false}};
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        const fs::path dir = TestDirectory();
        const fs::path live = dir / "archie.index", errors = dir / "errors";
        ASSERT_EQ(RunIndex(live, {historic}, errors), 0) << ReadTextFile(errors.string());
        ChildProcess server(
            WithErrorsTo(errors, {program, "serve", "--port", "0", "--index", live.string(),
                                  "--watch-interval", way.watchInterval}));
        ASSERT_TRUE(server.ReadUntil("\n", std::chrono::seconds(10)))
            << ReadTextFile(errors.string());
        const auto port = static_cast<uint16_t>(std::stoi(server.output()));
        ArchieClient before(port);
        before.Login();
        // Ties this session to the old index before the file changes, which the checks after the
        // update need.
        EXPECT_EQ(HitsOf(before.Command("find requiem")).size(), 3u);

        // Writes to the very path that the server has open. The old session can go on only because
        // its index stays intact, unlike a file overwritten in place, which the next test is
        // about.
        ASSERT_EQ(RunIndex(live, {sites}, errors), 0) << ReadTextFile(errors.string());
        if (way.signal)
            server.Signal(SIGHUP);
        // A session stays with the index it began with, so the second client may connect only
        // after the reload is logged; otherwise it could get the old one.
        ASSERT_TRUE(FileGets(errors, "reloaded", std::chrono::seconds(10)))
            << ReadTextFile(errors.string());

        ArchieClient after(port);
        after.Login();
        EXPECT_EQ(HitsOf(after.Command("find xlock")).size(), 9u);
        // The new index replaces the old one and is not added to it, so the old hits must be gone.
        EXPECT_TRUE(HitsOf(after.Command("find requiem")).empty());
        // The session that began before the update answers from the old index to its end.
        EXPECT_EQ(HitsOf(before.Command("find requiem")).size(), 3u);
        EXPECT_TRUE(HitsOf(before.Command("find xlock")).empty());
        for (ArchieClient* client : {&before, &after}) {
            client->Send("quit\r\n");
            EXPECT_TRUE(client->WaitForClose());
        }
        // The two are the index and the error log.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2)
            << "no temporary file is left beside the index";
    }
}

// Copying a new index over the served one in place (cp, rsync --inplace) cuts the file short
// under the server's mapping for a while: the sessions that read it then end with a message,
// the others go on, the server lives, and once the file is whole again it is taken, or refused
// with a line in the log.
TEST(Program, AnIndexCopiedOverTheServedOneEndsOnlyTheSessionsThatMeetTheCut) {
    const fs::path dir = TestDirectory();
    const fs::path live = dir / "archie.index", errors = dir / "errors";
    const fs::path many = dir / "many.ls-lR", fresh = dir / "fresh.index";
    // The served index has to be far longer than one memory page. After the cut, the page that
    // holds the first bytes can still be read, and only access to the pages behind it fails, so a
    // tiny index might never meet the cut.
    ChildProcess synth({program, "synth", "--entries", "20000", "--output", many.string()});
    ASSERT_EQ(synth.Wait(std::chrono::seconds(30)), 0);
    ASSERT_EQ(RunIndex(fresh, {sites}, errors), 0) << ReadTextFile(errors.string());
    const std::string whole = ReadTextFile(fresh.string());
    std::string damaged = whole;
    // Changes one bit of a byte near the end of the file, where the names are. The length stays
    // right, so only a checksum can tell. If the layout of the index changes, this distance has to
    // be checked again, here and in the test of damaged files.
    damaged[damaged.size() - 70] ^= 0x20; // in the names
    const struct Case {
        const char* what;
        std::string bytes;
        const char* logged;
        size_t xlockHits; // of a session that begins after the copy
    } cases[] = {
        {"a whole new index", whole, "reloaded for a new index file", 9},
        {"a damaged new index", damaged, "checksum of its names", 0},
    };
    const std::string cut = "# The index changed under this session";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Otherwise a message from the case before would satisfy the wait for the log. It happens
        // before the server starts, since removing a file that it has open would leave its lines
        // in a file without a name.
        fs::remove(errors);
        // The case before left its own bytes in this file, so each case begins by building the
        // served index anew.
        ASSERT_EQ(RunIndex(live, {historic, many.string()}, errors), 0);
        ChildProcess server(WithErrorsTo(errors, {program, "serve", "--port", "0", "--index",
                                                  live.string(), "--watch-interval", "100"}));
        ASSERT_TRUE(server.ReadUntil("\n", std::chrono::seconds(10)))
            << ReadTextFile(errors.string());
        const auto port = static_cast<uint16_t>(std::stoi(server.output()));
        // Two sessions search in different ways, because each way reads the index by a path of its
        // own and both have to notice the cut. The third never searches.
        ArchieClient substring(port), regex(port), other(port);
        for (ArchieClient* client : {&substring, &regex, &other})
            client->Login();
        EXPECT_EQ(HitsOf(substring.Command("find requiem")).size(), 3u);
        regex.Command("set search regex");

        // The copy has begun: the file is cut to its first bytes.
        std::ofstream copy(live, std::ios::binary | std::ios::trunc);
        // Flushed so that the 100 bytes are really in the file while the sessions search, rather
        // than waiting in the stream's buffer.
        copy << c.bytes.substr(0, 100) << std::flush;
        for (ArchieClient* client : {&substring, &regex}) {
            // The answer ends with a closed connection and not with a prompt, so the test waits
            // for the close and then looks for the message.
            client->Send("find requiem\r\n");
            EXPECT_TRUE(client->WaitForClose(10s));
            EXPECT_NE(client->Take().find(cut), std::string::npos);
        }
        EXPECT_NE(other.Command("show search").find("search"), std::string::npos)
            << "a session that reads no index goes on";
        // Reading a mapping past the end of its file raises SIGBUS, which by default ends the
        // whole process. Only the session may end here.
        ASSERT_TRUE(server.running());

        // The rest goes through the same stream, so the file ends up with exactly the bytes of the
        // case and the server can judge it whole.
        copy << c.bytes.substr(100) << std::flush;
        copy.close();
        ASSERT_TRUE(FileGets(errors, c.logged, std::chrono::seconds(10)))
            << ReadTextFile(errors.string());
        ArchieClient after(port);
        after.Login();
        after.Send("find xlock\r\n");
        // Refused, the new file leaves only the old mapping, cut as it is.
        EXPECT_TRUE(c.xlockHits > 0 ? after.WaitFor("archie> ", 10s) : after.WaitForClose(10s));
        const std::string answer = after.Take();
        EXPECT_EQ(HitsOf(answer).size(), c.xlockHits) << answer;
        // Either the session has its nine hits and no message, or no hits and the message; both or
        // neither would be wrong.
        EXPECT_EQ(answer.find(cut) != std::string::npos, c.xlockHits == 0) << answer;
        EXPECT_TRUE(server.running()) << ReadTextFile(errors.string());
    }
}

TEST(Program, ServeRefusesADamagedIndexFileByName) {
    const fs::path dir = TestDirectory();
    const fs::path good = dir / "good.index", errors = dir / "errors";
    ASSERT_EQ(RunIndex(good, {historic, sites}, errors), 0);
    std::string bytes = ReadTextFile(good.string());
    const struct Case {
        const char* what;
        size_t at;
        // Zero stands for "flip a bit of the byte that is there"; any other value is written as it
        // is. So the second case puts a 9 where the version is, and the message has to name that
        // number.
        char value;
        const char* message;
    } cases[] = {
        // Found by the check that runs beside the first sessions: the server stops.
        {"a flipped byte in the names", bytes.size() - 70, 0, "checksum of its names"},
        // Found at once, before the server listens.
        {"another version", 8, 9, "format version 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from the good bytes each time, so the damage of one case does not carry over into
        // the next.
        std::string damaged = bytes;
        damaged[c.at] = c.value ? c.value : static_cast<char>(damaged[c.at] ^ 0x20);
        const fs::path file = dir / "damaged.index";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << damaged;
        fs::remove(errors);
        ChildProcess server(
            WithErrorsTo(errors, {program, "serve", "--port", "0", "--index", file.string()}));
        // The exit status is 1 in both cases, whether the damage is found before the server
        // listens or just after, so the wait has to allow for a server that runs for a moment.
        EXPECT_EQ(server.Wait(std::chrono::seconds(10)), 1);
        const std::string log = ReadTextFile(errors.string());
        EXPECT_NE(log.find(file.string() + ": "), std::string::npos) << log;
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
    }
}

// A listing too big for the memory there is (set small here with ulimit -v) is named and
// skipped; the others are indexed, and the program never ends on a bare "std::bad_alloc".
TEST(Program, IndexSkipsAListingThatDoesNotFitInMemoryByName) {
#if defined(__SANITIZE_ADDRESS__)
    // The limit covers address space and not memory in use, so a program built with the sanitizer
    // could not even start under it.
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves";
#endif
    const fs::path dir = TestDirectory();
    fs::create_directories(dir / "listings");
    fs::copy_file(sites, dir / "listings" / "sites.ls-lR");
    const fs::path big = dir / "listings" / "big.ls-lR.gz";
    // The listing is made without the limit, which applies only to the indexer below. It is
    // compressed, so the file itself is small and it is the million entries that do not fit.
    ChildProcess synth({program, "synth", "--entries", "1000000", "--output", big.string()});
    ASSERT_EQ(synth.Wait(std::chrono::seconds(30)), 0);
    const fs::path index = dir / "archie.index", errors = dir / "errors";
    // The limit is set in the shell and passes through exec to the program: 32768 KiB, which is 32
    // MiB. With "&&" the program does not run at all if the limit cannot be set.
    ChildProcess indexer({"/bin/sh", "-c",
                          "ulimit -v 32768 && exec \"$0\" index --output \"$1\" \"$2\" 2>\"$3\"",
                          program, index.string(), (dir / "listings").string(), errors.string()});
    // Not checked at once, since both endings are allowed; the messages that must appear depend on
    // it below.
    const int status = indexer.Wait(std::chrono::seconds(30));
    const std::string log = ReadTextFile(errors.string());
    EXPECT_NE(log.find(big.string() + ": not enough memory to index it at line "),
              std::string::npos)
        << log;
    // The name of a C++ exception in the log would mean that the failure was passed on raw instead
    // of being put into words.
    EXPECT_EQ(log.find("std::"), std::string::npos) << log;
    // Writing even the small rest takes memory of its own (the trigram index's tables), which
    // the limit may not leave: then that is said, and the old file stays.
    if (status == 0)
        EXPECT_NE(log.find("9 entries"), std::string::npos) << log;
    else
        EXPECT_NE(log.find("not enough memory to write the index of 9 entries; " + index.string() +
                           " is left as it was"),
                  std::string::npos)
            << log;
}

} // namespace
} // namespace trovanda::archie::test
