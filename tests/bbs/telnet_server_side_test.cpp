// The server side of the callers' telnet connections: the opening negotiation, answers without
// loops, line ends of every kind, escapes, and the BINARY round of a transfer. Every case is fed
// whole and again one byte at a time, since a caller's bytes may arrive cut anywhere.
#include <gtest/gtest.h>

#include "screen_line_ends.h"
#include "telnet_names.h"
#include "telnet_server_side.h"

namespace trovanda::bbs {
namespace {

// "IAC WILL ECHO" style names for a run of bytes, so failures print readable negotiations.
std::string Describe(const std::string& bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        uint8_t byte = static_cast<uint8_t>(bytes[i]);
        if (!out.empty())
            out += ", ";
        // A name needs three bytes, so an IAC cut off at the end is printed as plain numbers: 255
        // 253 31 gives "DO NAWS", but 255 244 alone gives "255, 244".
        if (byte == kTelnetIac && i + 2 < bytes.size()) {
            uint8_t verb = static_cast<uint8_t>(bytes[i + 1]);
            if (verb >= kTelnetWill && verb <= kTelnetDont) {
                out += NegotiationName(verb, static_cast<uint8_t>(bytes[i + 2]));
                i += 2;
                continue;
            }
        }
        out += std::to_string(byte);
    }
    return out;
}

std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int value : values)
        out += static_cast<char>(value);
    return out;
}

// An empty expectedReplies is a claim too: the host must stay silent, which keeps two telnet ends
// from answering each other for ever.
struct FilterCase {
    const char* name;
    std::string input;           // from the caller, after the opening negotiation
    std::string expectedData;    // what the host gets as keys
    std::string expectedReplies; // what the host answers
};

TEST(TelnetServerSide, OpeningPutsClientIntoCharacterMode) {
    TelnetServerSide telnet;
    EXPECT_EQ(Describe(telnet.Start()), "WILL ECHO, WILL SGA, DO SGA, DO TROVANDA-GUI");
}

TEST(TelnetServerSide, CallerBytesWholeAndOneAtATime) {
    const int IAC = 255, WILL = 251, WONT = 252, DO = 253, DONT = 254, SB = 250, SE = 240;
    // The cases begin after Start, with ECHO and SGA offered and SGA asked for. So DO 1 is an
    // answer and gets no reply, while DO 31 is a new request and gets WONT 31. In the last case DO
    // 1 switches echo on first, so the DONT 1 after it changes something and is acknowledged.
    const FilterCase cases[] = {
        // Debian's client answers the opening: nothing more is owed.
        {"answers to the opening", Bytes({IAC, DO, 1, IAC, DO, 3, IAC, WILL, 3}), "", ""},
        {"CR NUL is one line end", "ab\r" + Bytes({0}) + "c", "ab\rc", ""},
        {"CR LF is one line end", "ab\r\nc", "ab\rc", ""},
        {"a bare CR is a line end", "ab\rc", "ab\rc", ""},
        {"a bare LF is a line end", "ab\nc", "ab\rc", ""},
        {"two line ends are two", "\r\n\r\n", "\r\r", ""},
        {"a doubled 255 is one data byte", Bytes({'x', IAC, IAC, 'y'}), "x\xffy", ""},
        {"interrupt process is Ctrl-C", Bytes({IAC, 244}), "\x03", ""},
        {"erase character is a backspace", Bytes({'a', IAC, 247}), "a\x08", ""},
        {"no-ops are dropped", Bytes({'a', IAC, 241, IAC, 249, 'b'}), "ab", ""},
        {"subnegotiation content is skipped",
         Bytes({'a', IAC, SB, 24, 0, 'v', 't', IAC, IAC, 'x', IAC, SE, 'b'}), "ab", ""},
        {"unwanted offers are refused", Bytes({IAC, WILL, 24, IAC, WILL, 31}), "",
         Bytes({IAC, DONT, 24, IAC, DONT, 31})},
        {"unwanted requests are refused", Bytes({IAC, DO, 31, IAC, DO, 0}), "",
         Bytes({IAC, WONT, 31, IAC, WONT, 0})},
        {"a request already in force is not answered", Bytes({IAC, DO, 1, IAC, DO, 1}), "", ""},
        {"refusals of what is off are not answered", Bytes({IAC, WONT, 24, IAC, DONT, 31}), "", ""},
        {"echo turned off is acknowledged", Bytes({IAC, DO, 1, IAC, DONT, 1}), "",
         Bytes({IAC, WONT, 1})},
    };
    for (const FilterCase& c : cases) {
        // Fed singly, a command such as 255 253 31 spans three Receive calls and a CR is parted
        // from its LF, so the filter has to keep its place between calls and append to both
        // strings.
        for (bool oneByteAtATime : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (oneByteAtATime ? ", one byte at a time" : ""));
            TelnetServerSide telnet;
            // The opening has to be on record before the input, or DO 1 would not be the answer to
            // an offer.
            telnet.Start();
            std::string data, replies;
            if (oneByteAtATime) {
                for (char byte : c.input)
                    telnet.Receive(std::string_view(&byte, 1), data, replies);
            } else {
                telnet.Receive(c.input, data, replies);
            }
            EXPECT_EQ(data, c.expectedData);
            EXPECT_EQ(Describe(replies), Describe(c.expectedReplies));
        }
    }
}

