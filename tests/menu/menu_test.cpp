// RunMenu and the help menu, driven by the scripted caller through a node window of the host:
// what the caller sees, what the door asks for, and what the form holds afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "baton.h"
#include "configuration.h"
#include "menu_screens.h"
#include "node_window.h"
#include "scripted_caller.h"
#include "menu.h"
#include "session_table.h"

using namespace trovanda::host;

namespace {

// Each test hands a CallerScript and some extra TROVAN.INI lines to RunMenuWith and checks the
// MenuRun that comes back. RunMenuWith reads the configuration, prepares a session, lets RunMenu
// talk to the scripted caller, and copies out the return value, the form and the record. The tests
// look at the record in two ways: as screens, for what the caller saw, and as text lines, which
// Questions and LinesFrom narrow down to what was asked and what followed. A script's end decides
// how the menu ends: the back key, a search, or a caller who is gone.
struct MenuRun {
    // Starts at a value no test expects: RunMenu gives 0 after the back key or a lost connection,
    // and 1 when the caller asks for a search.
    DoorInt result = -1;
    SearchSettings settings{};
    SessionRecord record;
    std::vector<Screen> screens;
    // The record's lines, one per host command, as "print \"...\"", "hot key ... -> ...", ...
    std::vector<std::string> lines;
};

// Cuts at each line feed and keeps empty lines. Text after the last line feed is dropped: "a\nb\n"
// gives "a" and "b", but "a\nb" gives only "a".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// The form as a fresh session has it, with every field filled, for tests that change them.
SearchSettings FilledForm() {
    // The braces zero the whole form first, so method and sort order stay at 0, their first names.
    // The server's port differs from the one in kTestServer, so a test can tell a server kept in
    // the form from the configured default.
    SearchSettings settings{};
    settings.searchCounter = 1;
    std::strcpy(settings.server, "localhost:1600");
    std::strcpy(settings.domain, "edu");
    std::strcpy(settings.path, "pub");
    std::strcpy(settings.findText, "ls-lR");
    return settings;
}

// Reads TROVAN.INI holding iniLines after the loopback DefaultServer, then runs RunMenu once for
// a node whose caller follows script. start: the form to begin with (default: a reset form).
MenuRun RunMenuWith(const std::string& iniLines, CallerScript script,
                    const SearchSettings* start = nullptr) {
    // DefaultServer stands directly under the section line and iniLines follow it, so a test's
    // settings fall into the same section. The directory object is a local of the whole function
    // and stays in place until RunMenu is done.
    ConfigurationDirectory directory(std::string("[TROVANDA]\nDefaultServer=") + kTestServer +
                                     "\n" + iniLines);
    // Must come before ResetSearchSettings: a reset form shows the configured DefaultServer, as
    // the default screen test expects. Reading again on every run also puts this run's settings in
    // force.
    ReadConfiguration();
    auto session = std::make_unique<NodeSession>();
    // Clearing the bytes is valid only while NodeSession is a plain structure without members that
    // need a constructor. The socket and the results file are then set apart, because 0 could be
    // taken for an open descriptor.
    std::memset(session.get(), 0, sizeof(NodeSession));
    session->socket = INVALID_SOCKET;
    session->resultsFile = -1;
    if (start)
        session->settings = *start;
    else
        ResetSearchSettings(&session->settings);

    MenuRun run;
    ScriptedCaller caller(std::move(script), std::chrono::seconds(10));
    Baton baton;
    // The baton is held for the whole life of the window. The inner block makes the window go away
    // before Release, so creating it, running the menu and destroying it all happen under the
    // baton.
    baton.Acquire();
    {
        NodeWindow window(1, caller, baton, 1);
        session->hostWindow = window.handle();
        run.result = RunMenu(session.get());
    }
    baton.Release();
    // The results are copied by value, since the session and the caller end with this function.
    // The record comes before the screens and lines, which are both worked out from the copy.
    run.settings = session->settings;
    run.record = caller.record();
    run.screens = Screens(run.record);
    run.lines = Lines(run.record.Text());
    return run;
}

// The lines of the record from the first one that starts with from (none when it is missing).
std::vector<std::string> LinesFrom(const MenuRun& run, const std::string& from) {
    // rfind with position 0 can match only at the start of the line, so this is a prefix test. The
    // matching line itself is element 0 of the result, and what the door did next is element 1.
    for (size_t i = 0; i < run.lines.size(); ++i)
        if (run.lines[i].rfind(from, 0) == 0)
            return std::vector<std::string>(run.lines.begin() + i, run.lines.end());
    return {};
}

// Keeps the order of the record and leaves out printing and screen clearing. The first three kinds
// are matched by their beginning because arguments and answers follow; a pause has none, so the
// whole line must match.
std::vector<std::string> Questions(const MenuRun& run) {
    std::vector<std::string> asked;
    for (const std::string& line : run.lines)
        if (line.rfind("hot key ", 0) == 0 || line.rfind("input line ", 0) == 0 ||
            line.rfind("show file ", 0) == 0 || line == "pause")
            asked.push_back(line);
    return asked;
}

// A caller who presses the back key at once sees exactly one screen, and the result is 0.
TEST(Menu, DefaultScreenLineByLine) {
    MenuRun run = RunMenuWith("", CallerScript().HotKey('B'));
    EXPECT_EQ(run.result, 0);
    ASSERT_EQ(run.screens.size(), 1u) << run.record.Text();
    EXPECT_EQ(run.screens[0], DefaultMenuScreen(kTestServer, "", "", "exact", "none", ""));
    EXPECT_EQ(run.screens[0][2],
              std::string("Archie [S]erver") + std::string(9, ' ') + ": " + kTestServer);
    EXPECT_EQ(run.lines.front(), "clear screen");
    EXPECT_EQ(run.lines[1], "macros \"@7@\" -> \"\\x1b[0;37m\"");
    // The accepted keys are listed in the order of the menu: the six items S, D, P, M, O and F,
    // then search, help and back.
    EXPECT_EQ(Questions(run), std::vector<std::string>{"hot key \"SDPMOFNHB\" -> \"B\""});
    // Every line is ended by a bare carriage return of its own.
    EXPECT_EQ(run.lines[4], "print \"\\r\"");
}

// The column of the colons follows the longest configured label. "Sort the whole result list [O]"
// has 30 characters, so the colon comes after 31; the find label of the second row has 39, so it
// comes after 40. That label also holds a colon of its own, which must not disturb the alignment.
TEST(Menu, ItemLabelsShareTheWidthOfTheLongest) {
    struct Row {
        const char* ini;
        std::vector<std::string> items;
    };
    const Row rows[] = {
        {"Sort=Sort the whole result list [O]\n",
         {"Archie [S]erver                : localhost:1525", "Search only [D]omain(s)        : ",
          "Search only [P]ath(s)          : ", "[M]ethod                       : exact",
          "Sort the whole result list [O] : none", "[F]ind what                    : "}},
        {"Find=The text to look for in file names: [F]\n",
         {"Archie [S]erver                         : localhost:1525",
          "Search only [D]omain(s)                 : ",
          "Search only [P]ath(s)                   : ",
          "[M]ethod                                : exact",
          "S[O]rt Result by                        : none",
          "The text to look for in file names: [F] : "}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ini);
        MenuRun run = RunMenuWith(row.ini, CallerScript().HotKey('B'));
        ASSERT_EQ(run.screens.size(), 1u) << run.record.Text();
        EXPECT_EQ(std::vector<std::string>(run.screens[0].begin() + 2, run.screens[0].begin() + 8),
                  row.items);
    }
}

// Two items may be given the same key, and one press then does the work of both. The small x set
// for the domain appears as a capital in the key list, so it is the same key as the server's X.
TEST(Menu, HotKeysSharingALetterAllActInMenuOrder) {
    MenuRun items =
        RunMenuWith("ServerKey=X\nDomainKey=x\n",
                    CallerScript().HotKey('X').Line("127.0.0.1:1600").Line("edu").HotKey('B'));
    std::vector<std::string> afterX = LinesFrom(items, "hot key");
    // Keeps the key press, the two prompts with their answers, and the clearing for the next
    // screen. If the record were shorter, resize would fill up with empty strings and the
    // comparison would fail without reading past the end.
    afterX.resize(6);
    EXPECT_EQ(afterX, (std::vector<std::string>{"hot key \"XXPMOFNHB\" -> \"X\"",
                                                "print \"Archie [S]erver         \"",
                                                "input line 100 -> \"127.0.0.1:1600\"",
                                                "print \"Search only [D]omain(s) \"",
                                                "input line 100 -> \"edu\"", "clear screen"}));
    EXPECT_STREQ(items.settings.server, "127.0.0.1:1600");
    EXPECT_STREQ(items.settings.domain, "edu");

    // The same holds for items that ask nothing: one press of Z moves both the method and the sort
    // order from 0 to 1.
    MenuRun cycles =
        RunMenuWith("MethodKey=Z\nSortKey=Z\n", CallerScript().HotKey('Z').HotKey('B'));
    EXPECT_EQ(cycles.settings.method, 1);
    EXPECT_EQ(cycles.settings.sortOrder, 1);

    // In the help menu too: one press shows both files, in order.
    MenuRun help = RunMenuWith("ServerKey=X\nDomainKey=X\n",
                               CallerScript().HotKey('H').HotKey('X').HotKey('B'));
    // The help menu accepts only the four items that have a help file, and back. After the second
    // file the main menu asks again without another help screen, so the one B left in the script
    // ends the run.
    EXPECT_EQ(
        Questions(help),
        (std::vector<std::string>{"hot key \"XXPMOFNHB\" -> \"H\"", "hot key \"XXPMB\" -> \"X\"",
                                  "show file \"TROVANS.TXT\"", "pause", "show file \"TROVAND.TXT\"",
                                  "pause", "hot key \"XXPMOFNHB\" -> \"B\""}));
}

TEST(Menu, SmallLettersAndSignsAsHotKeys) {
    // Only the first character of "fx" counts, and small letters become capitals, so the keys are
    // F and Q. The question mark stays as it is. The first Q leaves the help menu and the second
    // leaves the main menu, since both use the configured back key.
    MenuRun run =
        RunMenuWith("FindKey=fx\nBackKey=q\nHelpKey=?\n",
                    CallerScript().HotKey('F').Line("ls-lR").HotKey('?').HotKey('Q').HotKey('Q'));
    EXPECT_EQ(run.result, 0);
    EXPECT_STREQ(run.settings.findText, "ls-lR");
    EXPECT_EQ(Questions(run), (std::vector<std::string>{
                                  "hot key \"SDPMOFN?Q\" -> \"F\"", "input line 100 -> \"ls-lR\"",
                                  "hot key \"SDPMOFN?Q\" -> \"?\"", "hot key \"SDPMQ\" -> \"Q\"",
                                  "hot key \"SDPMOFN?Q\" -> \"Q\""}));
}

TEST(Menu, MethodAndSortKeysCycleThroughTheConfiguredNames) {
    // Configured names are shown, not the built-in ones.
    std::vector<std::string> methods = {"exact",
                                        "substring",
                                        "substring, case sensitive",
                                        "regex (ed style)",
                                        "first exact, then substring",
                                        "first exact, then substr/case",
                                        "first exact, then regular expression"};
    // The position in each list is the number held in the form. Of these names only two come from
    // the configuration below: number 3 of the methods and number 7 of the sort orders.
    std::vector<std::string> sorts = {"none",
                                      "hostname",
                                      "time, latest first",
                                      "size, largest first",
                                      "filename",
                                      "hostname, reverse",
                                      "time, oldest first",
                                      "smallest first",
                                      "filename, reverse"};
    CallerScript script;
    // As many presses as there are names, so each setting goes through its whole list and returns
    // to the first.
    for (int i = 0; i < 7; ++i)
        script.HotKey('M');
    for (int i = 0; i < 9; ++i)
        script.HotKey('O');
    script.HotKey('B');
    MenuRun run = RunMenuWith("Regex=regex (ed style)\nrsize=smallest first\n", std::move(script));
    // One screen at the start and one after each of the 16 presses.
    ASSERT_EQ(run.screens.size(), 17u) << run.record.Text();
    for (size_t i = 0; i < run.screens.size(); ++i) {
        SCOPED_TRACE(i);
        // Screens 0 to 6 show methods 0 to 6 while the sort order rests at 0. Screen 7 follows the
        // seventh M, so the method is back at 0. From there the sort order is i - 7, and on screen
        // 16 it is 9, which wraps to 0.
        size_t method = i < 7 ? i : 0;
        size_t sort = i < 7 ? 0 : i - 7;
        EXPECT_EQ(run.screens[i][5], "[M]ethod                : " + methods[method]);
        EXPECT_EQ(run.screens[i][6], "S[O]rt Result by        : " + sorts[sort % 9]);
    }
    EXPECT_EQ(run.settings.method, 0);
    EXPECT_EQ(run.settings.sortOrder, 0);
}

// An empty answer clears a field, except for the server, which keeps its old value.
TEST(Menu, EmptyAnswerKeepsTheServerAndEmptiesTheOtherFields) {
    struct Row {
        char key;
        const char* field;
        const char* expected;
    };
    const Row rows[] = {
        {'S', "server", "localhost:1600"},
        {'D', "domain", ""},
        {'P', "path", ""},
        {'F', "findText", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.field);
        SearchSettings start = FilledForm();
        MenuRun run = RunMenuWith("", CallerScript().HotKey(row.key).Line("").HotKey('B'), &start);
        SearchSettings expected = FilledForm();
        // Changes only the field that was asked for in a fresh copy of the form. The other three
        // keep their starting values there, so the comparisons below also catch an answer that
        // lands in the wrong field.
        char* field = row.key == 'S'   ? expected.server
                      : row.key == 'D' ? expected.domain
                      : row.key == 'P' ? expected.path
                                       : expected.findText;
        std::strcpy(field, row.expected);
        EXPECT_STREQ(run.settings.server, expected.server);
        EXPECT_STREQ(run.settings.domain, expected.domain);
        EXPECT_STREQ(run.settings.path, expected.path);
        EXPECT_STREQ(run.settings.findText, expected.findText);
        ASSERT_EQ(run.screens.size(), 2u) << run.record.Text();
        // The second screen is the one drawn after the answer, so it must show the changed form
        // too.
        EXPECT_EQ(run.screens[1], DefaultMenuScreen(expected.server, expected.domain, expected.path,
                                                    "exact", "none", expected.findText));
    }
}

TEST(Menu, AnswersAreAskedForWithTheFieldsCapacity) {
    // As long as the limit the door asks for. The comparisons read each field up to its
    // terminator, so a field must hold 100 characters and a zero byte after them.
    std::string typed(100, 'x');
    MenuRun run = RunMenuWith("", CallerScript()
                                      .HotKey('S')
                                      .Line(typed)
                                      .HotKey('D')
                                      .Line(typed)
                                      .HotKey('P')
                                      .Line(typed)
                                      .HotKey('F')
                                      .Line(typed)
                                      .HotKey('B'));
    EXPECT_EQ(run.settings.server, typed);
    EXPECT_EQ(run.settings.domain, typed);
    EXPECT_EQ(run.settings.path, typed);
    EXPECT_EQ(run.settings.findText, typed);
    for (const std::string& asked : Questions(run)) {
        if (asked.rfind("input line", 0) == 0) {
            // The compared text has 18 characters and ends just before the quoted answer.
            EXPECT_EQ(asked.substr(0, 18), "input line 100 -> ");
        }
    }
}

TEST(Menu, SearchKeyWithoutFindTextRedrawsTheMenuAndStartsNothing) {
    MenuRun run = RunMenuWith("", CallerScript().HotKey('N').HotKey('B'));
    EXPECT_EQ(run.result, 0);
    // Element 0 is the press of N, so element 1 is the very next thing the door did.
    std::vector<std::string> after = LinesFrom(run, "hot key \"SDPMOFNHB\" -> \"N\"");
    ASSERT_GE(after.size(), 2u);
    EXPECT_EQ(after[1], "clear screen"); // no message in between
    ASSERT_EQ(run.screens.size(), 2u);
    EXPECT_EQ(run.screens[0], run.screens[1]);
}

TEST(Menu, SearchKeyWithFindTextAsksForTheSearchAtOnce) {
    SearchSettings start = FilledForm();
    // The script has no back key: with a find text in the form, N makes RunMenu return 1 at once.
    // The key press is therefore the last line of the record, with no screen or message after it.
    MenuRun run = RunMenuWith("", CallerScript().HotKey('N'), &start);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.lines.back(), "hot key \"SDPMOFNHB\" -> \"N\"");
}

