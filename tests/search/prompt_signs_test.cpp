// The prompt signs of received blocks, on the unit alone (no socket): a table of blocks, each read
// behind the line it continues, with what it says to the search and the line carried on; then
// every case cut at every position into two blocks, which must say the same between them, each
// sign in exactly one block.
#include "prompt_signs.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Signs {
    bool login = false;    // AsksForLogin
    bool password = false; // passwordPrompt
    bool prompt = false;   // archiePrompt
};

std::string Describe(const Signs& s) {
    return std::string(s.login ? "login " : "") + (s.password ? "password " : "") +
           (s.prompt ? "prompt" : "");
}

// A node's carried line and the reading of one block behind it, as the receive loop does.
class Reader {
  public:
    explicit Reader(DoorInt lineStart) { ForgetLineTail(&session_, lineStart); }

    Signs Read(const std::string& block) {
        char text[kLineTailSize - 1 + 1024 + 1] = {};
        DoorInt tail = PutLineTail(&session_, text);
        block.copy(text + tail, block.size());
        text[tail + block.size()] = 0;
        BlockSigns signs;
        ReadBlockSigns(text, tail, session_.lineTailStart, &signs);
        CarryLineTail(&session_, text, tail + static_cast<DoorInt>(block.size()),
                      signs.lastLineStart);
        return {AsksForLogin(&signs) != 0, signs.passwordPrompt != 0, signs.archiePrompt != 0};
    }

    std::string carried() const { return session_.lineTail; }
    DoorInt carriedStart() const { return session_.lineTailStart; }

  private:
    NodeSession session_ = {};
};

struct Case {
    const char* name;
    const char* before; // an earlier block of the same line, read first ("" = none)
    DoorInt lineStart;  // how the line before `before` began
    const char* block;
    Signs expected;
    const char* carried; // the line carried on afterwards
    DoorInt carriedStart = kLineStartKept;
};

const std::string kLong(70, 'x'); // longer than a carried line holds

// clang-format off
const Case kCases[] = {
    {"login question",           "", kLineStartKept, "\r\nlogin: ",               {true, false, false},  "login: "},
    {"password question",        "", kLineStartKept, "Password: ",                {false, true, false},  "Password: "},
    {"last login line",          "", kLineStartKept, "Last login: Mon Dec 23\r\n", {false, false, false}, ""},
    {"last login cut at its o",  "Last l", kLineStartKept, "ogin: Mon Dec 23\r\n", {false, false, false}, ""},
    {"prompt",                   "", kLineStartKept, "archie> ",                  {false, false, true},  "archie> "},
    {"site prompt",              "", kLineStartKept, "\r\nFUNET-archie> ",         {false, false, true},  "FUNET-archie> "},
    {"prompt completed",         "arch", kLineStartKept, "ie> ",                  {false, false, true},  "archie> "},
    {"prompt mark completes",    "archie", kLineStartKept, ">",                   {false, false, true},  "archie>"},
    {"prompt seen before",       "archie>", kLineStartKept, " ",                  {false, false, false}, "archie> "},
    {"echoed command after it",  "", kLineStartKept, "archie> find zip\r\n",       {false, false, true},  ""},
    {"not first on its line",    "", kLineStartKept, "# Domain: de:archie>.\r\n",  {false, false, false}, ""},
    {"listed file",              "", kLineStartKept, "  FILE x.archie>y\r\n",      {false, false, false}, ""},
    {"after the door's line",    "", kLineStartAfterDoorLine, "  archie> ",       {false, false, true},  "  archie> ", kLineStartAfterDoorLine},
    {"line start lost",          "", kLineStartLost, "archie> ",                  {false, false, false}, "archie> ", kLineStartLost},
    {"carried line is the last", "", kLineStartKept, "one\ntwo\nthr",              {false, false, false}, "thr"},
};
// clang-format on

TEST(PromptSigns, TableOfBlocks) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Reader reader(c.lineStart);
        if (*c.before)
            reader.Read(c.before);
        Signs got = reader.Read(c.block);
        EXPECT_EQ(Describe(got), Describe(c.expected));
        EXPECT_EQ(reader.carried(), c.carried);
        EXPECT_EQ(reader.carriedStart(), c.carriedStart);
    }
}

// A line longer than the carried tail loses its start: what is carried is its last 63 bytes, and
// a prompt at its end is no prompt; the next line starts whole again.
TEST(PromptSigns, OverlongLineIsCutAndLosesItsStart) {
    Reader reader(kLineStartKept);
    reader.Read(kLong);
    EXPECT_EQ(reader.carried(), kLong.substr(kLong.size() - (kLineTailSize - 1)));
    EXPECT_EQ(reader.carriedStart(), kLineStartLost);
    EXPECT_FALSE(reader.Read("archie> ").prompt);
    EXPECT_TRUE(reader.Read("\narchie> ").prompt);
    EXPECT_EQ(reader.carriedStart(), kLineStartKept);
}

// Cut anywhere, a block says between its two parts what it says whole, and says it once.
TEST(PromptSigns, EveryCutSaysTheSameOnce) {
    for (const Case& c : kCases) {
        std::string whole = std::string(c.before) + c.block;
        for (size_t at = 0; at <= whole.size(); ++at) {
            SCOPED_TRACE(std::string(c.name) + ", cut at " + std::to_string(at));
            Reader reader(c.lineStart);
            Signs first = reader.Read(whole.substr(0, at));
            Signs second = reader.Read(whole.substr(at));
            Signs union_ = {first.login || second.login, first.password || second.password,
                            first.prompt || second.prompt};
            Reader once(c.lineStart);
            Signs expected = once.Read(whole);
            EXPECT_EQ(Describe(union_), Describe(expected));
            EXPECT_FALSE(first.login && second.login);
            EXPECT_FALSE(first.password && second.password);
            EXPECT_FALSE(first.prompt && second.prompt);
            EXPECT_EQ(reader.carried(), once.carried());
        }
    }
}

} // namespace