TEST(TelnetServerSide, EchoAndSgaAgreedByDebianAnswers) {
    TelnetServerSide telnet;
    telnet.Start();
    std::string data, replies;
    // DO ECHO, DO SGA, WILL SGA: a DO from the caller settles an option of the host, a WILL
    // settles one of the caller's own. HostSendsBinary stays false because the opening does not
    // ask for BINARY.
    telnet.Receive(Bytes({255, 253, 1, 255, 253, 3, 255, 251, 3}), data, replies);
    EXPECT_TRUE(telnet.HostOption(kTelnetOptionEcho));
    EXPECT_TRUE(telnet.HostOption(kTelnetOptionSuppressGoAhead));
    EXPECT_TRUE(telnet.CallerOption(kTelnetOptionSuppressGoAhead));
    EXPECT_FALSE(telnet.HostSendsBinary());
}

TEST(TelnetServerSide, BinaryRoundForATransfer) {
    TelnetServerSide telnet;
    telnet.Start();
    EXPECT_EQ(Describe(telnet.RequestBinary(true)), "WILL BINARY, DO BINARY");
    EXPECT_FALSE(telnet.BinarySettled());
    std::string data, replies;
    telnet.Receive(Bytes({255, 253, 0, 255, 251, 0}), data, replies); // DO BINARY, WILL BINARY
    EXPECT_TRUE(telnet.BinarySettled());
    EXPECT_TRUE(telnet.HostSendsBinary());
    EXPECT_TRUE(telnet.CallerSendsBinary());
    // Both answers match what was asked, so a reply here would start a loop.
    EXPECT_EQ(Describe(replies), "");

    // In the transfer, the sender's bytes: 255 doubled, CR as it is (the host sends BINARY).
    EXPECT_EQ(telnet.EncodeRaw(Bytes({1, 255, 13, 0, 10})), Bytes({1, 255, 255, 13, 0, 10}));
    // The receiver's bytes: doubled 255 undone, CR NUL and CR LF kept as they are.
    telnet.SetInputMode(TelnetServerSide::InputMode::Raw);
    // The input ends with IAC 244, which gives Ctrl-C when keys are read; in Raw mode it must
    // leave no byte behind, or the received file would gain a 3.
    telnet.Receive(Bytes({7, 255, 255, 13, 0, 13, 10, 255, 244}), data, replies);
    EXPECT_EQ(data, Bytes({7, 255, 13, 0, 13, 10}));

    EXPECT_EQ(Describe(telnet.RequestBinary(false)), "WONT BINARY, DONT BINARY");
    telnet.Receive(Bytes({255, 254, 0, 255, 252, 0}), data, replies); // DONT, WONT
    EXPECT_TRUE(telnet.BinarySettled());
    EXPECT_FALSE(telnet.HostSendsBinary());
    EXPECT_EQ(Describe(replies), "");
}

TEST(TelnetServerSide, TransferWithoutBinaryKeepsNetworkVirtualTerminalRules) {
    TelnetServerSide telnet;
    telnet.Start();
    telnet.RequestBinary(true);
    std::string data, replies;
    telnet.Receive(Bytes({255, 254, 0, 255, 252, 0}), data, replies); // the client refuses both
    // Settled means that both answers are in, not that they were yes, so a caller who refuses does
    // not leave the round open.
    EXPECT_TRUE(telnet.BinarySettled());
    EXPECT_FALSE(telnet.HostSendsBinary());
    // Without BINARY each CR takes a NUL after it, even before a LF: 13 10 13 65 becomes 13 0 10
    // 13 0 65. The 255 is doubled in either mode.
    EXPECT_EQ(telnet.EncodeRaw(Bytes({13, 10, 13, 65, 255})),
              Bytes({13, 0, 10, 13, 0, 65, 255, 255}));
    telnet.SetInputMode(TelnetServerSide::InputMode::Raw);
    // Only a NUL right after a CR is taken out: 13 0 gives 13, 13 10 stays whole, and the last 0
    // follows a LF and so is data.
    telnet.Receive(Bytes({13, 0, 13, 10, 0}), data, replies);
    EXPECT_EQ(data, Bytes({13, 13, 10, 0}));
}

