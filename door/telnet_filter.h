// The telnet layer's core, which does no input or output: it filters a received block in place
// and hands over the replies the block calls for; TelnetReceive (telnet.h) sends them. Tests,
// benchmarks and fuzzers run it without a socket.
//
// The replies are handed over one command at a time, right after the command's last byte and
// before the next byte of the block is read, so that each reply goes out before anything later
// in the stream is read, and in the order of the commands. (A handler called from inside the
// filter rather than a list returned after it: the filter then never has to stop and resume in
// the middle of a block, which costs the receive loop's 246-byte blocks a measurable share.)
#pragma once

#include "build_profile.h"
#include "session_records.h"
// The command bytes, option numbers and TERMINAL-TYPE sub-codes. The door acts on BINARY, ECHO,
// SUPPRESS-GO-AHEAD, TERMINAL-TYPE and NAWS; the others are named so that a server's greeting
// reads in test reports.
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

enum {
    // The longest reply: IAC SB NAWS, four size bytes each possibly doubled, IAC SE. The
    // terminal type's answer (11 bytes) and an option command (3) are shorter.
    kTelnetReplySize = 3 + 4 * 2 + 2,
    // Replies one command may call for: DO NAWS brings WILL NAWS and the window size; every
    // other command at most one.
    kTelnetRepliesPerCommand = 2,
};

// One reply, as sent.
struct TelnetReply {
    DoorInt length;
    unsigned char bytes[kTelnetReplySize];
};

// The replies of one command, in the order they are to be sent.
struct TelnetReplies {
    DoorInt count;
    TelnetReply reply[kTelnetRepliesPerCommand];
};

// What becomes of one command's replies: TelnetReceive sends them; tests keep them.
typedef void (*TelnetReplyHandler)(TelnetState DOOR_FAR* state,
                                   const TelnetReplies DOOR_FAR* replies, void DOOR_FAR* context);

// Filters length (at least 1) received bytes of buffer in place and returns how many text bytes
// now start the buffer, never more than length. Each command that calls for replies has them
// built in a TelnetReplies of the filter's own frame and given to handle, with context, as soon
// as its last byte is read, before the filter reads on.
DoorInt TelnetFilter(TelnetState DOOR_FAR* state, char DOOR_FAR* buffer, DoorInt length,
                     TelnetReplyHandler handle, void DOOR_FAR* context);

// The steps of the filter that the layer's own operations (telnet.h) also take. Each adds its
// replies to replies; a reply that no longer fits is dropped, which the filter never lets happen.
void AddOptionCommand(TelnetReplies DOOR_FAR* replies, DoorInt verb, DoorInt option);
// The negotiation step of a received WILL, WONT, DO or DONT (verb) for option (0..255).
void NegotiateOption(TelnetState DOOR_FAR* state, DoorInt verb, DoorInt option,
                     TelnetReplies DOOR_FAR* replies);
// The window size while the peer has said DO NAWS; returns 0 when NAWS is off, 1 otherwise.
DoorInt AddWindowSize(const TelnetState DOOR_FAR* state, TelnetReplies DOOR_FAR* replies);
// The answer to the subnegotiation in subBuffer, if it asks for one.
void AnswerSubnegotiation(const TelnetState DOOR_FAR* state, TelnetReplies DOOR_FAR* replies);
