/*
 * Joins the telnet filter, which only decides on replies, to the session's socket, which carries
 * them. Received blocks go through TelnetReceive, and the filter calls back with the replies of
 * each command; the other functions fill a reply list of their own and send it at once. The
 * state's session pointer must be set before anything is sent.
 */
#include "telnet.h"

#include "telnet_filter.h"
#include "winsock_services.h"

void TelnetReset(TelnetState DOOR_FAR* state) {
    state->parseState = Data;
    // Agreement bits left from an earlier connection would keep the door from answering the new
    // server's WILL or DO.
    for (DoorInt i = 0; i < kTelnetTableSize; ++i) {
        state->options[i] = 0;
        state->remotePending[i] = 0;
        state->localPending[i] = 0;
        state->subBuffer[i] = 0;
    }
}

DoorInt TelnetSend(TelnetState DOOR_FAR* state, const unsigned char DOOR_FAR* bytes,
                   DoorInt length) {
    return SendBytes(state->session->socket, (const char DOOR_FAR*)bytes, length);
}

// TelnetSend of each reply in turn; 1 when every one was sent.
static DoorInt SendReplies(TelnetState DOOR_FAR* state, const TelnetReplies DOOR_FAR* replies) {
    DoorInt sent = 1;
    // A failed send does not end the loop: the remaining replies are still tried. An empty list
    // gives 1.
    for (DoorInt i = 0; i < replies->count; ++i) {
        if (!TelnetSend(state, replies->reply[i].bytes, replies->reply[i].length))
            sent = 0;
    }
    return sent;
}

static void SendFilterReplies(TelnetState DOOR_FAR* state, const TelnetReplies DOOR_FAR* replies,
                              void DOOR_FAR*) {
    SendReplies(state, replies);
}

DoorInt TelnetReceive(TelnetState DOOR_FAR* state, char DOOR_FAR* buffer, DoorInt length) {
    return TelnetFilter(state, buffer, length, SendFilterReplies, 0);
}

DoorInt SendOptionCommand(TelnetState DOOR_FAR* state, DoorInt verb, DoorInt option) {
    TelnetReplies replies;
    // Replies are appended at count, so it must be 0 before the first is added.
    replies.count = 0;
    AddOptionCommand(&replies, verb, option);
    return SendReplies(state, &replies);
}

// A negotiation step taken on its own, its replies sent at once.
static void SendNegotiation(TelnetState DOOR_FAR* state, DoorInt verb, DoorInt option) {
    TelnetReplies replies;
    replies.count = 0;
    NegotiateOption(state, verb, option, &replies);
    SendReplies(state, &replies);
}

void HandleWill(TelnetState DOOR_FAR* state, DoorInt option) {
    SendNegotiation(state, kTelnetWill, option);
}

void HandleWont(TelnetState DOOR_FAR* state, DoorInt option) {
    SendNegotiation(state, kTelnetWont, option);
}

// Answers the option only. The window size that a received DO NAWS also brings is added by the
// filter, not here.
void HandleDo(TelnetState DOOR_FAR* state, DoorInt option) {
    SendNegotiation(state, kTelnetDo, option);
}

void HandleDont(TelnetState DOOR_FAR* state, DoorInt option) {
    SendNegotiation(state, kTelnetDont, option);
}

DoorInt SendWindowSize(TelnetState DOOR_FAR* state) {
    TelnetReplies replies;
    replies.count = 0;
    // With the default 80 by 25 window the size bytes are 0 80 0 25, high byte first, making a
    // reply of 9 bytes.
    if (!AddWindowSize(state, &replies))
        return 0;
    SendReplies(state, &replies);
    // Tells that NAWS is on, even when the send itself failed.
    return 1;
}

// Needs at least two bytes in subBuffer, the option code and SEND; otherwise the list stays empty
// and nothing goes out.
void HandleSubnegotiation(TelnetState DOOR_FAR* state) {
    TelnetReplies replies;
    replies.count = 0;
    AnswerSubnegotiation(state, &replies);
    SendReplies(state, &replies);
}
