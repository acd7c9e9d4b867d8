// The server side of the telnet protocol for trovanda-archie and trovanda-bbs, as a byte-at-a-time
// state machine with no I/O: bytes from the client go in, the client's data and the replies owed
// to it come out, and text for the client is encoded for the wire. All state lives in the object,
// so a stream cut anywhere parses the same.
//
// Each program describes itself with a TelnetProgram: which options it asks for at connect,
// which it agrees to on its own side and on the client's, and the few ways its telnet differs.
// Options are negotiated without loops (RFC 1143's No / WantNo / WantYes / Yes, without the
// queue bit): a request that does not change an option's state is not answered, and an answer to
// our own request is not answered again. When the client agrees to TERMINAL-TYPE it is asked for
// its type at once; TERMINAL-TYPE IS and NAWS subnegotiations are read whoever asked.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "telnet_codes.h"

namespace trovanda {

// What a program does about one option on one side of the connection.
enum class TelnetStance : uint8_t {
    Refuse,    // never in force: a request is refused
    Accept,    // agreed when the other side asks
    Ask,       // asked for at connect, and agreed when the other side asks
    WhenAsked, // agreed only while the program wants it (TelnetEngine::Request)
};

struct TelnetOptionRule {
    uint8_t option;
    TelnetStance ours;   // the program performs it: WILL / WONT
    TelnetStance theirs; // the client performs it: DO / DONT
};

struct TelnetProgram {
    // Options without a rule are refused on both sides. The opening requests are the WILLs of
    // the rules whose `ours` is Ask, in order, then the DOs of those whose `theirs` is Ask.
    std::span<const TelnetOptionRule> options;
    // Sent when the client asks AYT; nullptr: AYT is ignored.
    const char* areYouThereAnswer = nullptr;
    // How an IAC followed by a command (not SE, not IAC) inside a subnegotiation is taken: true,
    // it ends the subnegotiation and the command is acted on, and the option byte after SB is
    // read like the bytes that follow it (an IAC there is an escape); false, the command is
    // skipped and reported (TelnetEvent::CommandInSubnegotiation), and the option byte is taken
    // as it stands.
    bool commandEndsSubnegotiation = false;
    // The longest subnegotiation kept, option byte included; the rest is dropped and the
    // subnegotiation reported as cut.
    size_t mostSubnegotiation = 512;
    // EncodeText: a '\n' not after a CR goes out as CR LF (text written with '\n' line ends);
    // false, it goes out as it stands.
    bool lineFeedAsCrLf = false;
};

enum class TelnetEvent : uint8_t {
    None,                    // inside a command, or a byte that carries nothing
    Data,                    // a byte of the client's data
    Command,                 // a one-byte command (lastCode() says which), AYT included
    Negotiation,             // WILL, WONT, DO or DONT ended and was answered
    Subnegotiation,          // IAC SB ... IAC SE ended: subnegotiation() holds it
    CommandInSubnegotiation, // an IAC and a command inside a subnegotiation, skipped
};

class TelnetEngine {
  public:
    // The program's description must outlive the engine.
    explicit TelnetEngine(const TelnetProgram& program);

    // The opening requests; marks them as awaiting their answers.
    std::string Start();

    // One byte from the client. Data: `data` holds it (IAC IAC gives 255). The replies owed are
    // appended to replies().
    TelnetEvent Feed(uint8_t byte, uint8_t& data) {
        if (phase_ == Phase::Text && byte != kTelnetIac) { // the common case, kept inline
            data = byte;
            return TelnetEvent::Data;
        }
        return FeedCommand(byte, data);
    }

    // Bytes owed to the client (answers, the terminal type request, the AYT answer).
    std::string& replies() { return replies_; }

    // Changes an option the program holds as WhenAsked: on asks the client to agree (WILL or DO),
    // off withdraws it (WONT or DONT, in force at once). Appends the request to out when the
    // option's state changes; nothing when it already is as wanted.
    void Request(bool ours, uint8_t option, bool on, std::string& out);

    bool Ours(uint8_t option) const { return ours_[option] == Yes; }
    bool Theirs(uint8_t option) const { return theirs_[option] == Yes; }
    // No answer to a request of ours about the option is outstanding.
    bool OursSettled(uint8_t option) const { return !Pending(ours_[option]); }
    bool TheirsSettled(uint8_t option) const { return !Pending(theirs_[option]); }
    // Every opening request has been answered, agreed or refused.
    bool OpeningAnswered() const;

    // The last command's byte: the verb of a negotiation, SB for a subnegotiation.
    uint8_t lastCode() const { return lastCode_; }
    // The last command for logs: "DO ECHO", "SB NAWS 00 50 00 18", "SB TTYPE IS \"VT220\"", "AYT".
    std::string LastCommandName() const;
    // The last subnegotiation: its option byte and what followed, 255s undone, cut to
    // mostSubnegotiation in all; empty when it had no option byte (IAC SB IAC SE, where an IAC
    // after SB is an escape).
    std::string_view subnegotiation() const { return done_; }
    bool subnegotiationCut() const { return doneCut_; }
    // The subnegotiation being read, as far as it has come.
    std::string_view subnegotiationSoFar() const { return sub_; }

    const std::string& terminalType() const { return terminalType_; } // "" until received
    bool terminalTypeReceived() const { return terminalTypeReceived_; }
    int columns() const { return columns_; } // 0 until received
    int rows() const { return rows_; }
    bool windowSizeReceived() const { return windowSizeReceived_; }

    // Screen text: every byte 255 doubled, a CR that does not start a CR LF (it only takes the
    // cursor back) sent as CR NUL, and '\n' as the program wants it. Appends to out.
    void EncodeText(std::string_view text, std::string& out) const;
    // A transfer program's bytes: every 255 doubled, and while we do not send BINARY a NUL after
    // every CR.
    std::string EncodeRaw(std::string_view bytes) const;

  private:
    enum OptionState : uint8_t { No, WantNo, WantYes, Yes };
    enum class Phase : uint8_t { Text, Iac, Verb, SubOption, Sub, SubIac };
    enum class Last : uint8_t { None, Command, Negotiation, Subnegotiation };

    static bool Pending(OptionState s) { return s == WantNo || s == WantYes; }
    TelnetEvent FeedCommand(uint8_t byte, uint8_t& data);
    bool Agrees(bool ours, uint8_t option) const;
    void Negotiate(uint8_t verb, uint8_t option);
    void EndSubnegotiation();
    void KeepSubnegotiationByte(uint8_t byte);
    void SendCommand(uint8_t verb, uint8_t option) { AppendCommand(replies_, verb, option); }
    static void AppendCommand(std::string& out, uint8_t verb, uint8_t option);

    const TelnetProgram& program_;
    std::array<TelnetStance, 256> oursStance_{};
    std::array<TelnetStance, 256> theirsStance_{};
    std::array<OptionState, 256> ours_{};
    std::array<OptionState, 256> theirs_{};
    std::array<bool, 256> oursWanted_{}; // WhenAsked options the program wants now
    std::array<bool, 256> theirsWanted_{};
    Phase phase_ = Phase::Text;
    uint8_t verb_ = 0;
    std::string sub_; // the subnegotiation being read
    bool subCut_ = false;
    std::string done_; // the last one ended
    bool doneCut_ = false;
    std::string replies_;
    Last last_ = Last::None;
    uint8_t lastCode_ = 0;
    uint8_t lastOption_ = 0;
    std::string terminalType_;
    bool terminalTypeReceived_ = false;
    int columns_ = 0;
    int rows_ = 0;
    bool windowSizeReceived_ = false;
};

} // namespace trovanda
