// What a caller's ZModem receiver sends after a transfer it did not finish is no key: headers
// and cancel runs are taken out, whatever the caller types passes.
#include <gtest/gtest.h>

#include "zmodem_residue.h"

namespace trovanda::bbs {
namespace {

TEST(ZmodemResidue, TakesOutHeadersAndCancelRunsAndKeepsKeys) {
    // The literal is split after \x18 because a hex escape takes in every hex digit that follows
    // it; an adjoining B would be read as part of the number. The binary header below is split
    // before its C for the same reason.
    const std::string zrinit = "**\x18"
                               "B0100000023be50\r\x8a\x11";
    const std::string cancel = "\x18\x18\x18\x18\x18\x18\x18\x18\b\b\b\b\b\b\b\b";
    const std::string binary = "*\x18"
                               "C\x04\x00\x00\x00\x00\xde\xad\xbe\xef";
    struct Case {
        const char* name;
        std::string blocks[2];
        std::string keys;
    } cases[] = {
        {"a hex header, whose B is no Back key", {zrinit, ""}, ""},
        {"headers again and again", {zrinit + zrinit + zrinit, ""}, ""},
        {"a cancel run", {cancel, ""}, ""},
        {"a binary header", {binary, ""}, ""},
        {"keys after a header in the same block", {zrinit + "n", ""}, "n"},
        {"keys in the next block", {zrinit, "b"}, "b"},
        {"a key after a cancel run", {cancel + "m", ""}, "m"},
        {"a star the caller types", {"*", "f*x\r"}, "*f*x\r"},
        {"ordinary keys", {"sDp\r", "\b"}, "sDp\r\b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZmodemResidue residue;
        residue.Arm();
        std::string keys;
        // Both blocks go through one residue, so a case can span two reads. An empty second block
        // still calls Strip, with from equal to keys.size().
        for (const std::string& block : c.blocks) {
            // Taken before the append, so from is the offset at which the new block begins in the
            // keys gathered so far.
            const size_t from = keys.size();
            keys += block;
            residue.Strip(keys, from);
        }
        EXPECT_EQ(keys, c.keys);
    }
}

TEST(ZmodemResidue, BeforeATransferNothingIsTakenOut) {
    ZmodemResidue residue;
    std::string keys = "**\x18"
                       "B0100000023be50\r";
    // Arm is not called here, so even a complete header has to come through unchanged.
    residue.Strip(keys, 0);
    EXPECT_EQ(keys, "**\x18"
                    "B0100000023be50\r");
}

} // namespace
} // namespace trovanda::bbs
