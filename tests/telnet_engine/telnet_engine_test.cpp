// The telnet engine with the option tables of trovanda-archie and trovanda-bbs: every option is
// answered as its program's table says and never twice, a program's wish turns an option on and
// off, the two ways of reading a command inside a subnegotiation, and text on the wire.
#include <gtest/gtest.h>

#include "archie/telnet_terminal.h"
#include "telnet_engine.h"
#include "telnet_names.h"
#include "telnet_server_side.h"

namespace trovanda {
namespace {

struct Program {
    const char* name;
    const TelnetProgram& table;
};

const Program kPrograms[] = {{"trovanda-archie", archie::kArchieTelnet},
                             {"trovanda-bbs", bbs::kBoardTelnet}};

// Feeds bytes and returns the replies they called for.
std::string Feed(TelnetEngine& engine, const std::string& bytes) {
    for (char c : bytes) {
        uint8_t data = 0;
        engine.Feed(static_cast<uint8_t>(c), data);
    }
    std::string replies = engine.replies();
    engine.replies().clear();
    return replies;
}

std::string Command(uint8_t verb, uint8_t option) {
    return {static_cast<char>(kTelnetIac), static_cast<char>(verb), static_cast<char>(option)};
}

TelnetStance StanceOf(const TelnetProgram& program, bool ours, uint8_t option) {
    for (const TelnetOptionRule& rule : program.options) {
        if (rule.option == option)
            return ours ? rule.ours : rule.theirs;
    }
    return TelnetStance::Refuse;
}

// For every option on both sides: the client's request is agreed to or refused as the table
// says (the answer to an opening request is taken silently), a repeat of it is not answered, and
// switching the option off is acknowledged once. No request may start a loop of answers.
TEST(TelnetEngine, EveryOptionIsAnsweredAsItsTableSaysAndOnlyOnce) {
    for (const Program& program : kPrograms) {
        for (bool ours : {true, false}) {
            for (int value = 0; value < 256; ++value) {
                const uint8_t option = static_cast<uint8_t>(value);
                const uint8_t on = ours ? kTelnetDo : kTelnetWill;
                const uint8_t off = ours ? kTelnetDont : kTelnetWont;
                const uint8_t agree = ours ? kTelnetWill : kTelnetDo;
                const uint8_t refuse = ours ? kTelnetWont : kTelnetDont;
                SCOPED_TRACE(std::string(program.name) + ": " + NegotiationName(on, option));
                TelnetEngine engine(program.table);
                engine.Start();
                const TelnetStance stance = StanceOf(program.table, ours, option);
                const bool agreed = stance == TelnetStance::Accept || stance == TelnetStance::Ask;

                std::string expected;
                if (!agreed)
                    expected = Command(refuse, option);
                else if (stance != TelnetStance::Ask)
                    expected = Command(agree, option);
                if (agreed && !ours && option == kTelnetOptionTerminalType)
                    expected += std::string("\xff\xfa\x18\x01\xff\xf0", 6); // SB TTYPE SEND
                EXPECT_EQ(Feed(engine, Command(on, option)), expected);
                EXPECT_EQ(ours ? engine.Ours(option) : engine.Theirs(option), agreed);
                EXPECT_EQ(Feed(engine, Command(on, option)), agreed ? "" : Command(refuse, option))
                    << "a repeat";

                EXPECT_EQ(Feed(engine, Command(off, option)),
                          agreed ? Command(refuse, option) : "");
                EXPECT_EQ(Feed(engine, Command(off, option)), "") << "a repeat";
            }
        }
    }
}

// BINARY on trovanda-bbs: refused until the board wants it, asked for and agreed silently, and
// withdrawn at once; a client that asks for it after the withdrawal is refused.
TEST(TelnetEngine, AnOptionWhenAskedFollowsTheProgramsWish) {
    TelnetEngine engine(bbs::kBoardTelnet);
    engine.Start();
    EXPECT_EQ(Feed(engine, Command(kTelnetDo, kTelnetOptionBinary)),
              Command(kTelnetWont, kTelnetOptionBinary));

    std::string requests;
    engine.Request(true, kTelnetOptionBinary, true, requests);
    EXPECT_EQ(requests, Command(kTelnetWill, kTelnetOptionBinary));
    EXPECT_FALSE(engine.OursSettled(kTelnetOptionBinary));
    EXPECT_EQ(Feed(engine, Command(kTelnetDo, kTelnetOptionBinary)), "");
    EXPECT_TRUE(engine.Ours(kTelnetOptionBinary));
    EXPECT_TRUE(engine.OursSettled(kTelnetOptionBinary));

    requests.clear();
    engine.Request(true, kTelnetOptionBinary, false, requests);
    EXPECT_EQ(requests, Command(kTelnetWont, kTelnetOptionBinary));
    EXPECT_FALSE(engine.Ours(kTelnetOptionBinary)) << "off is in force before the answer";
    EXPECT_EQ(Feed(engine, Command(kTelnetDo, kTelnetOptionBinary)),
              Command(kTelnetWont, kTelnetOptionBinary))
        << "the client contradicts the withdrawal";
    EXPECT_EQ(Feed(engine, Command(kTelnetDont, kTelnetOptionBinary)), "");
    EXPECT_TRUE(engine.OursSettled(kTelnetOptionBinary));
}

// trovanda-archie ends a subnegotiation at an IAC and a command and acts on the command;
// trovanda-bbs skips the command and reads on to IAC SE, and takes the byte after SB as the
// option as it stands (255 included).
TEST(TelnetEngine, CommandInsideASubnegotiation) {
    struct Case {
        const char* name;
        const TelnetProgram& program;
        std::string bytes;
        std::string replies;
        std::string subnegotiation; // the last one ended, option byte first
        std::string data;
    };
    const std::string sb = "\xff\xfa", se = "\xff\xf0";
    const Case cases[] = {
        {"archie: WILL SGA breaks it off and is answered", archie::kArchieTelnet,
         sb + "\x18\x01" + Command(kTelnetWill, kTelnetOptionSuppressGoAhead) + "x",
         Command(kTelnetDo, kTelnetOptionSuppressGoAhead), "\x18\x01", "x"},
        {"bbs: WILL SGA inside is skipped", bbs::kBoardTelnet,
         sb + "\x18\x01" + Command(kTelnetWill, kTelnetOptionSuppressGoAhead) + "x" + se + "y", "",
         std::string("\x18\x01\x03x", 4), "y"},
        {"bbs: a doubled 255 inside is one byte", bbs::kBoardTelnet, sb + "\x18\xff\xff" + se, "",
         "\x18\xff", ""},
        {"bbs: option 255 as it stands", bbs::kBoardTelnet, sb + "\xff\x01" + se, "", "\xff\x01",
         ""},
        {"archie: an IAC after SB is an escape", archie::kArchieTelnet, sb + "\xff\xff\x01" + se,
         "", "\xff\x01", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TelnetEngine engine(c.program);
        std::string data;
        for (char byte : c.bytes) {
            uint8_t d = 0;
            if (engine.Feed(static_cast<uint8_t>(byte), d) == TelnetEvent::Data)
                data += static_cast<char>(d);
        }
        EXPECT_EQ(engine.replies(), c.replies);
        EXPECT_EQ(engine.subnegotiation(), c.subnegotiation);
        EXPECT_EQ(data, c.data);
    }
}

TEST(TelnetEngine, TextOnTheWire) {
    struct Case {
        std::string text, archie, board;
    };
    const Case cases[] = {
        {"a\nb", "a\r\nb", "a\nb"},
        {"\nb\n", "\r\nb\r\n", "\nb\n"},
        {"a\r\nb", "a\r\nb", "a\r\nb"},
        {"a\rb\r", std::string("a\r\0b\r\0", 6), std::string("a\r\0b\r\0", 6)},
        {"\r\r\n", std::string("\r\0\r\n", 4), std::string("\r\0\r\n", 4)},
        {"\xff"
         "a\xff",
         "\xff\xff"
         "a\xff\xff",
         "\xff\xff"
         "a\xff\xff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string archie, board;
        TelnetEngine(archie::kArchieTelnet).EncodeText(c.text, archie);
        TelnetEngine(bbs::kBoardTelnet).EncodeText(c.text, board);
        EXPECT_EQ(archie, c.archie);
        EXPECT_EQ(board, c.board);
    }
}

} // namespace
} // namespace trovanda
