// The client's reading of the Archie answer: result text frames joined into lines, each line a
// host, a location, a file or directory match, an address, the search type or noise. The list and
// the wait box are stood in for by a vector and a string, filled the way the search window fills
// them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "result_lines.h"

namespace {

using Strings = std::vector<std::string>;

struct ResultList {
    ResultState state{};
    Strings entries;
    std::string waitText;

    ResultList() { ResetResultState(&state); }

    // What the search window does for every completed line.
    void AddLine() {
        const char* text = nullptr;
        switch (ReadResultLine(&state, static_cast<DoorInt>(entries.size()), &text)) {
        case kResultLineSearchType:
            waitText = text;
            break;
        case kResultLineEntry:
            entries.push_back(text);
            waitText = CountMatch(&state);
            break;
        default:
            break;
        }
    }

    void Frame(const std::string& text) {
        for (char c : text) {
            if (JoinResultChar(&state, c))
                AddLine();
        }
    }
};

struct Case {
    const char* name;
    Strings frames;
    Strings entries;
    std::string waitText;
};

const Case kCases[] = {
    {"keywords in any case",
     {"HOST a.example\r\nLOCATION: /x\r\nFile -rw 1 f.txt\r\nhOsT c.example\r\n"
      "location: /y\r\nDiReCtOrY drw 2 dir\r\n"},
     {"ftp://a.example/x/f.txt", "ftp://c.example/y/dir/"},
     "2 matches"},
    {"an address line is added without its leading blanks and counts",
     {"   ftp://h.example/pub/f.zip\r\nftp://g.example/\r\n"},
     {"ftp://h.example/pub/f.zip", "ftp://g.example/"},
     "2 matches"},
    {"Ftp:// is no address and no keyword", {"Ftp://h.example/pub\r\n"}, {}, ""},
    {"search type after leading blanks, in any case",
     {"  # Search type: sub.\r\n", "# SEARCH TYPE: exact\r\n"},
     {},
     "SEARCH TYPE: exact"},
    {"a host name cut between two frames",
     {"Host ftp.uni-br", "emen.de    (134.102.228.9)\r\n    Location: /pub\r\n  FILE -rw y.z\r\n"},
     {"ftp://ftp.uni-bremen.de/pub/y.z"},
     "1 matches"},
    {"CR LF, a bare CR and a bare LF each end a line",
     {"Host a.example\rLocation: /b\nFILE - c\r", "\nFILE - d\r\n\r\n"},
     {"ftp://a.example/b/c", "ftp://a.example/b/d"},
     "2 matches"},
    {"lines of blanks are nothing", {"   \r\n \r\n"}, {}, ""},
    {"file and directory lines before any host or location",
     {"FILE -rw 12 x.txt\r\nDIRECTORY drwx 2 dd\r\n"},
     {"ftp:///x.txt", "ftp:///dd/"},
     "2 matches"},
    {"a line ending in a blank gives an empty name",
     {"Host h.example\r\nFILE -rw name \r\nDIRECTORY drwx name \r\n"},
     {"ftp://h.example/", "ftp://h.example//"},
     "2 matches"},
    {"a host or location line without a word empties it",
     {"Host a.example\r\nLocation: /a\r\nHost\r\nLocation:   \r\nFILE - x\r\n"},
     {"ftp:///x"},
     "1 matches"},
    {"a file or directory line with nothing after the keyword names nothing",
     {"Host a.example\r\nFILE\r\nFILE   \r\nDIRECTORY\r\n"},
     {},
     ""},
    {"other keywords and longer words are noise",
     {"Last updated 04:11 26 Mar 1994\r\narchie> find x\r\nHostname a\r\nFILES a b\r\n"
      "Location:/x\r\n"},
     {},
     ""},
    {"the search type keeps everything after the two first characters",
     {"# Search type: sub, Domain: de:edu.\r\n"},
     {},
     "Search type: sub, Domain: de:edu."},
};

TEST(ResultLines, CaseTable) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ResultList list;
        for (const std::string& frame : c.frames)
            list.Frame(frame);
        EXPECT_EQ(list.entries, c.entries);
        EXPECT_EQ(list.waitText, c.waitText);
        EXPECT_EQ(list.state.matchCount, static_cast<int16_t>(c.entries.size()));
    }
}

// An incomplete line at the end of one search is dropped when the next search starts.
TEST(ResultLines, NextSearchDropsAnIncompleteLine) {
    ResultList list;
    list.Frame("Host old.example\r\nFILE - a\r\nFILE - par");
    ASSERT_EQ(list.entries, Strings{"ftp://old.example/a"});
    list.entries.clear();          // Search empties the list
    list.state.lineLength = 0;     // and the line
    ResetResultState(&list.state); // the wait box opens
    list.Frame("t.zip\r\nFILE - b\r\n");
    EXPECT_EQ(list.entries, Strings{"ftp:///b"});
    EXPECT_EQ(list.state.matchCount, 1);
}

