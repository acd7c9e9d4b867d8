/*
 * Checks EscapeBytes and UnescapeBytes as a pair: the exact text written, the way back, and the
 * input the reader turns down. Both take the same extras flags, which choose the short form for
 * NUL and whether a quote is escaped. Text has to be read with the flags it was written with,
 * since an escape that belongs to one form is refused by another.
 */
#include "escaped_text.h"

#include <gtest/gtest.h>

#include <string>

namespace trovanda {
namespace {

// The four combinations of the two flags; a further flag would have to be added here to be covered
// by the round trip.
constexpr unsigned kEveryExtras[] = {kEscapeNoExtras, kEscapeNulAsZero, kEscapeQuote,
                                     kEscapeNulAsZero | kEscapeQuote};

std::string EveryByte() {
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes += static_cast<char>(b);
    return bytes;
}

// The logs and records compared with checked-in transcripts depend on the exact text.
TEST(EscapedText, EachTextFormWritesItsOwnEscapes) {
    // The length is given because the bytes contain a NUL, at which a plain literal would end: 11
    // counts the NUL and the final blank.
    const std::string bytes("a\"b\\\r\n\t\0\x7f\xe9 ", 11);
    struct Case {
        unsigned extras;
        const char* text;
    } cases[] = {
        {kEscapeNoExtras, "a\"b\\\\\\r\\n\\t\\x00\\x7f\\xe9 "},
        {kEscapeNulAsZero, "a\"b\\\\\\r\\n\\t\\0\\x7f\\xe9 "},
        {kEscapeQuote, "a\\\"b\\\\\\r\\n\\t\\x00\\x7f\\xe9 "},
        {kEscapeNulAsZero | kEscapeQuote, "a\\\"b\\\\\\r\\n\\t\\0\\x7f\\xe9 "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EscapeBytes(bytes, c.extras), c.text) << "extras " << c.extras;
}

TEST(EscapedText, EveryByteComesBackAndShowsPrintable) {
    for (unsigned extras : kEveryExtras) {
        SCOPED_TRACE(extras);
        std::string escaped = EscapeBytes(EveryByte(), extras);
        // Bytes from 0x80 up fail this whether char is signed or not: they are either negative or
        // above 0x7e.
        for (char c : escaped)
            ASSERT_TRUE(c >= 0x20 && c < 0x7f) << static_cast<int>(c);
        std::string back;
        ASSERT_TRUE(UnescapeBytes(escaped, extras, back));
        EXPECT_EQ(back, EveryByte());
    }
}

// A reader takes exactly its writer's escapes, so a script with a mistake in it is refused
// rather than read as something else.
TEST(EscapedText, ReadersRefuseWhatTheirWriterNeverWrites) {
    struct Case {
        const char* text;
        unsigned extras;
    } refused[] = {
        {"ab\\", kEscapeNulAsZero | kEscapeQuote},
        {"\\x4", kEscapeNoExtras},
        {"\\xg0", kEscapeNoExtras},
        {"\\x-1", kEscapeNoExtras},
        {"\\q", kEscapeNulAsZero | kEscapeQuote},
        {"\\0", kEscapeQuote},
        {"\\\"", kEscapeNulAsZero},
    };
    // The refusals cover a backslash at the end, one hex digit instead of two, a non-digit, a sign
    // that a general number parser might accept, an unknown letter, and \0 and \" without the flag
    // that allows them.
    for (const Case& c : refused) {
        std::string out;
        EXPECT_FALSE(UnescapeBytes(c.text, c.extras, out)) << c.text;
    }
    std::string out;
    // Hex digits are read in either case, although the writer uses lower case: both escapes are
    // 0x4a, the letter J.
    ASSERT_TRUE(UnescapeBytes("\\x4A\\x4a", kEscapeNoExtras, out));
    EXPECT_EQ(out, "JJ");
}

} // namespace
} // namespace trovanda