TEST(Menu, LostConnectionEndsTheMenu) {
    // The key pressed before the hangup still acts, so the method is 1, but the lost carrier is
    // noticed before a second screen is drawn.
    MenuRun hangup = RunMenuWith("", CallerScript().HotKey('M').Hangup());
    EXPECT_EQ(hangup.result, 0);
    EXPECT_EQ(hangup.settings.method, 1);
    EXPECT_EQ(hangup.screens.size(), 1u);
    EXPECT_EQ(hangup.lines.back(), "carrier lost -> yes");

    // A caller gone while the door waits for a hot key: no key acts, and the menu ends.
    MenuRun gone = RunMenuWith("", CallerScript());
    EXPECT_EQ(gone.result, 0);
    EXPECT_EQ(gone.screens.size(), 1u);
    EXPECT_EQ(gone.lines.back(), "carrier lost -> yes");
}

// Each help file leads back to the main menu, not to the help menu, so H has to be pressed again
// before every choice.
TEST(HelpMenu, ScreenAndEveryFileThenBackShowsNothing) {
    MenuRun run = RunMenuWith("", CallerScript()
                                      .HotKey('H')
                                      .HotKey('S')
                                      .HotKey('H')
                                      .HotKey('D')
                                      .HotKey('H')
                                      .HotKey('P')
                                      .HotKey('H')
                                      .HotKey('M')
                                      .HotKey('H')
                                      .HotKey('B')
                                      .HotKey('B'));
    EXPECT_EQ(run.result, 0);
    std::vector<std::string> expected;
    for (const char* file : {"TROVANS.TXT", "TROVAND.TXT", "TROVANP.TXT", "TROVANM.TXT"}) {
        expected.push_back("hot key \"SDPMOFNHB\" -> \"H\"");
        // Character 6 of the file name is the letter after "TROVAN", which is also the key of that
        // item: "TROVANS.TXT" gives S.
        expected.push_back("hot key \"SDPMB\" -> \"" + std::string(1, file[6]) + "\"");
        expected.push_back("show file \"" + std::string(file) + "\"");
        expected.push_back("pause");
    }
    expected.push_back("hot key \"SDPMOFNHB\" -> \"H\"");
    expected.push_back("hot key \"SDPMB\" -> \"B\"");
    expected.push_back("hot key \"SDPMOFNHB\" -> \"B\"");
    EXPECT_EQ(Questions(run), expected);

    // Menu and help screens alternate; every help screen is the same.
    ASSERT_EQ(run.screens.size(), 11u) << run.record.Text();
    // The labels are padded to the same 24 characters as in the main menu, but no colon or value
    // follows. The empty last line is there because the line with the back label is ended too.
    const Screen help = {"\x1b[0;37mTrovanda 1.5",
                         "",
                         "*** Show Help on: ***",
                         "",
                         "Archie [S]erver         ",
                         "Search only [D]omain(s) ",
                         "Search only [P]ath(s)   ",
                         "[M]ethod                ",
                         "",
                         "[B]ack",
                         ""};
    for (size_t i = 0; i < run.screens.size(); ++i) {
        SCOPED_TRACE(i);
        // The first screen is the main menu, so the five help screens have odd numbers and the six
        // menu screens even ones. Showing a file and pausing add no screen.
        if (i % 2 == 1)
            EXPECT_EQ(run.screens[i], help);
        else
            EXPECT_EQ(run.screens[i], DefaultMenuScreen(kTestServer, "", "", "exact", "none", ""));
    }
    // The back key of the help menu goes straight back to the menu.
    std::vector<std::string> back = LinesFrom(run, "hot key \"SDPMB\" -> \"B\"");
    // LinesFrom gives nothing when the line is missing, so the size is checked before element 1 is
    // read.
    ASSERT_GE(back.size(), 2u);
    EXPECT_EQ(back[1], "clear screen");
}

TEST(HelpMenu, ConfiguredHelpLineAndLabels) {
    // Changing a label does not change its key: H and B still work. The back label is configured
    // once and appears in the help menu as well, and "[M]atching" is padded to 24 characters like
    // the label it replaces.
    MenuRun run = RunMenuWith("HelpLine=Help on what?\nBack=Return [B]\nMethod=[M]atching\n",
                              CallerScript().HotKey('H').HotKey('B').HotKey('B'));
    ASSERT_EQ(run.screens.size(), 3u) << run.record.Text();
    EXPECT_EQ(run.screens[1],
              (Screen{"\x1b[0;37mTrovanda 1.5", "", "Help on what?", "", "Archie [S]erver         ",
                      "Search only [D]omain(s) ", "Search only [P]ath(s)   ",
                      "[M]atching              ", "", "Return [B]", ""}));
}

} // namespace
