// Archie command lines built from the caller's or the client's text stay one line of telnet data.
#include <gtest/gtest.h>

#include <string>

#include "command_lines.h"

namespace {

// Checks how BuildCommandLine joins a prefix, a value and an ending into one telnet line. Carriage
// returns and line feeds in the value are dropped, and byte 255 is doubled so that telnet takes it
// as data. The returned length leaves out the closing zero, and a line too long for the buffer is
// cut.
struct LineCase {
    const char* name;
    std::string value;
    std::string expected; // the whole line
};

// Literals break after \xff where a "b" follows, since the escape would take it as another hex
// digit.
TEST(CommandLines, CallerTextCannotEndTheLineOrCarryTelnetCommands) {
    const LineCase cases[] = {
        {"plain", "gnu", "find gnu\r\n"},
        {"empty", "", "find \r\n"},
        {"carriage return and line feed removed", "x\r\nquit", "find xquit\r\n"},
        {"bare line feed removed", "a\nb", "find ab\r\n"},
        {"bare carriage return removed", "a\rb", "find ab\r\n"},
        {"byte 255 doubled",
         "a\xff"
         "b",
         "find a\xff\xff"
         "b\r\n"},
        {"telnet command bytes stay data", "\xff\xf4", "find \xff\xff\xf4\r\n"},
        {"other control bytes kept", "a\tb", "find a\tb\r\n"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        char line[kCommandLineSize];
        DoorInt length = BuildCommandLine(line, kCommandLineSize, "find ", c.value.c_str(), "\r\n");
        EXPECT_EQ(std::string(line, length), c.expected);
        EXPECT_EQ(line[length], 0);
    }
}

// 50 prefix bytes, 2 * 199 = 398 value bytes, the line end and the zero need 451 bytes.
TEST(CommandLines, LongestServerNameFullOfIacStillFits) {
    std::string server(199, '\xff');
    char line[kCommandLineSize];
    std::string prefix(49, 'p');
    prefix += ' ';
    DoorInt length =
        BuildCommandLine(line, kCommandLineSize, prefix.c_str(), server.c_str(), "\r\n");
    EXPECT_EQ(std::string(line, length), prefix + std::string(398, '\xff') + "\r\n");
}

TEST(CommandLines, CutToTheBufferWithoutSplittingADoubledIac) {
    char line[8];
    // Overwritten only if the closing zero really lands in the last byte.
    line[7] = 'X';
    // "ab" + 255 255 + 255 255 would need 6 bytes of value; only 7 characters fit in all.
    DoorInt length = BuildCommandLine(line, sizeof line, "ab", "\xff\xff\xff", "\r\n");
    EXPECT_EQ(std::string(line, length), "ab\xff\xff\xff\xff\r");
    EXPECT_EQ(length, 7);
    EXPECT_EQ(line[7], 0);

    char tiny[4];
    // Three characters fit; "ab" leaves room for one, so the pair is dropped whole.
    length = BuildCommandLine(tiny, sizeof tiny, "a", "b\xff", "");
    EXPECT_EQ(std::string(tiny, length), "ab"); // the doubled 255 would not fit whole
}

} // namespace
