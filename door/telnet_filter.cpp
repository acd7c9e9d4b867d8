#include "telnet_filter.h"

#include <string.h>

// The vt100 answer to TERMINAL-TYPE SEND: IAC SB TERMINAL-TYPE IS "vt100" IAC SE.
// clang-format off
static const unsigned char kTerminalTypeAnswer[] = {
    kTelnetIac, kTelnetSb, kTelnetOptionTerminalType, kTelnetTerminalTypeIs,
    'v', 't', '1', '0', '0',
    kTelnetIac, kTelnetSe};
// clang-format on
static_assert(sizeof kTerminalTypeAnswer <= kTelnetReplySize, "a reply holds the terminal type");

// The next free reply, or 0 when the replies are full.
static TelnetReply DOOR_FAR* NextReply(TelnetReplies DOOR_FAR* replies) {
    if (replies->count >= kTelnetRepliesPerCommand)
        return 0;
    TelnetReply DOOR_FAR* reply = &replies->reply[replies->count++];
    reply->length = 0;
    return reply;
}

void AddOptionCommand(TelnetReplies DOOR_FAR* replies, DoorInt verb, DoorInt option) {
    TelnetReply DOOR_FAR* reply = NextReply(replies);
    if (reply == 0)
        return;
    reply->bytes[0] = kTelnetIac;
    reply->bytes[1] = (unsigned char)verb;
    reply->bytes[2] = (unsigned char)option;
    reply->length = 3;
}

static void PutSizeByte(TelnetReply DOOR_FAR* reply, DoorInt value) {
    unsigned char byte = (unsigned char)(value & 0xFF);
    reply->bytes[reply->length++] = byte;
    if (byte == kTelnetIac)
        reply->bytes[reply->length++] = byte;
}

DoorInt AddWindowSize(const TelnetState DOOR_FAR* state, TelnetReplies DOOR_FAR* replies) {
    if ((state->options[kTelnetOptionWindowSize] & localOn) == 0)
        return 0;
    TelnetReply DOOR_FAR* reply = NextReply(replies);
    if (reply == 0)
        return 1;
    reply->bytes[reply->length++] = kTelnetIac;
    reply->bytes[reply->length++] = kTelnetSb;
    reply->bytes[reply->length++] = kTelnetOptionWindowSize;
    PutSizeByte(reply, state->windowWidth >> 8);
    PutSizeByte(reply, state->windowWidth);
    PutSizeByte(reply, state->windowHeight >> 8);
    PutSizeByte(reply, state->windowHeight);
    reply->bytes[reply->length++] = kTelnetIac;
    reply->bytes[reply->length++] = kTelnetSe;
    return 1;
}

void AnswerSubnegotiation(const TelnetState DOOR_FAR* state, TelnetReplies DOOR_FAR* replies) {
    if (state->subLength < 2 || state->subBuffer[0] != kTelnetOptionTerminalType ||
        state->subBuffer[1] != kTelnetTerminalTypeSend ||
        (state->options[kTelnetOptionTerminalType] & localAgreed) == 0)
        return;
    TelnetReply DOOR_FAR* reply = NextReply(replies);
    if (reply == 0)
        return;
    memcpy(reply->bytes, kTerminalTypeAnswer, sizeof kTerminalTypeAnswer);
    reply->length = (DoorInt)sizeof kTerminalTypeAnswer;
}

// One side of an option: the server's, which WILL and WONT speak of and the door answers with
// DO or DONT, or the door's own, which DO and DONT speak of and the door answers with WILL or
// WONT.
struct OptionSide {
    unsigned char onBit;      // the peer's last word turned the option on
    unsigned char agreedBit;  // the door agreed and has not withdrawn it
    unsigned char agreeVerb;  // the door's answer when it agrees
    unsigned char refuseVerb; // the door's answer when it refuses or withdraws
};
static const OptionSide kServerSide = {remoteOn, remoteAgreed, kTelnetDo, kTelnetDont};
static const OptionSide kDoorSide = {localOn, localAgreed, kTelnetWill, kTelnetWont};

// The options the door lets the server perform (answers WILL with DO).
static DoorInt AcceptsRemoteOption(DoorInt option) {
    return option == kTelnetOptionBinary || option == kTelnetOptionEcho ||
           option == kTelnetOptionSuppressGoAhead;
}