TEST(ResultLines, ListStopsAt500AndTheCountWithIt) {
    ResultList list;
    std::string answer;
    for (int i = 0; i < 520; ++i)
        answer += "ftp://h.example/f" + std::to_string(i) + "\r\n";
    list.Frame("Host before.example\r\n" + answer + "Host after.example\r\nFILE - x\r\n");
    ASSERT_EQ(list.entries.size(), 500u);
    EXPECT_EQ(list.entries.back(), "ftp://h.example/f499");
    EXPECT_EQ(list.waitText, "500 matches");
    EXPECT_EQ(list.state.matchCount, 500);
    // Lines after the cap are not read at all, host lines included.
    EXPECT_STREQ(list.state.currentHost, "before.example");
}

TEST(ResultLines, OverlongLinesWordsAndEntriesAreCut) {
    ResultList list;
    const std::string longHost(300, 'h');
    const std::string longName(400, 'n');
    list.Frame("Host " + longHost + "\r\nLocation: /" + std::string(300, 'l') + "\r\n");
    EXPECT_EQ(std::string(list.state.currentHost), longHost.substr(0, kResultTextSize - 1));
    EXPECT_EQ(strlen(list.state.currentLocation), size_t(kResultTextSize - 1));

    list.Frame("FILE - " + longName + "\r\n");
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(list.entries[0].size(), size_t(kResultTextSize - 1));
    EXPECT_EQ(list.entries[0].substr(0, 6 + 199), ("ftp://" + longHost).substr(0, 199));

    // The line itself holds 259 characters; an address line is added as far as it was kept.
    list.Frame("ftp://" + longName + "\r\n");
    ASSERT_EQ(list.entries.size(), 2u);
    EXPECT_EQ(list.entries[1], ("ftp://" + longName).substr(0, kLineBufferSize - 1));
    EXPECT_EQ(list.state.lineLength, 0);
}

std::string ReadFile(const std::string& name) {
    std::ifstream file(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string WithCrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// The answer cut into frames of 1 to 246 bytes at places chosen by seed.
Strings CutAtRandom(const std::string& answer, uint32_t seed) {
    std::mt19937 cuts(seed);
    Strings frames;
    for (size_t at = 0; at < answer.size();) {
        size_t piece = 1 + cuts() % 246;
        frames.push_back(answer.substr(at, piece));
        at += piece;
    }
    return frames;
}

void ExpectSameListForEveryCut(const std::string& answer, const Strings& expected) {
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        ResultList list;
        for (const std::string& frame : CutAtRandom(answer, seed))
            list.Frame(frame);
        ASSERT_EQ(list.entries, expected) << "cut with seed " << seed;
    }
    ResultList byteByByte;
    for (char c : answer)
        byteByByte.Frame(std::string(1, c));
    EXPECT_EQ(byteByByte.entries, expected);
}

// A real answer of the Prospero-era listing format (Zen and the Art of the Internet, 1992).
TEST(ResultLines, RecordedAnswerGivesTheSameListForEveryCut) {
    std::string answer =
        ReadFile(TROVANDA_SOURCE_DIR "/tests/client/data/client-archie-vine-zen-1992.txt");
    ASSERT_FALSE(answer.empty());
    const Strings expected = {
        "ftp://athene.uni-paderborn.de/local/X11/more_contrib/vine.tar.Z",
        "ftp://emx.utexas.edu/pub/mnt/source/games/vine.tar.Z",
        "ftp://export.lcs.mit.edu/contrib/vine.tar.Z",
    };
    ExpectSameListForEveryCut(WithCrLf(answer), expected);
    ExpectSameListForEveryCut(answer, expected);
}

// The local Archie server's answer to "find requiem" on the historic sample sites.
TEST(ResultLines, ArchieServerAnswerGivesTheSameListForEveryCut) {
    std::string command = std::string("'") + TROVANDA_ARCHIE_PROGRAM + "' find --index '" +
                          TROVANDA_SOURCE_DIR + "/archie/sample/historic-1994.ls-lR' requiem";
    FILE* program = popen(command.c_str(), "r");
    ASSERT_NE(program, nullptr);
    std::string answer;
    char block[4096];
    size_t got;
    while ((got = fread(block, 1, sizeof block, program)) > 0)
        answer.append(block, got);
    ASSERT_EQ(pclose(program), 0) << answer;
    ASSERT_NE(answer.find("Host ftp.uwp.edu"), std::string::npos) << answer;
    const Strings expected = {
        "ftp://ftp.uni-oldenburg.de/pub/unix/databases/REQUIEM/",
        "ftp://ftp.uni-bremen.de/pub/misc/database/requiem.tar.gz",
        "ftp://ftp.uwp.edu/pub/music/lists/queensryche/sounds/sun-audio/requiem.au.Z",
    };
    ExpectSameListForEveryCut(WithCrLf(answer), expected);
}

} // namespace