TEST(TelnetServerSide, ScreenTextDoublesEvery255) {
    TelnetServerSide telnet;
    EXPECT_EQ(telnet.EncodeText(Bytes({'a', 255, 'b', 255, 255})),
              Bytes({'a', 255, 255, 'b', 255, 255, 255, 255}));
}

TEST(TelnetCodes, NamesOfNegotiations) {
    EXPECT_EQ(NegotiationName(kTelnetDo, kTelnetOptionWindowSize), "DO NAWS");
    // A code without a name is printed as its number, as 200 is here and 13 below.
    EXPECT_EQ(NegotiationName(kTelnetWill, 200), "WILL 200");
    EXPECT_EQ(NegotiationName(kTelnetDont, 6), "DONT TIMING-MARK");
    EXPECT_EQ(NegotiationName(kTelnetWont, 39), "WONT NEW-ENVIRON");
    EXPECT_EQ(TelnetCommandName(kTelnetIac), "IAC");
    EXPECT_EQ(TelnetCommandName(246), "AYT");
    EXPECT_EQ(TelnetCommandName(13), "13");
}

struct LineEndCase {
    const char* name;
    std::vector<std::string> texts; // passed one call each
    std::string expected;
};

TEST(ScreenLineEnds, EveryLineEndOnceAcrossCalls) {
    // A CR gives CR LF at once, without waiting for what follows, so a LF that comes next, even in
    // the next text, has to be swallowed. With CR, LF and LF in three calls, the first LF is
    // swallowed and the second is a line end of its own.
    const LineEndCase cases[] = {
        {"the door's bare CR", {"Trovanda 1.5", "\r"}, "Trovanda 1.5\r\n"},
        {"an empty line after a line", {"x", "\r", "", "\r"}, "x\r\n\r\n"},
        {"Archie CR LF in one text", {"a\r\nb\r\n"}, "a\r\nb\r\n"},
        {"CR LF split between texts", {"a\r", "\nb"}, "a\r\nb"},
        {"CR at the end, then other text", {"a\r", "b"}, "a\r\nb"},
        {"a bare LF", {"a\nb"}, "a\r\nb"},
        {"LF LF after CR", {"a\r", "\n", "\n"}, "a\r\n\r\n"},
        {"CR CR LF", {"a\r\r\n"}, "a\r\n\r\n"},
        {"no line end", {"abc", "def"}, "abcdef"},
    };
    for (const LineEndCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own converter, since it remembers a CR that ended the last text and
        // could swallow the next case's first LF.
        ScreenLineEnds ends;
        std::string out;
        for (const std::string& text : c.texts)
            out += ends.Convert(text);
        EXPECT_EQ(out, c.expected);
    }
}

// The one pass for a telnet caller gives what the line-end conversion and then the telnet
// encoding gave as two: the same line ends, every IAC doubled, wherever they fall; and both passes
// give, for the plain conversion, what the one without IACs does.
TEST(ScreenLineEnds, TelnetPassEqualsConversionThenEncoding) {
    const std::vector<std::vector<std::string>> cases = {
        {"Trovanda 1.5", "\r"},
        {"a\r", "\nb\r\n"},
        {"a\nb", "\r\r\n"},
        {std::string("\xff"), std::string("\xff\xff\r"), std::string("\n\xff")},
        {std::string("x\xff\ry\xff\nz\xff")},
        {"", "\r", "", "\n"},
        // Long enough to be passed over a word at a time, line ends and IACs at word edges.
        {std::string(7, 'a') + "\r" + std::string(8, 'b') + "\n" + std::string(15, 'c') + "\xff" +
             std::string(40, 'd'),
         std::string(16, 'e') + "\r",
         "\n" + std::string(23, 'f') + "\xff\xff" + std::string(5, 'g')},
    };
    TelnetServerSide telnet;
    for (const std::vector<std::string>& texts : cases) {
        SCOPED_TRACE(testing::PrintToString(texts));
        ScreenLineEnds twoPasses, onePass;
        std::string expected, out;
        ScreenLineEnds plain, reference;
        std::string plainOut, referenceOut;
        for (const std::string& text : texts) {
            expected += telnet.EncodeText(twoPasses.Convert(text));
            onePass.ConvertForTelnet(text, out);
            plain.Convert(text, plainOut);
            for (char c : text) // a byte at a time: no word is ever passed over
                reference.Convert(std::string_view(&c, 1), referenceOut);
        }
        EXPECT_EQ(out, expected);
        EXPECT_EQ(plainOut, referenceOut);
    }
}

} // namespace
} // namespace trovanda::bbs
