// The board's GUI protocol: messages parsed and refused by a table, the terminal's stream reader
// and the board's telnet side on the same bytes, whole and one byte at a time.
#include <gtest/gtest.h>

#include "gui_protocol.h"
#include "telnet_server_side.h"

namespace trovanda::bbs {
namespace {

constexpr char kIac = '\xff';

std::string Sub(std::string_view payload) {
    std::string out = {kIac, '\xfa', static_cast<char>(kGuiOption)};
    for (char c : payload) {
        out += c;
        if (c == kIac)
            out += c;
    }
    return out + std::string{kIac, '\xf0'};
}

TEST(GuiProtocol, PayloadsParsedAndRefused) {
    struct Row {
        const char* name;
        std::string payload;
        bool ok;
        int32_t code;
        std::string textOrError;
    };
    const Row rows[] = {
        {"a frame", "F1200246;zip", true, 1200246, "zip"},
        {"an empty text", "F1200241;", true, 1200241, ""},
        {"255 bytes of text", "F1200242;" + std::string(255, 'x'), true, 1200242,
         std::string(255, 'x')},
        {"256 bytes of text", "F1200242;" + std::string(256, 'x'), false, 0,
         "frame text longer than 255 bytes"},
        {"an end with its reason", "EToo many", true, 0, "Too many"},
        {"six digits", "F120024;x", false, 0, "frame without a seven-digit code and \";\""},
        {"a letter in the code", "F12002x1;x", false, 0, "frame code is not seven digits"},
        {"no separator", "F1200241x", false, 0, "frame without a seven-digit code and \";\""},
        {"a NUL in the text", std::string("F1200246;a\0b", 12), false, 0,
         "frame text holds a NUL byte"},
        {"an unknown kind", "X1200246;a", false, 0, "unknown GUI message kind 88"},
        {"nothing", "", false, 0, "empty GUI message"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GuiMessage message;
        std::string error;
        ASSERT_EQ(ParseGuiPayload(row.payload, message, error), row.ok) << error;
        if (row.ok) {
            EXPECT_EQ(message.code, row.code);
            EXPECT_EQ(message.text, row.textOrError);
        } else {
            EXPECT_EQ(error, row.textOrError);
        }
    }
}

// What the board sends the terminal reads back: frames with 255s in them, an end, the board's
// plain text and its negotiations, however the stream is cut.
TEST(GuiProtocol, TerminalReadsWhatTheBoardSends) {
    std::string stream = std::string{kIac, '\xfd', static_cast<char>(kGuiOption)} + "busy\r\n" +
                         EncodeGuiFrame("1200242;a\xff"
                                        "b") +
                         EncodeGuiFrame(1200243, " ") + EncodeGuiEnd("done");
    for (bool oneByteAtATime : {false, true}) {
        SCOPED_TRACE(oneByteAtATime ? "one byte at a time" : "whole");
        GuiStreamReader reader;
        if (oneByteAtATime) {
            for (char c : stream)
                reader.Receive(std::string_view(&c, 1));
        } else {
            reader.Receive(stream);
        }
        EXPECT_EQ(reader.error(), "");
        EXPECT_EQ(reader.text(), "busy\r\n");
        ASSERT_EQ(reader.negotiations().size(), 1u);
        EXPECT_EQ(reader.negotiations()[0].option, kGuiOption);
        ASSERT_EQ(reader.messages().size(), 3u);
        EXPECT_EQ(reader.messages()[0].text, "a\xff"
                                             "b");
        EXPECT_EQ(reader.messages()[1].code, 1200243);
        EXPECT_EQ(reader.messages()[2].kind, kGuiEndKind);
        EXPECT_EQ(reader.messages()[2].text, "done");
    }
}

// A GUI caller agrees to the GUI option alone and answers every request once, in bytes.
TEST(GuiProtocol, GuiCallerAnswersEachRequest) {
    const uint8_t echo = 1;
    struct Row {
        uint8_t verb, option;
        std::string answer;
    } rows[] = {
        {0xfd, kGuiOption, {kIac, '\xfb', static_cast<char>(kGuiOption)}}, // DO -> WILL
        {0xfd, echo, {kIac, '\xfc', 1}},                                   // DO -> WONT
        {0xfb, echo, {kIac, '\xfe', 1}},                                   // WILL -> DONT
        {0xfb, kGuiOption, {kIac, '\xfe', static_cast<char>(kGuiOption)}}, // the board's own
        {0xfe, echo, ""},
        {0xfc, kGuiOption, ""}, // DONT, WONT: none
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << int(row.verb) << " " << int(row.option));
        EXPECT_EQ(AnswerAsGuiCaller({row.verb, row.option}), row.answer);
    }
}

// The board takes GUI messages only from a caller that agreed to the option, and refuses
// oversized ones, telnet commands inside one and floods.
TEST(GuiProtocol, BoardGathersTheTerminalsMessages) {
    const std::string will = {kIac, '\xfb', static_cast<char>(kGuiOption)};
    const std::string wont = {kIac, '\xfc', static_cast<char>(kGuiOption)};
    std::string flood = will;
    for (int i = 0; i < 65; ++i)
        flood += Sub("F1200242;x");
    struct Row {
        const char* name;
        std::string input;
        bool gui;
        std::vector<std::string> messages;
        std::string error;
    };
    const Row rows[] = {
        {"a terminal's request",
         will +
             Sub("F1200242;a\xff"
                 "b") +
             Sub("F1200246;zip"),
         true,
         {"F1200242;a\xff"
          "b",
          "F1200246;zip"},
         ""},
        {"a text client refuses", wont + Sub("F1200246;zip"), false, {}, ""},
        {"a message before the agreement is skipped", Sub("F1200246;zip") + will, true, {}, ""},
        {"longer than the protocol allows",
         will + Sub("F1200242;" + std::string(256, 'x')),
         true,
         {},
         "GUI message longer than 264 bytes"},
        {"a command inside",
         will + std::string{kIac, '\xfa', static_cast<char>(kGuiOption), 'F', kIac, '\xf1', kIac,
                            '\xf0'},
         true,
         {},
         "telnet command inside a GUI message"},
        {"a flood", flood, true, std::vector<std::string>(64, "F1200242;x"),
         "more than 64 GUI messages sent ahead"},
    };
    for (const Row& row : rows) {
        for (bool oneByteAtATime : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (oneByteAtATime ? ", one byte at a time" : ""));
            TelnetServerSide telnet;
            telnet.Start();
            std::string data, replies;
            if (oneByteAtATime) {
                for (char c : row.input)
                    telnet.Receive(std::string_view(&c, 1), data, replies);
            } else {
                telnet.Receive(row.input, data, replies);
            }
            EXPECT_TRUE(telnet.GuiAnswered());
            EXPECT_EQ(telnet.GuiCaller(), row.gui);
            EXPECT_EQ(data, "");
            EXPECT_EQ(replies, ""); // the answer to the board's own request is not answered
            EXPECT_EQ(telnet.guiMessages(), row.messages);
            EXPECT_EQ(telnet.guiError(), row.error);
        }
    }
}

} // namespace
} // namespace trovanda::bbs
