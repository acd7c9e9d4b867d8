// Telnet layer of a node's connection to the Archie server. Every received block passes through
// TelnetReceive, which removes the telnet commands in place, answers the server's option
// negotiation and leaves the server's text at the front of the block. The layer is passive: it
// sends nothing before the server has sent a command, and every reply goes out on the owning
// session's socket at once.
#pragma once

#include "build_profile.h"
#include "session_records.h"
// The command bytes, option numbers and TERMINAL-TYPE sub-codes, with their names. The door acts
// on BINARY, ECHO, SUPPRESS-GO-AHEAD, TERMINAL-TYPE and NAWS; the others are named so that a
// server's greeting reads in logs.
#include "telnet_codes.h"

enum {
    kTelnetNul = 0, // dropped from the text
};

// Values of TelnetState.parseState besides a pending command, which is its command byte
// (240..254). They lie below 240 so that no state can be mistaken for a command.
enum TelnetParseState {
    Data = 0,             // reading text
    AfterIac = 1,         // an IAC was read outside a subnegotiation
    InSubnegotiation = 2, // between IAC SB and IAC SE; subIac says whether an IAC is pending
};
static_assert((DoorInt)InSubnegotiation < (DoorInt)kTelnetSe,
              "parse states must not collide with command bytes");

// Bits of TelnetState.options, per option code.
enum TelnetOptionBits {
    localOn = 0x01,      // the peer's last word was DO
    localAgreed = 0x02,  // the door answered a DO with WILL and has not withdrawn it
    remoteOn = 0x04,     // the peer's last word was WILL
    remoteAgreed = 0x08, // the door answered a WILL with DO and has not withdrawn it
};

// Starts a connection's negotiation from scratch: parseState Data; options, both pending tables
// and subBuffer all 0. subLength, subIac, terminalTypeEnabled, the window size and session keep
// their values.
void TelnetReset(TelnetState DOOR_FAR* state);

// Filters length (at least 1) received bytes in place and returns how many text bytes now start
// the buffer, never more than length. Sends the replies the bytes call for: TelnetFilter
// (telnet_filter.h) does the filtering, and each command's replies go out through TelnetSend
// as soon as the filter has read the command, before it reads on. A command cut between two
// blocks is handled when its last byte arrives, so the text and the replies do not depend on
// where the stream was cut.
DoorInt TelnetReceive(TelnetState DOOR_FAR* state, char DOOR_FAR* buffer, DoorInt length);

// SendBytes on the owning session's socket; returns its result, which the layer ignores: a reply
// that cannot be sent is lost and the negotiation goes on as if it had been sent.
DoorInt TelnetSend(TelnetState DOOR_FAR* state, const unsigned char DOOR_FAR* bytes,
                   DoorInt length);

// Sends IAC verb option.
DoorInt SendOptionCommand(TelnetState DOOR_FAR* state, DoorInt verb, DoorInt option);

// Reactions to a received WILL, WONT, DO or DONT for option (0..255).
void HandleWill(TelnetState DOOR_FAR* state, DoorInt option);
void HandleWont(TelnetState DOOR_FAR* state, DoorInt option);
void HandleDo(TelnetState DOOR_FAR* state, DoorInt option);
void HandleDont(TelnetState DOOR_FAR* state, DoorInt option);

// Sends IAC SB NAWS width height IAC SE (bytes 255 doubled) while the peer has said DO NAWS.
// Returns 1 when it sent, 0 when NAWS is off.
DoorInt SendWindowSize(TelnetState DOOR_FAR* state);

// Acts on the subnegotiation in subBuffer: answers TERMINAL-TYPE SEND with IS "vt100" when the
// door has agreed to TERMINAL-TYPE; ignores everything else.
void HandleSubnegotiation(TelnetState DOOR_FAR* state);

// Names for logs and test reports: "WILL", "NAWS"; 0 for a byte or option without a name.
const char* TelnetCommandName(DoorInt commandByte);
const char* TelnetOptionName(DoorInt option);

// Writes "DO NAWS" or "WILL 200" (an unnamed option as its number) into text, cut to
// textSize - 1 characters. Returns the length written.
DoorInt FormatTelnetCommand(char DOOR_FAR* text, DoorInt textSize, DoorInt verb, DoorInt option);
