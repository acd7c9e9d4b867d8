// Sessions with the server over real loopback sockets: the recorded 1990s transcripts' shapes,
// the login dialogue, telnet negotiation and line ends, every message, the pager, help mode,
// several sessions at once, a door-like client, and each fault switch.
#include "archie_client.h"
#include "running_server.h"

#include "archie/command_log.h"
#include "archie/listing_parser.h"
#include "archie/tcp_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

namespace trovanda::archie::test {
namespace {

// RunningServer loads these two listings unless told otherwise, so the exact hits and counts
// expected below rest on their contents.
const std::string historic = TROVANDA_SOURCE_DIR "/archie/sample/historic-1994.ls-lR";
const std::string sites = TROVANDA_SOURCE_DIR "/tests/archie/data/sites.ls-lR";
// Recorded 1990s sessions (each file's first line names its source).
const std::string fixtures = TROVANDA_SOURCE_DIR "/tests/archie/data/transcripts/";

// A missing file gives an empty string instead of an error, which the transcript tests take as the
// sign to skip.
std::string Fixture(const std::string& name) {
    const std::string path = fixtures + name;
    if (!std::filesystem::exists(path))
        return {};
    return ReadTextFile(path);
}

// Turns each run of blanks, tabs and line ends into one space. A run is only remembered, and its
// space is written when another character follows, so nothing is left at either end: "\r\n a \t
// b\r\n" becomes "a b".
std::string Collapse(std::string_view text) {
    std::string out;
    bool blank = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            blank = !out.empty();
            continue;
        }
        if (blank)
            out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

// Splits at line feeds and takes one carriage return off each line. Empty lines are kept, a last
// piece without a line feed counts as a line, and a final line feed adds no empty one:
// "a\r\n\r\nb" gives "a", "" and "b".
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(from, end - from);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        // After a last piece without a line feed this is one past the size, which ends the loop
        // just as well.
        from = end + 1;
    }
    return lines;
}

// The path holds the suite and test name besides the given one, as in
// "Login.TelnetCommandsInsideALineShowInTheLog.log", so tests don't share a file. It must be
// called inside a running test, since current_test_info() is null elsewhere.
std::string TempPath(const std::string& name) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto dir = std::filesystem::path(::testing::TempDir()) / "archie-session-test";
    std::filesystem::create_directories(dir);
    const auto path =
        dir / (std::string(info->test_suite_name()) + "." + info->name() + "." + name);
    // A file left by an earlier run goes away, so the lines a test reads back come from its own
    // server.
    std::filesystem::remove(path);
    return path.string();
}

// The server in this process on a free loopback port, with its own index and settings.
struct RunningServer : InProcessServer {
    // The order of the arguments lets a test give settings alone, or {} and a log path, and still
    // get both standard listings.
    explicit RunningServer(SiteSettings site = {}, std::string logPath = {},
                           std::vector<std::string> listings = {historic, sites})
        : InProcessServer(listings, std::move(site), logPath) {}
};

// ---------------------------------------------------------------------------------------------
// The recorded sessions.

