// The board's GUI protocol: how trovanda-bbs and a graphical terminal carry the frames of a GUI
// session over the board's telnet port (documented for sysops in host/bbs/README.md).
//
// The board offers DO TROVANDA-GUI (option 201) with its opening requests. A text client refuses
// an option it does not know at once (WONT), and gets the text door as before; a graphical
// terminal answers WILL and gets the door's GUI session. From then on each message is one
// subnegotiation of that option, every byte 255 in it doubled:
//
//   IAC SB TROVANDA-GUI 'F' <seven digits> ';' <text> IAC SE   a frame, either way
//   IAC SB TROVANDA-GUI 'E' <text> IAC SE                      board to terminal: the session
//                                                              is over; text = why, or empty
//
// A frame's text is at most 255 bytes and holds no NUL byte (the plug-ins take it as a C string).
// A terminal sends nothing but messages and option answers; the board ends a terminal's session
// on anything else. Parsing is byte at a time with no I/O inside, so a stream cut anywhere
// parses the same.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frame_codes.h"
#include "telnet_codes.h"

namespace trovanda {

constexpr uint8_t kGuiOption = kTelnetOptionTrovandaGui;
constexpr char kGuiFrameKind = 'F';
constexpr char kGuiEndKind = 'E';
constexpr size_t kGuiCodeDigits = kFrameCodeDigits;
constexpr size_t kMostGuiText = 255;                                      // a frame's or end's text
constexpr size_t kMostGuiPayload = 1 + kGuiCodeDigits + 1 + kMostGuiText; // kind, code, ';', text

struct GuiMessage {
    char kind = 0;    // kGuiFrameKind or kGuiEndKind
    int32_t code = 0; // frames: the frame code
    std::string text; // frames: the text after ";"; ends: the reason
};

// The bytes on the wire for a frame "code;text" (as HostSendFrame has it) and for an end.
std::string EncodeGuiFrame(std::string_view frame);
std::string EncodeGuiFrame(int32_t code, std::string_view text);
std::string EncodeGuiEnd(std::string_view reason);

// Reads one message's payload (kind and what follows, 255s already undone); false with the
// reason when it is malformed.
bool ParseGuiPayload(std::string_view payload, GuiMessage& message, std::string& error);

struct GuiNegotiation {
    uint8_t verb;
    uint8_t option;
};

// A GUI caller's answer to the board's request: WILL to DO of the GUI option, WONT to any other
// DO, DONT to any WILL; empty for anything else (nothing to answer).
std::string AnswerAsGuiCaller(const GuiNegotiation& asked);

// The terminal's side of the stream: telnet commands and GUI messages, byte at a time. Plain
// data (a board's text, e.g. its busy message) is kept apart; negotiations are reported for the
// terminal to answer.
class GuiStreamReader {
  public:
    using Negotiation = GuiNegotiation;

    void Receive(std::string_view bytes);

    // What has been read so far; the caller takes and clears them.
    std::vector<GuiMessage>& messages() { return messages_; }
    std::vector<Negotiation>& negotiations() { return negotiations_; }
    std::string& text() { return text_; }
    // The first malformed message's reason; empty while none.
    const std::string& error() const { return error_; }

  private:
    enum class State { Data, Iac, Verb, SubOption, Sub, SubIac };
    void ReceiveAfterIac(char c);
    void StartSubnegotiation(uint8_t option);
    void ReceiveAfterSubIac(char c);
    void KeepPayloadByte(char c); // cut at kMostGuiPayload, the cut remembered
    void EndSubnegotiation();

    State state_ = State::Data;
    uint8_t verb_ = 0;
    uint8_t subOption_ = 0;
    std::string payload_;
    bool payloadTooLong_ = false;
    std::vector<GuiMessage> messages_;
    std::vector<Negotiation> negotiations_;
    std::string text_;
    std::string error_;
};

} // namespace trovanda
