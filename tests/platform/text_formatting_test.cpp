// wsprintf reads its arguments as Win32 code passes them ("l" = 32 bits) and stops at 1024 bytes.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Each row formats its own arguments and compares the whole output. An unknown conversion loses
// its percent sign and keeps its letter: "%q" gives "q".
TEST(Wsprintf, ConversionTable) {
    struct Case {
        std::string got;
        const char* expect;
    };
    char b[1100];
    // All rows share one buffer, so every result is copied into a string before the next call
    // overwrites it.
    auto f = [&b](auto... arguments) {
        wsprintfA(b, arguments...);
        return std::string(b);
    };
    const Case cases[] = {
        {f("%d|%i", -5, 7), "-5|7"},
        {f("[%5d][%-5d][%05d]", 42, 42, 42), "[   42][42   ][00042]"},
        {f("%u", 4000000000u), "4000000000"},
        {f("%lu %ld", (DWORD)4000000000u, (LONG)-1), "4000000000 -1"},
        {f("%lx %lX %#x", (DWORD)0xdeadbeef, (DWORD)0xbeef, 255u), "deadbeef BEEF 0xff"},
        {f("%hd %hu", 70000, 70000), "70000 70000"}, // size prefixes change nothing
        {f("%s|%.2s|%5s|%-4s|", "abc", "abc", "ab", "ab"), "abc|ab|   ab|ab  |"},
        {f("%s", (const char*)nullptr), "(null)"},
        {f("%c%c", 'O', 'K'), "OK"},
        {f("100%% %q"), "100% q"},
        {f("%d~%s", 1, "TRV1.txt"), "1~TRV1.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expect);
}

TEST(Wsprintf, StopsAt1024BytesWithTheTerminator) {
    std::string longText(2000, 'a');
    char buffer[1100];
    // The fill makes a write past the limit visible: 1023 letters and the zero take bytes 0 to
    // 1023, so byte 1024 must still be 'x'.
    memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(wsprintfA(buffer, "%s%s", longText.c_str(), "b"), 1024) << "a cut output counts 1024";
    EXPECT_EQ(strlen(buffer), 1023u);
    EXPECT_EQ(buffer[1024], 'x');
}

TEST(TextCalls, CopyCompareAndMeasure) {
    char buffer[8];
    // The count includes the terminator, so 5 copies four characters.
    EXPECT_STREQ(lstrcpynA(buffer, "abcdefghij", 5), "abcd");
    EXPECT_EQ(lstrlenA(buffer), 4);
    EXPECT_EQ(lstrlenA(nullptr), 0);
    EXPECT_STREQ(lstrcatA(lstrcpyA(buffer, "ab"), "cd"), "abcd");
    EXPECT_EQ(lstrcmpiA("Trovan.INI", "TROVAN.ini"), 0);
    // Plain byte order would put 'B' (0x42) before 'a' (0x61), the opposite of what is expected
    // here.
    EXPECT_LT(lstrcmpiA("a", "B"), 0);
    EXPECT_LT(lstrcmpA("a", "B"), 0) << "letters first, regardless of case";
    EXPECT_LT(lstrcmpA("a", "A"), 0) << "then lower case before upper case";
    EXPECT_EQ(lstrcmpA("same", "same"), 0);
}

} // namespace