TEST(Transcripts, FindRequiemGivesTheLinesOfThe1994Answer) {
    const std::string recorded = Fixture("find-sub-thdarmstadt-1994.txt");
    if (recorded.empty())
        GTEST_SKIP() << "the recorded transcripts are not in " << fixtures;
    RunningServer server;
    ArchieClient client(server.port());
    client.Login();
    const std::string answer = client.Command("find requiem");

    const auto ours = ParseResultLines(answer);
    const auto theirs = ParseResultLines(recorded);
    // Two empty lists would compare equal, so the recorded side is pinned to its 12 lines before
    // the comparison means anything.
    ASSERT_EQ(theirs.size(), 12u) << Describe(theirs);
    EXPECT_EQ(ours, theirs) << "ours:\n" << Describe(ours) << "recorded:\n" << Describe(theirs);

    const auto lines = LinesOf(answer);
    ASSERT_GE(lines.size(), 4u) << answer;
    EXPECT_EQ(lines[0], "# Search type: sub.");
    EXPECT_NE(recorded.find(lines[0]), std::string::npos);
    // rfind(text, 0) == 0 asks whether the line starts with the text. The position and the seconds
    // that follow may differ from run to run and are left open.
    EXPECT_EQ(lines[1].rfind("# Your queue position: ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("# Estimated time for completion: 00:", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3], "working... \\");
    EXPECT_NE(recorded.find("working... \\"), std::string::npos);
    // The verbose columns of the 3.x client, byte for byte.
    EXPECT_NE(answer.find(
                  "\r\nHost ftp.uni-bremen.de    (134.102.228.9)\r\n"
                  "Last updated 00:25  4 Apr 1994\r\n\r\n"
                  "    Location: /pub/misc/database\r\n"
                  "      FILE    -rw-rw-r--        100503  23:00  6 Jan 1992  requiem.tar.gz\r\n"),
              std::string::npos)
        << answer;
}

TEST(Transcripts, StartUpLinesAsFunetSentThem) {
    const std::string recorded = Fixture("login-banner-funet-1995.txt");
    if (recorded.empty())
        GTEST_SKIP() << "the recorded transcripts are not in " << fixtures;
    SiteSettings site;
    site.prompt = "FUNET-archie> ";
    RunningServer server(site);
    ClientPolicy terminal;
    terminal.terminalType = "VT220";
    ArchieClient client(server.port(), terminal);
    const std::string greeting = client.Login("FUNET-archie> ");

    // The interface is what follows the authors' line; that line is the server's own, kept in the
    // same place and shape: one comment line and a blank line at the top of the greeting.
    const size_t from = recorded.find("# Terminal type");
    const size_t to = recorded.find("FUNET-archie>", from);
    // One check covers both searches: if "# Terminal type" was not found, from is npos and the
    // second search, starting there, fails too.
    ASSERT_NE(to, std::string::npos);
    // The 13 is the length of "FUNET-archie>", so the slice ends with the prompt mark. Collapse
    // drops the blank after our own prompt, which makes the two ends agree.
    const std::string theirs = Collapse(recorded.substr(from, to - from + 13));
    const size_t ownLine = greeting.find("# Trovanda archie server, 2026\r\n\r\n# Terminal type");
    ASSERT_NE(ownLine, std::string::npos) << greeting;
    EXPECT_EQ(Collapse(greeting.substr(greeting.find("# Terminal type"))), theirs);
    EXPECT_EQ(greeting.find("Bunyip"), std::string::npos) << greeting;
}

TEST(Transcripts, ShowAndSetAsDarmstadtAnswered) {
    const std::string recorded = Fixture("show-set-mail-thdarmstadt-1994.txt");
    if (recorded.empty())
        GTEST_SKIP() << "the recorded transcripts are not in " << fixtures;
    RunningServer server;
    ArchieClient client(server.port());
    client.Login();
    // An accepted set prints nothing. Command gives back only the text between the echoed line and
    // the next prompt, so the answer is empty.
    EXPECT_EQ(client.Command("set pager"), "");
    const std::string pager = client.Command("show pager");
    EXPECT_EQ(pager, "# `pager' (type boolean) is set.\r\n");
    // In the recording the typed command runs straight into its answer with no line end between
    // them, hence the joined search text.
    EXPECT_NE(recorded.find("show pager# `pager' (type boolean) is set."), std::string::npos);
    // Takes out blanks and line ends from both sides of the comparison, so a recorded answer that
    // is broken over two lines still matches ours.
    auto noBlanks = [](std::string s) {
        std::erase_if(s, [](char c) { return c == ' ' || c == '\r' || c == '\n'; });
        return s;
    };
    const std::string split = client.Command("show max_split_size");
    EXPECT_EQ(split, "# `max_split_size' (type numeric) has the value `51200'.\r\n");
    EXPECT_NE(noBlanks(recorded).find(noBlanks(split)), std::string::npos);
    EXPECT_EQ(client.Command("set match_domain uni-karlsruhe.de:uni-kl.de"), "");
    EXPECT_EQ(client.Command("set compress compress"), "");
    EXPECT_EQ(client.Command("set encode uuencode"), "");
}

// ---------------------------------------------------------------------------------------------
// Login and telnet.

TEST(Login, NegotiatesLikeADaemonAndEchoesWhenAgreed) {
    RunningServer server;
    ArchieClient client(server.port());
    client.Login();
    ASSERT_FALSE(client.rawBlocks().empty());
    // Four telnet commands of three bytes each open the session: WILL ECHO, WILL SGA, DO TTYPE and
    // DO NAWS. They must come first in the first block, ahead of any text.
    EXPECT_EQ(client.rawBlocks()[0].substr(0, 12),
              std::string("\xff\xfb\x01\xff\xfb\x03\xff\xfd\x18\xff\xfd\x1f", 12));
    EXPECT_EQ(client.Command("show status"), "# `status' (type boolean) is set.\r\n");
    // The client agreed once; the server must not ask again.
    EXPECT_EQ(std::count(client.commands().begin(), client.commands().end(), "WILL ECHO"), 1);
    // Empties what is pending, so that the next Take starts with the echo of the line sent below.
    client.Take();
    client.Send("show search\r\n");
    ASSERT_TRUE(client.WaitForEnd("archie> "));
    // The first 13 characters are the 11 of the command and its CR LF, sent back by the server
    // because this client agreed to the echo.
    EXPECT_EQ(client.Take().substr(0, 13), "show search\r\n");

    // A client that refuses the echo gets none: what it receives starts with the answer itself,
    // and the exact comparison would fail on a single echoed character.
    ClientPolicy noEcho;
    noEcho.acceptEcho = false;
    ArchieClient quiet(server.port(), noEcho);
    quiet.Login();
    quiet.Send("show search\r\n");
    ASSERT_TRUE(quiet.WaitForEnd("archie> "));
    EXPECT_EQ(quiet.Take(), "# `search' (type string) has the value `sub'.\r\narchie> ");
}

TEST(Login, TerminalTypeAndWindowSizeReachTheStartUpLines) {
    RunningServer server;
    // The window is given here as columns and rows, but the start-up line shows rows first: 100 by
    // 40 reads "40 100". The type comes back in lower case, and an empty one ends up as "dumb".
    const struct Case {
        const char* type;
        int columns, rows;
        const char* line;
    } cases[] = {
        {"VT220", 100, 40, "# Terminal type set to `vt220 40 100'."},
        {"", 80, 24, "# Terminal type set to `dumb 24 80'."},
        {"FOOBAR", 80, 24, "# Terminal type `foobar' is unknown to this system."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ClientPolicy policy;
        policy.terminalType = c.type;
        policy.columns = c.columns;
        policy.rows = c.rows;
        ArchieClient client(server.port(), policy);
        const std::string greeting = client.Login();
        EXPECT_NE(greeting.find(std::string(c.line) + "\r\n"), std::string::npos) << greeting;
    }
}

TEST(Login, BannerBlockHasTheLoginPromptAndNoLastLogin) {
    RunningServer server;
    ArchieClient client(server.port());
    ASSERT_TRUE(client.WaitFor("login: "));
    const std::string banner = client.Take();
    EXPECT_EQ(banner, "\r\nTrovanda UNIX (archie)\r\n\r\nlogin: ");
    // Looking for "ast " finds "Last" and "last" alike. It is the text that keeps the door-like
    // client below from answering a login prompt in the same block.
    EXPECT_EQ(banner.find("ast "), std::string::npos);
}

TEST(Login, LastLoginLineWhereTheSettingPutsIt) {
    {
        SiteSettings site;
        site.lastLogin = LastLoginLine::WithLoginPrompt;
        RunningServer server(site);
        ArchieClient client(server.port());
        ASSERT_TRUE(client.WaitFor("login: "));
        // The last raw block is checked rather than all the text, because here the last login line
        // and the login prompt have to arrive together.
        const std::string block = client.rawBlocks().back();
        EXPECT_NE(block.find("Last login: "), std::string::npos) << block;
        EXPECT_NE(block.find("login: "), std::string::npos);
    }
    {
        SiteSettings site;
        site.lastLogin = LastLoginLine::AfterLogin;
        RunningServer server(site);
        ArchieClient client(server.port());
        ASSERT_TRUE(client.WaitFor("login: "));
        // Before the name is sent there must be no such line. Take also clears the text, so the
        // line found after the login can only have come later.
        EXPECT_EQ(client.Take().find("ast "), std::string::npos);
        client.Send("archie\r\n");
        ASSERT_TRUE(client.WaitForEnd("archie> "));
        EXPECT_NE(client.Take().find("Last login: "), std::string::npos);
    }
}

TEST(Login, OnlyArchieGetsInAndThePasswordPromptIsASetting) {
    SiteSettings asking;
    asking.askPassword = true;
    RunningServer server(asking);
    {
        ArchieClient client(server.port());
        ASSERT_TRUE(client.WaitFor("login: "));
        client.Send("archie\r\n");
        ASSERT_TRUE(client.WaitForEnd("Password: "));
        client.Send("\r\n");
        EXPECT_TRUE(client.WaitForEnd("archie> "));
    }
    // The name is compared with its case, so "ARCHIE" is refused, and the right name is refused
    // too when a password that isn't empty comes with it. The password is asked for in each case,
    // so the dialogue doesn't show which part was wrong.
    const struct Case {
        const char* user;
        const char* password;
    } refused[] = {{"guest", ""}, {"ARCHIE", ""}, {"archie", "secret"}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.user);
        ArchieClient client(server.port());
        ASSERT_TRUE(client.WaitFor("login: "));
        // Drops the banner with its own "login: ", so the prompt waited for at the end of the
        // round is the one that follows the refusal.
        client.Take();
        client.Send(std::string(c.user) + "\r\n");
        ASSERT_TRUE(client.WaitForEnd("Password: "));
        client.Send(std::string(c.password) + "\r\n");
        ASSERT_TRUE(client.WaitForEnd("login: "));
        const std::string answer = client.Take();
        EXPECT_NE(answer.find("\r\nLogin incorrect\r\nlogin: "), std::string::npos) << answer;
        // Searching for an empty string succeeds at position 0, which would look like an echo. For
        // an empty password the search is for the byte 1 instead, which the answer doesn't hold.
        EXPECT_EQ(answer.find(c.password[0] ? c.password : "\x01"), std::string::npos)
            << "the password was echoed";
    }
}

TEST(Login, EveryLineEndEndsALine) {
    // The CR NUL case gives its length, because a plain literal would end at the NUL and turn into
    // a second CR case.
    const std::pair<const char*, std::string> endings[] = {
        {"CR LF", "\r\n"}, {"CR NUL", std::string("\r\0", 2)}, {"CR", "\r"}, {"LF", "\n"}};
    for (const auto& [name, ending] : endings) {
        SCOPED_TRACE(name);
        const std::string log = TempPath(name);
        {
            RunningServer server({}, log);
            ArchieClient client(server.port());
            client.Login();
            client.Send("show maxhits" + ending);
            ASSERT_TRUE(client.WaitForEnd("archie> "));
            EXPECT_NE(client.Take().find("# `maxhits' (type numeric) has the value `100'.\r\n"),
                      std::string::npos);
            client.Send("quit" + ending);
            EXPECT_TRUE(client.WaitForClose());
        }
        // The inner block has ended by now, and the server and its log with it, so the file is
        // read only after the last line was written.
        const auto lines = ReadLines(log);
        ASSERT_GE(lines.size(), 3u);
        // The log keeps the bytes that ended each line, in escaped form, so each of the four
        // endings must show up there as it was sent: CR LF as \r\n after the command's text.
        const std::string escaped = EscapeBytes(ending, kLogEscapes);
        EXPECT_EQ(lines[lines.size() - 2], "command show maxhits" + escaped);
        EXPECT_EQ(lines.back(), "command quit" + escaped);
    }
}

TEST(Login, TelnetCommandsInsideALineShowInTheLog) {
    const std::string log = TempPath("log");
    {
        RunningServer server({}, log);
        ArchieClient client(server.port());
        client.Login();
        // The letter after \xf1 is no hex digit, so the escape stops there and the command's
        // letters stay as they are. The server has to take the two bytes out of the command, as
        // the answer shows, while the log keeps them in their place.
        client.Send("sh\xff\xf1ow search\r\n"); // a NOP inside the line
        ASSERT_TRUE(client.WaitForEnd("archie> "));
        EXPECT_NE(client.Take().find("# `search' (type string) has the value `sub'."),
                  std::string::npos);
        client.Send("quit\n");
        EXPECT_TRUE(client.WaitForClose());
    }
    const auto lines = ReadLines(log);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "command sh\\xff\\xf1ow search\\r\\n");
}

// ---------------------------------------------------------------------------------------------
// Commands and messages.

TEST(Commands, EveryMessage) {
    RunningServer server;
    ArchieClient client(server.port());
    client.Login();
    // All lines go to one session in this order, and later ones depend on earlier ones. "find
    // nosuchfile" runs while the search type is still sub, the bad patterns need the regex types
    // set just before them, and "SHOW SEARCH" reports the exact_regex left over from that. A new
    // case has to leave those settings as it found them. A prefix is enough when it is unique:
    // "sh" works, "s" doesn't.
    const std::pair<const char*, const char*> cases[] = {
        {"frob x", "# Unrecognized command `frob x' in interactive mode.\r\n"},
        {"s", "# Non-unique command prefix.\r\n"},
        {"find", "# `find' requires at least one argument.\r\n"},
        {"prog", "# `prog' requires at least one argument.\r\n"},
        {"set", "# `set' requires at least one argument.\r\n"},
        {"set foo 1", "# `foo' is not a known variable.\r\n"},
        {"unset foo", "# `foo' is not a known variable in `interactive' mode.\r\n"},
        {"set search foo", "# `foo' is not a valid value, `help set search' for a list.\r\n"},
        {"set sortby big", "# `big' is not a valid value, `help set sortby' for a list.\r\n"},
        {"set maxhits x", "# Value must be an integer.\r\n"},
        {"set maxhits 5000", "# Value must be in the range [0,1000].\r\n"},
        {"set maxhits -1", "# Value must be in the range [0,1000].\r\n"},
        {"set maxhits", "# `numeric' variables require a single argument.\r\n"},
        {"set maxhits 1 2", "# `numeric' variables require a single argument.\r\n"},
        {"set pager yes", "# boolean variables do not take arguments.\r\n"},
        {"set match_domain", "# `string' variables require an argument.\r\n"},
        {"unset search", "# `search' cannot be unset -- it must always have a value.\r\n"},
        {"unset sortby", "# `sortby' cannot be unset -- it must always have a value.\r\n"},
        {"done", "# Wrong mode, `interactive', for the `done' command.\r\n"},
        {"mail someone@example.org",
         "# Sorry, this command has been disabled by the administrator.\r\n"},
        {"show nosuch", "# `nosuch' is not a known variable.\r\n"},
        {"find nosuchfile", ""}, // checked below
        {"set search regex", ""},
        {"find [abc", "# Bad regular expression `[abc': "},
        {"set search exact_regex", ""},
        {"find x\\(", "# Bad regular expression `x\\(': "},
        {"# a comment", ""},
        {"", ""},
        {"SHOW SEARCH", "# `search' (type string) has the value `exact_regex'.\r\n"},
        {"sh sortby", "# `sortby' (type string) has the value `none'.\r\n"},
        {"set match_path pub", ""},
        {"unset match_path", ""},
        {"show match_path", "# `match_path' (type string) is not set.\r\n"},
        {"nopager", ""},
        {"show pager", "# `pager' (type boolean) is not set.\r\n"},
    };
    for (const auto& [line, expected] : cases) {
        SCOPED_TRACE(line);
        const std::string answer = client.Command(line);
        const std::string_view wanted(expected);
        // The 24 characters are the length of the compared text. Only the start of this message is
        // fixed here; the reason after the colon is left open.
        if (wanted.substr(0, 24) == "# Bad regular expression") {
            const size_t at = answer.find(wanted);
            ASSERT_NE(at, std::string::npos) << answer;
            // The first line feed after the message's start is the last character of the answer,
            // so the message is one line and nothing follows it.
            EXPECT_EQ(answer.find('\n', at), answer.size() - 1) << answer;
            EXPECT_EQ(answer.substr(answer.size() - 3), ".\r\n");
        } else if (std::string_view(line) == "find nosuchfile") {
            // The backslash is the end of the "working..." line; a blank line and the message have
            // to follow it directly.
            EXPECT_NE(answer.find("\\\r\n\r\n# No matches were found.\r\n"), std::string::npos)
                << answer;
        } else {
            EXPECT_EQ(answer, wanted);
        }
    }
    client.Take();
    client.Send("quit\r\n");
    EXPECT_TRUE(client.WaitForClose());
    EXPECT_NE(client.Take().find("# Bye.\r\n"), std::string::npos);
}

TEST(Commands, SettingsShapeTheFind) {
    RunningServer server;
    ArchieClient client(server.port());
    client.Login();
    // The value is a list with colons between the domains, and case doesn't matter: "UK" lets
    // ftp.gamma.co.uk through. The sub search ignores case as well, so XLOCK finds xlock.
    EXPECT_EQ(client.Command("set match_domain de:UK"), "");
    EXPECT_EQ(client.Command("set match_path pub"), "");
    EXPECT_EQ(client.Command("set sortby rsize"), "");
    // Without status the answer has no "working..." line, which is checked further down.
    EXPECT_EQ(client.Command("unset status"), "");
    const std::string answer = client.Command("find XLOCK");
    EXPECT_EQ(answer.substr(0, answer.find('\n') + 1),
              "# Search type: sub, Domain: de:UK, Path: pub.\r\n");
    // Smallest first.
    EXPECT_EQ(HitsOf(answer),
              (std::vector<std::string>{"ftp.alpha.de:xlock.tar.Z", "ftp.alpha.de:xlock",
                                        "ftp.alpha.de:XLOCK.README", "ftp.gamma.co.uk:axlockb.txt",
                                        "ftp.alpha.de:xlock-2.3.tar.Z", "ftp.gamma.co.uk:xlock.zip",
                                        "ftp.alpha.de:xlock.zip"}))
        << answer;
    // A host line each time the host changes, as the sorted hits come.
    EXPECT_EQ(ParseResultLines(answer)[0].kind, "host");
    // The hits above go from alpha to gamma, alpha, gamma and alpha again, which makes five "Host"
    // lines. Counting the letter is enough because nothing else in this answer has a capital H.
    EXPECT_EQ(std::count(answer.begin(), answer.end(), 'H'), 5) << answer;
    EXPECT_EQ(answer.find("working"), std::string::npos);
    EXPECT_EQ(client.Command("set maxhits 2"), "");
    EXPECT_EQ(HitsOf(client.Command("prog xlock")).size(), 2u);
    // Zero is a real limit, not a way to switch the limit off: the same search now finds nothing.
    EXPECT_EQ(client.Command("set maxhits 0"), "");
    EXPECT_NE(client.Command("fi xlock").find("# No matches were found."), std::string::npos);
    EXPECT_EQ(client.Command("set maxhits 100"), "");
    // The filters and the sorting go back to their defaults, so the search for two names below
    // isn't narrowed and its hits come in the order of the names.
    EXPECT_EQ(client.Command("unset match_domain"), "");
    EXPECT_EQ(client.Command("unset match_path"), "");
    EXPECT_EQ(client.Command("set sortby none"), "");
    // Each name gets its own ">>" heading and its own hits, so both of the xlock.zip hits come
    // before the one for requiem.tar.gz.
    const std::string two = client.Command("find xlock.zip requiem.tar.gz");
    EXPECT_NE(two.find("\r\n>> xlock.zip\r\n"), std::string::npos) << two;
    EXPECT_NE(two.find("\r\n>> requiem.tar.gz\r\n"), std::string::npos);
    EXPECT_EQ(HitsOf(two),
              (std::vector<std::string>{"ftp.alpha.de:xlock.zip", "ftp.gamma.co.uk:xlock.zip",
                                        "ftp.uni-bremen.de:requiem.tar.gz"}));
}

TEST(Commands, PagerStopsEachScreenUntilQ) {
    RunningServer server;
    ArchieClient client(server.port());
    client.Login();
    // Rows come before columns here, so this is a screen of 10 lines, small enough for the xlock
    // answer to need several.
    EXPECT_EQ(client.Command("set term dumb 10 80"), "");
    EXPECT_EQ(client.Command("pager"), "");
    client.Take();
    client.Send("find xlock\r\n");
    ASSERT_TRUE(client.WaitForEnd(":"));
    std::string screen = client.Take();
    screen.erase(0, screen.find('\n') + 1); // the echo
    // Nine lines (a screen of ten less the prompt line), then the prompt.
    EXPECT_EQ(std::count(screen.begin(), screen.end(), '\n'), 9) << screen;
    // A wait is needed to show that nothing comes: a check made at once would pass even if more
    // output was on its way.
    client.ReceiveFor(300ms);
    EXPECT_EQ(client.pending(), "") << "output went on past the pager prompt";
    client.Send(" ");
    ASSERT_TRUE(client.WaitForEnd(":"));
    screen = client.Take();
    // Backspace, blank, backspace wipes the one-character ":" prompt from the terminal before the
    // next screen is written over it.
    EXPECT_EQ(screen.substr(0, 3), "\b \b");
    EXPECT_EQ(std::count(screen.begin(), screen.end(), '\n'), 9) << screen;
    client.Send("\r\n"); // one line more
    ASSERT_TRUE(client.WaitForEnd(":"));
    screen = client.Take();
    EXPECT_EQ(std::count(screen.begin(), screen.end(), '\n'), 1) << screen;
    client.Send("q\r\n");
    ASSERT_TRUE(client.WaitForEnd("archie> "));
    client.Take();

    // To the end: "(END)" holds the screen until q.
    client.Send("find xlock\r\n");
    // Each turn gives "(END)" half a second to appear; if it doesn't, a ":" prompt must be there
    // and a space asks for the next screen. Ten turns are the limit, so a pager that never ends
    // fails the check after the loop. Nothing is taken inside the loop, so the text of all the
    // screens adds up.
    for (int i = 0; i < 10 && !client.WaitForEnd("(END)", 500ms); ++i) {
        ASSERT_TRUE(client.WaitForEnd(":"));
        client.Send(" ");
    }
    ASSERT_TRUE(client.WaitForEnd("(END)"));
    // What a terminal shows: each backspace takes back the character before it.
    std::string all;
    // For ":\b \b" the colon goes in and out, then the blank does, so nothing of the prompt is
    // left between two lines of the answer. The check for an empty string matters because pop_back
    // on one is undefined.
    for (const char c : client.Take())
        if (c != '\b')
            all += c;
        else if (!all.empty())
            all.pop_back();
    EXPECT_EQ(HitsOf(all).size(), 9u) << all;
    // A space moves on from ":" but not from "(END)"; the prompt stays until q.
    client.Send(" ");
    ASSERT_TRUE(client.WaitForEnd("(END)"));
    client.Send("q");
    ASSERT_TRUE(client.WaitForEnd("archie> "));

    EXPECT_EQ(client.Command("unset pager"), "");
    // The same search without the pager gives the same nine hits and no backspaces, so paging
    // neither loses nor repeats a line.
    const std::string whole = client.Command("find xlock");
    EXPECT_EQ(HitsOf(whole).size(), 9u);
    EXPECT_EQ(whole.find('\b'), std::string::npos);
}

TEST(Commands, HelpModeWalksTheTopics) {
    RunningServer server;
    ArchieClient client(server.port());
    client.Login();
    // The second argument is the prompt that ends the answer, so each call also checks which help
    // level the session is in.
    std::string text = client.Command("help", "help> ");
    EXPECT_NE(text.find("These are the commands you can use in help:"), std::string::npos);
    text = client.Command("set", "help set> ");
    EXPECT_NE(text.find("set <variable> [<value>]"), std::string::npos);
    text = client.Command("?", "help set> ");
    EXPECT_EQ(text.substr(0, 17), "# Subtopics:\r\n#\r\n");
    EXPECT_NE(text.find("match_domain"), std::string::npos);
    // A topic with no topics below it prints its text and leaves the prompt at the level above,
    // here "help set> ".
    text = client.Command("sortby", "help set> ");
    EXPECT_NE(text.find("The 'sortby' variable describes"), std::string::npos);
    EXPECT_EQ(client.Command("nosuch", "help set> "), "# Can't find help on `nosuch'.\r\n");
    // A dot goes up one level, and an empty line at the top leaves help mode.
    EXPECT_EQ(client.Command(".", "help> "), "");
    EXPECT_EQ(client.Command("", "archie> "), "");
    // Help can be entered at a topic directly; since search has nothing below it, the session
    // lands in "help set> ". From there "done" goes straight back to the command prompt, past the
    // top level.
    text = client.Command("help set search", "help set> ");
    EXPECT_NE(text.find("exact_subcase"), std::string::npos);
    EXPECT_EQ(client.Command("done", "archie> "), "");
}

TEST(Commands, SeveralSessionsAtOnce) {
    RunningServer server;
    constexpr int count = 8;
    std::vector<std::unique_ptr<ArchieClient>> clients;
    for (int i = 0; i < count; ++i) {
        clients.push_back(std::make_unique<ArchieClient>(server.port()));
        clients.back()->Login();
    }
    // Entry i % 4 of the three tables belongs together, so each search type is used by two of the
    // eight sessions. The expected counts all differ, so a setting that leaked from one session
    // into another would show up as a wrong count.
    const char* methods[] = {"sub", "exact", "regex", "subcase"};
    const char* patterns[] = {"xlock", "xlock.zip", "^xlock\\.", "XLOCK"};
    const size_t expected[] = {9, 2, 4, 1};
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    // All clients are logged in before the first thread starts, so the sessions exist side by
    // side. Each thread copies i, because the loop goes on changing it, and uses only its own
    // client; the atomic counter is the only thing they write in common.
    for (int i = 0; i < count; ++i)
        threads.emplace_back([&, i] {
            ArchieClient& c = *clients[i];
            // The set must answer with nothing. After a first failure ok stays false and the &&
            // skips the remaining searches of this thread.
            bool ok = c.Command(std::string("set search ") + methods[i % 4]).empty();
            for (int round = 0; round < 5; ++round)
                ok = ok && HitsOf(c.Command(std::string("find ") + patterns[i % 4])).size() ==
                               expected[i % 4];
            if (ok)
                ++good;
        });
    // The threads refer to the clients and the counter on this stack frame, so they must be joined
    // before the count is read and before the test returns.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(good, count);
}

// ---------------------------------------------------------------------------------------------
// A client that works like the door: blocks of at most 246 bytes, "login: " answered only in a
// block without "ast ", "assword: " with an empty line, the next command at each prompt (the
// last "rchie" of a block followed by ">" with no line feed in between), "quit" with a line
// feed alone.

struct DoorRun {
    std::string answer; // what came from the find on, the prompt after it included
    bool quitSent = false;
    bool closed = false;
};

// Looks at the last "rchie" in the block and asks for a ">" after it on the same line. In "archie>
// " they are at 1 and 6 with no line feed, so it is a prompt; "archie" alone and "archie\r\n>" are
// not. Leaving out the first letter makes the case of the "a" irrelevant.
bool HoldsPrompt(const std::string& block) {
    const size_t at = block.rfind("rchie");
    if (at == std::string::npos)
        return false;
    const size_t mark = block.find('>', at);
    const size_t lineFeed = block.find('\n', at);
    return mark != std::string::npos && (lineFeed == std::string::npos || lineFeed > mark);
}

// Plays the whole session one block at a time. Each decision looks at the current block only,
// never at text joined from several, so a prompt that is split over two blocks goes unseen. The
// commands go out one for each prompt, and quit follows when none are left.
DoorRun RunLikeTheDoor(uint16_t port, const std::vector<std::string>& commands) {
    ClientPolicy door;
    door.receiveLimit = 246;
    ArchieClient client(port, door);
    DoorRun run;
    size_t next = 0;
    bool capturing = false;
    // Two limits keep this from hanging: 2000 blocks in all, and five seconds without a block. In
    // both cases quitSent stays false, which is how the tests notice a missed prompt.
    for (int blocks = 0; blocks < 2000 && !run.quitSent; ++blocks) {
        const auto block = client.ReceiveBlock(5s);
        if (!block)
            break;
        // This comes before the prompt check, so the block that holds the closing prompt is still
        // added to the answer.
        if (capturing)
            run.answer += *block;
        if (block->find("ast ") == std::string::npos && block->find("ogin: ") != std::string::npos)
            client.Send("archie\r\n");
        if (block->find("assword: ") != std::string::npos)
            client.Send("\r\n");
        if (!HoldsPrompt(*block))
            continue;
        if (next < commands.size()) {
            // Only the answer to a find is collected: the next command that is something else
            // switches it off, and several finds in a row are joined into one text.
            capturing = commands[next].rfind("find ", 0) == 0;
            client.Send(commands[next++] + "\r\n");
        } else {
            client.Send("quit\n");
            run.quitSent = true;
        }
    }
    // Quit was sent or the loop gave up; a session that is still open makes this false after the
    // client's wait.
    run.closed = client.WaitForClose();
    return run;
}

TEST(DoorLikeClient, RunsItsCommandsAndNothingElseArrives) {
    const std::vector<std::string> commands = {"set match_domain de", "set match_path pub",
                                               "set search sub",      "set sortby none",
                                               "unset pager",         "find xlock"};
    // The same commands must work with and without the password prompt; only one line of the
    // expected log differs.
    for (const bool password : {false, true}) {
        SCOPED_TRACE(password ? "with password prompt" : "without password prompt");
        const std::string log = TempPath(password ? "password" : "plain");
        SiteSettings site;
        site.askPassword = password;
        site.lastLogin = LastLoginLine::AfterLogin;
        DoorRun run;
        {
            // The server lives in this block only, so its log is finished before it is read. The
            // run is declared outside to outlive it.
            RunningServer server(site, log);
            run = RunLikeTheDoor(server.port(), commands);
        }
        EXPECT_TRUE(run.quitSent);
        EXPECT_TRUE(run.closed);
        // The two filters leave the five hits on ftp.alpha.de of the seven that the wider "de:UK"
        // gave in the test above.
        EXPECT_EQ(HitsOf(run.answer).size(), 5u) << run.answer;
        // Eight characters are exactly "archie> ", so the answer has to end with the prompt.
        EXPECT_TRUE(HoldsPrompt(run.answer.substr(run.answer.size() - 8))) << run.answer;
        // This is the complete input in order, compared as a whole below, so one extra or missing
        // line fails the test. The client names no terminal type and answers WONT. The window size
        // is in hex, two bytes each: 00 50 is 80 columns and 00 18 is 24 rows.
        std::vector<std::string> expected = {"telnet DO ECHO",
                                             "telnet DO SGA",
                                             "telnet WONT TTYPE",
                                             "telnet WILL NAWS",
                                             "telnet SB NAWS 00 50 00 18",
                                             "login archie\\r\\n"};
        // An empty password still leaves a line in the log, made of its line end alone.
        if (password)
            expected.push_back("password \\r\\n");
        for (const std::string& c : commands)
            expected.push_back("command " + c + "\\r\\n");
        expected.push_back("command quit\\n");
        EXPECT_EQ(ReadLines(log), expected);
    }
}

TEST(DoorLikeClient, FindsEveryPromptOverManySearches) {
    // The pause before a prompt puts it at the start of a block even when the answer before it
    // is longer than one block.
    RunningServer server;
    std::vector<std::string> commands = {"set search sub", "set sortby none", "unset pager"};
    for (const char* pattern : {"README", "xlock", "requiem", "copy", "x", "z", "READ", "lock"})
        commands.push_back(std::string("find ") + pattern);
    for (int i = 0; i < 3; ++i) {
        // One missed prompt is enough to fail a run: the client sends nothing more, the server has
        // nothing to answer, and the loop ends without a quit. All three runs use the same server.
        const DoorRun run = RunLikeTheDoor(server.port(), commands);
        EXPECT_TRUE(run.quitSent) << "a prompt went unseen";
    }
}

// ---------------------------------------------------------------------------------------------
// Fault switches.

TEST(Faults, CloseAfterNBytesOfTheAnswer) {
    SiteSettings site;
    site.faults.closeAfterAnswerBytes = 100;
    RunningServer server(site);
    ArchieClient client(server.port());
    client.Login();
    // Marks where the login ended in the raw bytes, so that only what follows the command is
    // measured.
    const size_t before = client.RawReceived().size();
    client.Send("find xlock\r\n");
    ASSERT_TRUE(client.WaitForClose());
    const std::string after = client.RawReceived().substr(before);
    const std::string echo = "find xlock\r\n";
    ASSERT_EQ(after.substr(0, echo.size()), echo);
    // The limit counts the answer alone. The echo of the command is taken off first, and exactly
    // 100 bytes must remain, starting with the usual first line.
    EXPECT_EQ(after.size() - echo.size(), 100u) << after;
    EXPECT_EQ(after.substr(echo.size(), 19), "# Search type: sub.");
}

TEST(Faults, StallBeforeTheChosenPrompt) {
    SiteSettings site;
    site.faults.stallBeforePromptMs = 1500;
    // Prompts are counted from one: the login brings the first, and the one after "show search" is
    // the second.
    site.faults.stallPrompt = 2;
    RunningServer server(site);
    ArchieClient client(server.port());
    client.Login(); // the first prompt comes at once
    client.Send("show search\r\n");
    ASSERT_TRUE(client.WaitFor("value `sub'.\r\n"));
    // Half a second is well inside the stall of 1.5 seconds, so the prompt must still be missing
    // here; the five seconds below leave ample time for it to arrive.
    client.ReceiveFor(500ms);
    EXPECT_EQ(client.pending().find("archie> "), std::string::npos) << "the prompt did not stall";
    EXPECT_TRUE(client.WaitForEnd("archie> ", 5s));
    // The session has to be usable after the stall, with its answers and prompts still in step.
    EXPECT_EQ(client.Command("show search"), "# `search' (type string) has the value `sub'.\r\n");
}

TEST(Faults, AStalledSessionEndsWhenItsClientHangsUp) {
    SiteSettings site;
    site.faults.stallBeforePromptMs = 60000;
    site.faults.stallPrompt = 2;
    RunningServer server(site);
    {
        ArchieClient client(server.port());
        client.Login();
        client.Send("show search\r\n");
        // The answer has arrived but its prompt is held back, so the session is in its stall when
        // the client goes out of scope and closes the connection.
        ASSERT_TRUE(client.WaitFor("value `sub'.\r\n"));
    }
    // The stall would last a minute, so five seconds are only enough if the session notices the
    // hang-up during it instead of waiting to the end.
    EXPECT_TRUE(server.SessionsEnd(5s));
}

TEST(Faults, PromptSplitOverTwoWrites) {
    SiteSettings site;
    site.faults.splitPrompt = true;
    // The pause gives the client time to read the first part before the second is sent, so the two
    // arrive as separate blocks.
    site.faults.splitPromptPauseMs = 300;
    RunningServer server(site);
    ArchieClient client(server.port());
    client.Login();
    const auto& blocks = client.rawBlocks();
    ASSERT_GE(blocks.size(), 2u);
    EXPECT_EQ(blocks.back(), "> ");
    const std::string& first = blocks[blocks.size() - 2];
    EXPECT_EQ(first.substr(first.size() - 6), "archie");
    // This is what the fault is for: the door-like client, which judges one block at a time, finds
    // no prompt in the first part, nor in "> " alone.
    EXPECT_FALSE(HoldsPrompt(first));
}

TEST(Faults, OverlongLineInTheAnswer) {
    SiteSettings site;
    site.faults.overlongLine = 3000;
    RunningServer server(site);
    ArchieClient client(server.port());
    client.Login();
    const std::string answer = client.Command("find requiem");
    size_t longest = 0;
    std::string line;
    for (const std::string& l : LinesOf(answer))
        if (l.size() > longest) {
            longest = l.size();
            line = l;
        }
    // LinesOf has taken off the line end, so the 3000 counts the visible characters only.
    EXPECT_EQ(longest, 3000u);
    // The long line starts with the usual columns of a file line, which is why it is read as a hit
    // and counted below.
    EXPECT_EQ(line.rfind("      FILE    -rw-r--r--", 0), 0u);
    EXPECT_EQ(HitsOf(answer).size(), 4u); // the three hits and the long one
}

TEST(Faults, TelnetBurstBeforeTheAnswerLeavesTheTextWhole) {
    SiteSettings site;
    site.faults.telnetBurst = 40;
    RunningServer server(site);
    ArchieClient client(server.port());
    client.Login();
    // Commands from the login are already in the list, so only the growth from here on is compared
    // with the 40 of the burst.
    const size_t before = client.commands().size();
    const std::string answer = client.Command("find requiem");
    EXPECT_GE(client.commands().size() - before, 40u);
    // The same 12 lines as in the recorded answer: none of the telnet bytes may end up in the text
    // or take some of it away.
    EXPECT_EQ(ParseResultLines(answer).size(), 12u) << answer;
    EXPECT_EQ(client.Command("show search"), "# `search' (type string) has the value `sub'.\r\n");
}

TEST(Faults, RefusedLoginClosesAfterThreeTries) {
    SiteSettings site;
    site.faults.refuseLogin = true;
    RunningServer server(site);
    ArchieClient client(server.port());
    int prompts = 0;
    // The limit of five is above the expected three, so a server that went on asking would be
    // caught by the count instead of keeping the test in the loop. With the connection closed
    // after the third try, the next wait fails and ends it.
    while (prompts < 5 && client.WaitForEnd("login: ", 3s)) {
        ++prompts;
        client.Send("archie\r\n");
        ASSERT_TRUE(client.WaitForEnd("Password: "));
        client.Send("\r\n");
        client.WaitFor("Login incorrect");
    }
    EXPECT_EQ(prompts, 3);
    EXPECT_TRUE(client.WaitForClose());
    // The name and the empty password would be accepted without the fault, so a command prompt
    // here would mean that the refusal didn't hold.
    EXPECT_EQ(client.pending().find("archie> "), std::string::npos);
}

} // namespace
} // namespace trovanda::archie::test