// The options the door performs itself (answers DO with WILL). BINARY is not among them: the
// door ends every command with CR LF, which a server that was told WILL BINARY reads as two line
// ends, so each command would arrive followed by an empty line and bring a second prompt.
static DoorInt AcceptsLocalOption(const TelnetState DOOR_FAR* state, DoorInt option) {
    if (option == kTelnetOptionSuppressGoAhead || option == kTelnetOptionWindowSize)
        return 1;
    return option == kTelnetOptionTerminalType && state->terminalTypeEnabled != 0;
}

// Step 1 of every handler: an expected answer has arrived; a second one is counted off as well
// when the peer's word leaves the option as it was (unchanged).
static void CountAnswer(unsigned char DOOR_FAR* pending, DoorInt unchanged) {
    if (*pending > 0) {
        --*pending;
        if (*pending > 0 && unchanged)
            --*pending;
    }
}

// WILL or DO: agree or refuse unless an answer is still expected or the door has agreed.
static void NegotiateOn(unsigned char DOOR_FAR* flags, unsigned char DOOR_FAR* pending,
                        const OptionSide* side, DoorInt accepted, DoorInt option,
                        TelnetReplies DOOR_FAR* replies) {
    CountAnswer(pending, (*flags & side->onBit) != 0);
    if (*pending == 0 && (*flags & side->agreedBit) == 0) {
        if (accepted) {
            *flags |= side->agreedBit;
            AddOptionCommand(replies, side->agreeVerb, option);
        } else {
            ++*pending;
            AddOptionCommand(replies, side->refuseVerb, option);
        }
    }
    *flags |= side->onBit;
}

// WONT or DONT: withdraw an agreement unless an answer is still expected.
static void NegotiateOff(unsigned char DOOR_FAR* flags, unsigned char DOOR_FAR* pending,
                         const OptionSide* side, DoorInt option, TelnetReplies DOOR_FAR* replies) {
    CountAnswer(pending, (*flags & side->onBit) == 0);
    if (*pending == 0 && (*flags & side->agreedBit) != 0) {
        *flags &= ~side->agreedBit;
        if (*flags & side->onBit)
            AddOptionCommand(replies, side->refuseVerb, option);
    }
    *flags &= ~side->onBit;
}

void NegotiateOption(TelnetState DOOR_FAR* state, DoorInt verb, DoorInt option,
                     TelnetReplies DOOR_FAR* replies) {
    DoorInt serverSide = verb == kTelnetWill || verb == kTelnetWont;
    unsigned char DOOR_FAR* flags = &state->options[option];
    unsigned char DOOR_FAR* pending =
        serverSide ? &state->remotePending[option] : &state->localPending[option];
    const OptionSide* side = serverSide ? &kServerSide : &kDoorSide;
    if (verb == kTelnetWill || verb == kTelnetDo) {
        DoorInt accepted =
            serverSide ? AcceptsRemoteOption(option) : AcceptsLocalOption(state, option);
        NegotiateOn(flags, pending, side, accepted, option, replies);
    } else if (verb == kTelnetWont || verb == kTelnetDont) {
        NegotiateOff(flags, pending, side, option, replies);
    }
}

// Where the filter stands in the block. Kept in TelnetFilter's frame, so that the compiler holds
// it in registers.
struct FilterPosition {
    unsigned char DOOR_FAR* bytes;
    DoorInt length;
    DoorInt read;  // the next byte to be filtered
    DoorInt write; // the text kept so far lies before it; it never passes read
    // Where the next IAC and the next NUL lie (length: none left; below read: not looked for
    // yet). Each is searched for again only once the filter has passed it, so the bytes are
    // scanned once for each.
    DoorInt nextIac;
    DoorInt nextNul;
};

// Position of the first byte equal to value in bytes[from..length), or length if there is none.
static DoorInt FindByte(const unsigned char DOOR_FAR* bytes, DoorInt from, DoorInt length,
                        unsigned char value) {
    const void DOOR_FAR* found = memchr(bytes + from, value, (size_t)(length - from));
    return found ? (DoorInt)((const unsigned char DOOR_FAR*)found - bytes) : length;
}

// In the Data state: the plain text up to the next IAC or NUL moves to the front as one run, and
// that IAC or NUL is read. The text only moves once something before it has been removed.
static void FilterText(TelnetState DOOR_FAR* state, FilterPosition* at) {
    if (at->nextIac < at->read)
        at->nextIac = FindByte(at->bytes, at->read, at->length, kTelnetIac);
    if (at->nextNul < at->read)
        at->nextNul = FindByte(at->bytes, at->read, at->length, kTelnetNul);
    DoorInt runEnd = at->nextIac < at->nextNul ? at->nextIac : at->nextNul;
    if (runEnd > at->read) {
        if (at->write != at->read)
            memmove(at->bytes + at->write, at->bytes + at->read, (size_t)(runEnd - at->read));
        at->write += runEnd - at->read;
        at->read = runEnd;
        if (runEnd == at->length)
            return;
    }
    if (at->bytes[at->read++] == kTelnetIac)
        state->parseState = AfterIac; // a NUL is dropped
}

