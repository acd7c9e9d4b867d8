// The server side of the telnet protocol, as a byte-at-a-time state machine with no I/O: it
// separates the client's data from its telnet commands, keeps the option states (RFC 1143's
// No / Yes / WantYes / WantNo, without the queue bit), answers the client's requests and the
// answers to our own, and reads the terminal type and window size subnegotiations.
//
// At connect the server asks for what a real telnet daemon asks for: WILL ECHO, WILL SGA,
// DO TTYPE, DO NAWS. It agrees to ECHO, SGA and BINARY on its side and to TTYPE, NAWS, SGA and
// BINARY on the client's; everything else is refused.
#pragma once

#include "telnet_codes.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace trovanda::archie {

class TelnetServer {
  public:
    enum class Fed {
        Nothing, // inside a command
        Data,    // `data` holds a byte of the client's text
        Command, // a command ended; lastCommand() names it
    };

    TelnetServer();

    // The requests sent at connect; marks them as pending.
    std::string openingRequests();

    Fed feed(uint8_t byte, uint8_t& data);

    // Bytes to send back (answers, the terminal type request, "[Yes]" for AYT); emptied here.
    std::string takeReplies();

    // "DO ECHO", "WILL NAWS", "SB NAWS 00 50 00 18", "SB TTYPE IS \"VT220\"", "AYT", ...
    const std::string& lastCommand() const { return lastCommand_; }
    uint8_t lastCommandCode() const { return lastCode_; }

    // Every opening request has been answered, and the subnegotiations of the options the
    // client agreed to have arrived.
    bool negotiationSettled() const;

    bool echoing() const { return us_[kTelnetOptionEcho] == Yes; }
    const std::string& terminalType() const { return terminalType_; } // "" until received
    int columns() const { return columns_; }                          // 0 until received
    int rows() const { return rows_; }

    // Text for the client: '\n' becomes CR LF, a lone CR becomes CR NUL, IAC is doubled.
    static std::string encodeOutput(std::string_view text);

  private:
    enum OptionState : uint8_t { No, WantNo, WantYes, Yes };

    void negotiate(uint8_t verb, uint8_t option);
    void subnegotiation();
    void send(uint8_t verb, uint8_t option);

    enum class Phase { Text, Iac, Verb, Sub, SubIac } phase_ = Phase::Text;
    uint8_t verb_ = 0;
    std::string sub_;
    std::string replies_;
    std::string lastCommand_;
    uint8_t lastCode_ = 0;
    OptionState us_[256];
    OptionState him_[256];
    bool ttypeReceived_ = false;
    bool nawsReceived_ = false;
    std::string terminalType_;
    int columns_ = 0;
    int rows_ = 0;
};

} // namespace trovanda::archie
