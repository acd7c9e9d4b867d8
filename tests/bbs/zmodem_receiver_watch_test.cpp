// The caller's side of a ZModem send: a receiver's ZRINIT answers, five CAN cancel, and nothing
// else a caller sends (a telnet client's keys, other headers) counts as either, however the
// bytes are cut.
#include <gtest/gtest.h>

#include "zmodem_receiver_watch.h"

namespace trovanda::bbs {
namespace {

TEST(ZmodemReceiverWatch, TellsAnAnswerAndACancelFromEverythingElse) {
    const std::string zrinit = "**\x18"
                               "B0100000023be50\r\x8a\x11";
    struct Case {
        const char* name;
        std::string bytes;
        bool answered;
        bool cancelled;
    } cases[] = {
        {"rz's ZRINIT", zrinit, true, false},
        {"ZRINIT after a line the caller typed", "y\r\n" + zrinit, true, false},
        {"a binary ZRINIT (CRC-32)", std::string("*\x18" "C\x01\x00\x00\x00\x23\x01\x02\x03\x04", 12), true, false},
        {"a binary ZRINIT (CRC-16)", std::string("*\x18" "A\x01\x00\x00\x00\x23\x01\x02", 10), true, false},
        {"a ZRQINIT echoed back", "**\x18" "B00000000000000\r\n", false, false},
        {"ZFIN", "**\x18" "B0800000000022d\r\n", false, false},
        {"B01 without the header's pad and ZDLE", "B0100000023be50\r\n", false, false},
        {"a pad, a key, then B01", "*x\x18" "B01", false, false},
        {"a telnet client's keys", "yes\r\nhello\x7f\r\n", false, false},
        {"rz's cancel: ten CAN, ten backspaces", "\x18\x18\x18\x18\x18\x18\x18\x18\x18\x18\b\b\b\b\b\b\b\b\b\b", false, true},
        {"five CAN", "\x18\x18\x18\x18\x18", false, true},
        {"four CAN, a key, one CAN", "\x18\x18\x18\x18x\x18", false, false},
        {"an answer, then a cancel", zrinit + "\x18\x18\x18\x18\x18\x18\x18\x18", true, true},
    };
    for (const Case& c : cases) {
        // Whole, and cut at every position.
        for (size_t cut = 0; cut <= c.bytes.size(); ++cut) {
            SCOPED_TRACE(std::string(c.name) + ", cut at " + std::to_string(cut));
            ZmodemReceiverWatch watch;
            watch.Take(std::string_view(c.bytes).substr(0, cut));
            watch.Take(std::string_view(c.bytes).substr(cut));
            EXPECT_EQ(watch.answered(), c.answered);
            EXPECT_EQ(watch.cancelled(), c.cancelled);
        }
    }
}

} // namespace
} // namespace trovanda::bbs