// The byte after an IAC outside a subnegotiation. Returns 1 when it is a data byte 255 for the
// text.
static DoorInt ReadCommandByte(TelnetState DOOR_FAR* state, unsigned char byte) {
    if (byte == kTelnetIac) {
        state->parseState = Data;
        return 1;
    }
    // WILL, WONT, DO, DONT and SB wait for the byte that follows them. SE .. GA carry no further
    // byte and are not answered; a byte below 240 is no command at all. Either way it leaves
    // with its IAC.
    state->parseState = byte >= kTelnetSb ? (DoorInt)byte : (DoorInt)Data;
    return 0;
}

// The option byte after WILL, WONT, DO or DONT (verb). Every DO NAWS, a repeated one too, brings
// the window size.
static void ReadOptionByte(TelnetState DOOR_FAR* state, DoorInt verb, unsigned char option,
                           TelnetReplies DOOR_FAR* replies) {
    state->parseState = Data;
    NegotiateOption(state, verb, option, replies);
    if (verb == kTelnetDo && option == kTelnetOptionWindowSize)
        AddWindowSize(state, replies);
}

// A subnegotiation byte goes into subBuffer while there is room; the door reads only the first
// two, so the rest of an over-long one is dropped.
static void KeepSubnegotiationByte(TelnetState DOOR_FAR* state, unsigned char byte) {
    if (state->subLength < kTelnetTableSize)
        state->subBuffer[state->subLength++] = byte;
}

// A byte between IAC SB and IAC SE.
static void ReadSubnegotiationByte(TelnetState DOOR_FAR* state, unsigned char byte,
                                   TelnetReplies DOOR_FAR* replies) {
    if (state->subIac == 0) {
        if (byte == kTelnetIac)
            state->subIac = 1; // judged by the byte after it, maybe in the next block
        else
            KeepSubnegotiationByte(state, byte);
    } else if (byte == kTelnetIac) {
        state->subIac = 0; // IAC IAC: one data byte 255
        KeepSubnegotiationByte(state, byte);
    } else {
        state->parseState = Data;
        if (byte == kTelnetSe)
            AnswerSubnegotiation(state, replies);
        // any other byte abandons the subnegotiation and is dropped with it
    }
}

// Outside the Data state: reads the next byte of a command, or leaves a state that reads none.
// Returns 1 when the command called for replies (they are in replies, which it found empty).
static DoorInt FilterCommand(TelnetState DOOR_FAR* state, FilterPosition* at,
                             TelnetReplies DOOR_FAR* replies) {
    DoorInt parseState = state->parseState;
    switch (parseState) {
    case AfterIac: {
        unsigned char byte = at->bytes[at->read++];
        if (ReadCommandByte(state, byte))
            at->bytes[at->write++] = byte;
        return 0;
    }
    case InSubnegotiation:
        ReadSubnegotiationByte(state, at->bytes[at->read++], replies);
        return replies->count > 0;
    case kTelnetSb:
        // The byte is the first of the subnegotiation: it is read in InSubnegotiation.
        state->subLength = 0;
        state->subIac = 0;
        state->parseState = InSubnegotiation;
        return 0;
    case kTelnetWill:
    case kTelnetWont:
    case kTelnetDo:
    case kTelnetDont:
        ReadOptionByte(state, parseState, at->bytes[at->read++], replies);
        return replies->count > 0;
    default:
        // A pending command without an option byte (SE .. GA): nothing to read for it.
        state->parseState = Data;
        return 0;
    }
}

DoorInt TelnetFilter(TelnetState DOOR_FAR* state, char DOOR_FAR* buffer, DoorInt length,
                     TelnetReplyHandler handle, void DOOR_FAR* context) {
    FilterPosition at = {(unsigned char DOOR_FAR*)buffer, length, 0, 0, -1, -1};
    TelnetReplies replies;
    replies.count = 0;
    while (at.read < at.length) {
        if (state->parseState == Data) {
            FilterText(state, &at);
        } else if (FilterCommand(state, &at, &replies)) {
            handle(state, &replies, context);
            replies.count = 0;
        }
    }
    return at.write;
}
