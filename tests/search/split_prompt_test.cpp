// Prompts cut by the door's block boundaries: a server that writes exactly the pieces the test
// chooses (each taken by the door before the next is written) cuts the login prompt (also on a
// line longer than the door keeps), the password prompt, a "Last login" line and the first and the
// final Archie prompt at every position, and every search, in text and in GUI mode, must still end
// with its quit and the download question (or the end frame), with every answer sent once and the
// whole answer captured.
//
// The table of the run is printed: one mark per cut position, "+" where the search ran whole.
#include <gtest/gtest.h>

#include <cstdio>

#include "support/piece_server.h"
#include "support/search_peers.h"

using namespace trovanda::host;
using namespace trovanda::test;
using Strings = std::vector<std::string>;

namespace {

const char kGreeting[] = "\r\nSunOS UNIX (orava)\r\n\r\n";
const char kLogin[] = "login: ";
const char kPassword[] = "Password: ";
// 66 bytes: its 64th is the "n" of "login".
const char kLongLogin[] = "Welcome to the Trovanda example site; callers are welcome. login: ";
const char kLastLogin[] = "Last login: Mon Dec 23 21:00:00 from trovanda.example\r\n";
const char kStartUp[] = "\r\n# Bunyip Information Systems, Inc., 1993, 1994, 1995\r\n\r\n"
                        "# `search' (type string) has the value `sub'.\r\n";

std::string Answer() {
    std::string answer = "# Search type: sub.\r\n";
    for (int i = 0; i < 4; ++i) {
        answer += "\r\nHost ftp" + std::to_string(i) + ".trovanda.example    (192.0.2." +
                  std::to_string(i + 1) +
                  ")\r\nLast updated 04:21  7 Aug 1995\r\n\r\n    Location: /pub/packages\r\n"
                  "      FILE    -rw-r--r--     12345  bytes  12:00  5 Apr 1995  zip" +
                  std::to_string(i) + ".tar.gz\r\n";
    }
    return answer;
}

// Which text of the dialogue is cut, and where: the cut falls at offset `at` of that text.
enum class Cut { Login, Password, LastLogin, FirstPrompt, FinalPrompt };

struct CutText {
    const char* name;
    Cut cut;
    std::string prompt;         // the site's Archie prompt
    size_t positions;           // cut offsets 0..positions-1
    std::string login = kLogin; // the line that asks for the login, on a line of its own
    bool asksPassword = true;   // without, the Archie prompt follows the login straight away
};

// Splits text at `at` into the pieces that end the first part and begin the second; an empty piece
// is left out.
void AddCut(PieceServer::Turn& turn, const std::string& before, const std::string& text, size_t at,
            const std::string& after) {
    std::string first = before + text.substr(0, at);
    std::string second = text.substr(at) + after;
    if (!first.empty())
        turn.push_back(first);
    if (!second.empty())
        turn.push_back(second);
}

// The server's side of a search with method sub, empty domain and path, and find text zip. It
// echoes nothing, so that a prompt may follow the door's line on the same line of the dialogue.
std::vector<PieceServer::Turn> Dialogue(const CutText& text, size_t at) {
    const std::string& prompt = text.prompt;
    std::vector<PieceServer::Turn> turns;
    turns.emplace_back();
    if (text.cut == Cut::Login)
        AddCut(turns.back(), kGreeting, text.login, at, "");
    else
        turns.back() = {kGreeting + text.login};
    if (text.asksPassword) {
        turns.emplace_back();
        if (text.cut == Cut::Password)
            AddCut(turns.back(), "", kPassword, at, "");
        else
            turns.back() = {kPassword};
        turns.emplace_back();
        if (text.cut == Cut::LastLogin)
            AddCut(turns.back(), "\r\n", kLastLogin, at, kStartUp + prompt);
        else if (text.cut == Cut::FirstPrompt)
            AddCut(turns.back(), "\r\n" + std::string(kLastLogin) + kStartUp, prompt, at, "");
        else
            turns.back() = {"\r\n" + std::string(kLastLogin) + kStartUp + prompt};
    } else {
        turns.push_back({prompt}); // after the login, on the line the door's answer ended
    }
    turns.push_back({prompt}); // after "set search sub"
    turns.push_back({prompt}); // after "set sortby none"
    turns.push_back({prompt}); // after "unset pager"
    turns.emplace_back();
    if (text.cut == Cut::FinalPrompt)
        AddCut(turns.back(), Answer(), prompt, at, "");
    else
        turns.back() = {Answer() + prompt};
    return turns;
}

// What the door captures: everything after the prompt that ran find, up to the end of the block
// that completes the final prompt with its ">" (a blank cut off behind it comes after the end).
std::string Captured(const CutText& text, size_t at) {
    std::string prompt = text.prompt;
    if (text.cut == Cut::FinalPrompt && at > prompt.find('>'))
        prompt.resize(at);
    return Answer() + prompt;
}

// The lines the door sends.
Strings Lines(const CutText& text) {
    Strings lines = {"archie",      "set search sub", "set sortby none",
                     "unset pager", "find zip",       "quit"};
    if (text.asksPassword)
        lines.insert(lines.begin() + 1, "");
    return lines;
}

// One search in text mode; true when it ran whole.
bool TextSearch(const CutText& text, size_t at) {
    PieceServer server(Dialogue(text, at), std::chrono::seconds(2));
    TestDirectory directory(Ini(server.address()));
    ScriptedCaller caller(std::move(
        CallerScript().HotKey('M').HotKey('F').Line("zip").HotKey('N').Yes().HotKey('B')));
    EXPECT_TRUE(RunNode(caller, {SessionPlan{}}));
    const SessionRecord& record = caller.record();
    Strings lines = server.Lines(std::chrono::seconds(10));
    bool whole = lines == Lines(text) && record.Count(EventKind::YesNo) == 1 &&
                 record.sentFiles().size() == 1 &&
                 record.sentFiles()[0].content == Captured(text, at);
    EXPECT_TRUE(server.piecesKeptApart());
    EXPECT_EQ(lines, Lines(text)) << record.Text();
    EXPECT_EQ(record.Count(EventKind::YesNo), 1u) << record.Text();
    if (record.sentFiles().size() == 1) {
        EXPECT_EQ(record.sentFiles()[0].content, Captured(text, at));
    }
    return whole;
}

// The same search in GUI mode; true when it ran whole.
bool GuiSearch(const CutText& text, size_t at) {
    PieceServer server(Dialogue(text, at), std::chrono::seconds(2));
    TestDirectory directory(Ini("unused.invalid"));
    CallerScript script;
    script.Frame(kServerFrame, server.address()).Frame(kMethodFrame, "SE_SUB");
    script.Frame(kFindFrame, "zip").Frame(kClosingFrame, " ").WhenFrame("1200243;");
    ScriptedCaller caller(std::move(script));
    EXPECT_TRUE(RunNode(caller, {SessionPlan{.kind = SessionKind::Gui, .sessionTag = 11}}));
    const SessionRecord& record = caller.record();
    Strings lines = server.Lines(std::chrono::seconds(10));
    std::string results;
    for (const std::string& frame : TextsStartingWith(record, EventKind::Frame, "1200242;"))
        results += frame.substr(8);
    Strings ends = TextsStartingWith(record, EventKind::Frame, "1200243;");
    bool whole =
        lines == Lines(text) && ends == Strings{"1200243; "} && results == Captured(text, at);
    EXPECT_TRUE(server.piecesKeptApart());
    EXPECT_EQ(lines, Lines(text)) << record.Text();
    EXPECT_EQ(ends, Strings{"1200243; "});
    EXPECT_EQ(results, Captured(text, at));
    return whole;
}

TEST(SplitPrompt, EveryCutPositionEndsTheSearchWithItsQuit) {
    const CutText texts[] = {
        {"login prompt \"login: \"", Cut::Login, "archie> ", sizeof kLogin},
        {"password prompt \"Password: \"", Cut::Password, "archie> ", sizeof kPassword},
        {"\"Last login: \" line", Cut::LastLogin, "archie> ", 14},
        {"first prompt \"archie> \"", Cut::FirstPrompt, "archie> ", 9},
        {"final prompt \"archie> \"", Cut::FinalPrompt, "archie> ", 9},
        {"final prompt \"FUNET-archie> \"", Cut::FinalPrompt, "FUNET-archie> ", 15},
        // Longer than the door keeps of a line: cut where exactly that much of it has come, the
        // line's last bytes must still be read; and the prompt written straight after the login
        // begins a line of its own, however long the login's line was.
        {"login line of 66 bytes", Cut::Login, "archie> ", 66, kLongLogin, false},
    };
    std::string table = "cut text                         offsets  text mode         GUI mode\n";
    for (const CutText& text : texts) {
        std::string textMarks, guiMarks;
        for (size_t at = 0; at < text.positions; ++at) {
            SCOPED_TRACE(std::string(text.name) + " cut at " + std::to_string(at));
            textMarks += TextSearch(text, at) ? '+' : 'x';
            guiMarks += GuiSearch(text, at) ? '+' : 'x';
        }
        char row[200];
        std::snprintf(row, sizeof row, "%-32s 0..%-5zu %-17s %s\n", text.name, text.positions - 1,
                      textMarks.c_str(), guiMarks.c_str());
        table += row;
    }
    std::printf("%s", table.c_str());
}

} // namespace
