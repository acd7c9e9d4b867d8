// Telnet layer of a node's connection to the Archie server. Every received block passes through
// TelnetReceive, which removes the telnet commands in place, answers the server's option
// negotiation and leaves the server's text at the front of the block. The layer is passive: it
// sends nothing before the server has sent a command, and every reply goes out on the owning
// session's socket at once.
#pragma once

#include "build_profile.h"
#include "session_records.h"
#include "telnet_filter.h"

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
