// The receive filter and the option negotiation against one golden table: bytes from the server
// (in blocks, "RESET" standing for a new connection) -> the text that remains and the bytes the
// door sends back. The table is run on the filter alone, where every case must give the same
// result however its stream is cut, and once through TelnetReceive on a real socket.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door_telnet_link.h"
#include "filter_in_place.h"
#include "telnet.h"
#include "telnet_filter.h"
#include "telnet_filter_run.h"
#include "telnet_notation.h"

namespace telnet_test {
namespace {

constexpr const char* kReset = "RESET";

struct FilterCase {
    const char* name;
    std::vector<const char*> blocks; // telnet notation; kReset calls TelnetReset in between
    const char* text;                // notation of the text left, concatenated over all blocks
    const char* replies;             // notation of everything sent back
    int width = 80;
    int height = 25;
    int terminalTypeEnabled = 0;
};

// The door's own window-size message for 80 x 25.
#define NAWS_80_25 "IAC SB NAWS 0 80 0 25 IAC SE"

const std::vector<FilterCase>& Cases() {
    static const std::vector<FilterCase> cases = {
        // Text
        {"NulDropped", {"'ab' 0 'c'"}, "'abc'", ""},
        {"IacIacIsOneByte255", {"'a' IAC IAC 'b'"}, "'a' 255 'b'", ""},
        {"CommandsWithoutOptionVanishUnanswered",
         {"'a' IAC NOP 'b' IAC GA 'c' IAC SE 'd' IAC DM 'e' IAC AYT 'f'"},
         "'abcdef'",
         ""},
        {"IacBeforeByteBelow240VanishesWithIt",
         {"'a' IAC 65 'b' IAC 0 'c' IAC 239 'd'"},
         "'abcd'",
         ""},
        {"LineEndsAndHighBytesPass",
         {"'a\\r\\n' 128 200 254 13 0 10 'z'"},
         "'a\\r\\n' 128 200 254 13 10 'z'",
         ""},
        {"CommandCutAfterIac", {"'a' IAC", "WILL ECHO 'b'"}, "'ab'", "IAC DO ECHO"},

        // What the server may perform
        {"WillEchoOnceAnsweredThenWillStatusRefused",
         {"IAC WILL ECHO IAC WILL ECHO IAC WILL STATUS"},
         "",
         "IAC DO ECHO IAC DONT STATUS"},
        {"WillBinaryAndSuppressGoAheadAccepted",
         {"IAC WILL BINARY IAC WILL SUPPRESS-GO-AHEAD"},
         "",
         "IAC DO BINARY IAC DO SUPPRESS-GO-AHEAD"},
        {"RefusalAcknowledgedThenAskedAgain",
         {"IAC WILL STATUS IAC WONT STATUS IAC WILL STATUS"},
         "",
         "IAC DONT STATUS IAC DONT STATUS"},
        {"WontAfterAgreementAnsweredDont",
         {"IAC WILL ECHO IAC WONT ECHO IAC WONT ECHO"},
         "",
         "IAC DO ECHO IAC DONT ECHO"},

        // What the door performs
        {"DoEchoAndDoTerminalTypeRefused",
         {"IAC DO ECHO IAC DO TERMINAL-TYPE"},
         "",
         "IAC WONT ECHO IAC WONT TERMINAL-TYPE"},
        {"DoBinaryRefused", {"IAC DO BINARY"}, "", "IAC WONT BINARY"},
        {"DoSuppressGoAheadAccepted",
         {"IAC DO SUPPRESS-GO-AHEAD"},
         "",
         "IAC WILL SUPPRESS-GO-AHEAD"},
        {"DoNawsTwiceSendsSizeTwiceButOneWill",
         {"IAC DO NAWS 'x' IAC DO NAWS"},
         "'x'",
         "IAC WILL NAWS " NAWS_80_25 " " NAWS_80_25},
        {"DontNawsAfterAgreementAnsweredWont",
         {"IAC DO NAWS IAC DONT NAWS IAC DONT NAWS"},
         "",
         "IAC WILL NAWS " NAWS_80_25 " IAC WONT NAWS"},
        {"DontUnagreedUnanswered", {"IAC DONT STATUS IAC DONT ECHO"}, "", ""},
        {"RefusalOfDoAcknowledged",
         {"IAC DO LINEMODE IAC DONT LINEMODE IAC DO LINEMODE"},
         "",
         "IAC WONT LINEMODE IAC WONT LINEMODE"},
        {"WindowSizeByte255Doubled",
         {"IAC DO NAWS"},
         "",
         "IAC WILL NAWS IAC SB NAWS 0 255 255 1 255 255 IAC SE",
         255,
         0x1ff},

        // Subnegotiations
        {"TerminalTypeSendIgnoredWhileUnagreed", {"IAC SB TERMINAL-TYPE 1 IAC SE 'x'"}, "'x'", ""},
        {"TerminalTypeSentWhenAgreed",
         {"IAC DO TERMINAL-TYPE IAC SB TERMINAL-TYPE 1 IAC SE 'x'"},
         "'x'",
         "IAC WILL TERMINAL-TYPE IAC SB TERMINAL-TYPE 0 'vt100' IAC SE",
         80,
         25,
         1},
        {"ShortSubnegotiationIsNoSend",
         {"IAC DO TERMINAL-TYPE IAC SB TERMINAL-TYPE 1 IAC SE IAC SB TERMINAL-TYPE IAC SE"},
         "",
         "IAC WILL TERMINAL-TYPE IAC SB TERMINAL-TYPE 0 'vt100' IAC SE",
         80,
         25,
         1},
        {"IacIacInsideSubnegotiationKeepsIt", {"IAC SB STATUS IAC IAC 'y' IAC SE 'x'"}, "'x'", ""},
        {"SubnegotiationAbandonedByOtherCommand",
         {"IAC SB NAWS 'q' IAC WILL ECHO 'x'"},
         "1 'x'",
         ""},
        {"OverlongSubnegotiationDropped", {"IAC SB NAWS 'a'*300 IAC*80 IAC SE 'ok'"}, "'ok'", ""},
        {"OverlongTerminalTypeSendStillAnswered",
         {"IAC DO TERMINAL-TYPE IAC SB TERMINAL-TYPE 1 'x'*400 IAC SE 'ok'"},
         "'ok'",
         "IAC WILL TERMINAL-TYPE IAC SB TERMINAL-TYPE 0 'vt100' IAC SE",
         80,
         25,
         1},

        // Connections
        {"ResetBetweenIdenticalGreetings",
         {"IAC WILL ECHO IAC DO NAWS IAC WILL STATUS IAC DO LINEMODE 'login: '", kReset,
          "IAC WILL ECHO IAC DO NAWS IAC WILL STATUS IAC DO LINEMODE 'login: '"},
         "'login: login: '",
         "IAC DO ECHO IAC WILL NAWS " NAWS_80_25 " IAC DONT STATUS IAC WONT LINEMODE "
         "IAC DO ECHO IAC WILL NAWS " NAWS_80_25 " IAC DONT STATUS IAC WONT LINEMODE"},
    };
    return cases;
}

// One connection's stream between resets, in blocks.
using Segment = std::vector<std::string>;

std::vector<Segment> Segments(const FilterCase& c) {
    std::vector<Segment> segments(1);
    for (const char* block : c.blocks) {
        if (std::string(block) == kReset)
            segments.emplace_back();
        else
            segments.back().push_back(Bytes(block));
    }
    return segments;
}

struct Outcome {
    std::string text;
    std::string replies;
};

// Runs a case on a TelnetFilterRun or a DoorTelnetLink.
template <typename Run>
Outcome RunCase(Run& run, const FilterCase& c, const std::vector<Segment>& segments) {
    run.Start(c.width, c.height, c.terminalTypeEnabled);
    Outcome outcome;
    for (size_t s = 0; s < segments.size(); ++s) {
        if (s > 0)
            TelnetReset(&run.telnet());
        for (const std::string& block : segments[s]) {
            if (!block.empty())
                outcome.text += run.Receive(block);
        }
    }
    outcome.replies = run.TakeSent();
    return outcome;
}

void ExpectOutcome(const FilterCase& c, const Outcome& got, const std::string& how) {
    std::string wantText = Bytes(c.text);
    std::string wantReplies = Bytes(c.replies);
    EXPECT_EQ(got.text, wantText) << c.name << ", " << how << ": text " << DescribeText(got.text)
                                  << ", expected " << DescribeText(wantText);
    EXPECT_EQ(got.replies, wantReplies)
        << c.name << ", " << how << ": sent " << DescribeTelnet(got.replies) << ", expected "
        << DescribeTelnet(wantReplies);
}

TEST(TelnetFilter, GoldenTable) {
    TelnetFilterRun run;
    for (const FilterCase& c : Cases())
        ExpectOutcome(c, RunCase(run, c, Segments(c)), "blocks as written");
}

// Each connection's stream joined and cut once at every position, then fed byte by byte.
TEST(TelnetFilter, SameResultWhereverTheStreamIsCut) {
    TelnetFilterRun run;
    for (const FilterCase& c : Cases()) {
        std::vector<Segment> joined;
        for (const Segment& segment : Segments(c)) {
            std::string all;
            for (const std::string& block : segment)
                all += block;
            joined.push_back({all});
        }
        for (size_t s = 0; s < joined.size(); ++s) {
            const std::string all = joined[s][0];
            for (size_t cut = 1; cut < all.size(); ++cut) {
                std::vector<Segment> cutSegments = joined;
                cutSegments[s] = {all.substr(0, cut), all.substr(cut)};
                ExpectOutcome(c, RunCase(run, c, cutSegments),
                              "segment " + std::to_string(s) + " cut at " + std::to_string(cut));
                if (::testing::Test::HasFailure())
                    return;
            }
        }
        std::vector<Segment> bytewise;
        for (const Segment& segment : joined) {
            Segment bytes;
            for (char byte : segment[0])
                bytes.push_back(std::string(1, byte));
            bytewise.push_back(bytes);
        }
        ExpectOutcome(c, RunCase(run, c, bytewise), "byte by byte");
    }
}

// The filter hands over each command's replies before it reads the rest of the block, so that
// TelnetReceive sends every reply before anything later in the stream is read: one hand-over per
// answered command, with all of its replies, while the later commands are still unread (their
// options untouched), and none for a command without replies.
TEST(TelnetFilter, HandsOverEachCommandsRepliesBeforeReadingOn) {
    struct HandOver {
        std::string replies;
        std::string touched; // the options the state has heard of so far
    };
    static constexpr DoorInt kWatched[] = {kTelnetOptionEcho, kTelnetOptionWindowSize,
                                           kTelnetOptionStatus};
    const std::vector<HandOver> expected = {
        {"IAC DO ECHO", "ECHO"},
        {"IAC WILL NAWS " NAWS_80_25, "ECHO NAWS"},
        {"IAC WONT STATUS", "ECHO NAWS STATUS"},
    };
    std::vector<HandOver> seen;
    TelnetFilterRun run;
    run.Start();
    std::string buffer = Bytes("'a' IAC WILL ECHO IAC NOP 'b' IAC DO NAWS IAC WILL ECHO "
                               "IAC DO STATUS 'c'");
    DoorInt text = TelnetFilter(
        &run.telnet(), buffer.data(), static_cast<DoorInt>(buffer.size()),
        [](TelnetState* state, const TelnetReplies* replies, void* context) {
            HandOver handOver;
            AppendReplies(handOver.replies, *replies);
            handOver.replies = DescribeTelnet(handOver.replies);
            for (DoorInt option : kWatched) {
                if (state->options[option] == 0 && state->localPending[option] == 0)
                    continue;
                if (!handOver.touched.empty())
                    handOver.touched += ' ';
                handOver.touched += TelnetOptionText(option);
            }
            static_cast<std::vector<HandOver>*>(context)->push_back(handOver);
        },
        &seen);
    EXPECT_EQ(buffer.substr(0, static_cast<size_t>(text)), "abc");
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(seen[i].replies, DescribeTelnet(Bytes(expected[i].replies))) << i;
        EXPECT_EQ(seen[i].touched, expected[i].touched) << i;
    }
}

class TelnetReceiveOnSocket : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(link.ok()) << "no loopback connection for the door"; }
    DoorTelnetLink link;
};

// What TelnetReceive puts on the wire is the filter's replies, byte for byte and in order.
TEST_F(TelnetReceiveOnSocket, SendsTheFilterReplies) {
    for (const FilterCase& c : Cases())
        ExpectOutcome(c, RunCase(link, c, Segments(c)), "through TelnetReceive");
}

// A reply that cannot be sent is lost, but the negotiation goes on as if it had gone out.
TEST_F(TelnetReceiveOnSocket, UnsentReplyStillCounts) {
    link.Start();
    SOCKET socket = link.session().socket;
    link.session().socket = INVALID_SOCKET;
    EXPECT_EQ(link.Receive(Bytes("IAC WILL ECHO IAC DO NAWS 'a'")), "a");
    link.session().socket = socket;
    EXPECT_EQ(link.Receive(Bytes("IAC WILL ECHO IAC DONT NAWS 'b'")), "b");
    EXPECT_EQ(DescribeTelnet(link.TakeSent()), "IAC WONT NAWS");
}

} // namespace
} // namespace telnet_test
