#include "telnet.h"

#include <string.h>

#include "text_buffers.h"
#include "winsock_services.h"

// The vt100 answer to TERMINAL-TYPE SEND: IAC SB TERMINAL-TYPE IS "vt100" IAC SE.
// clang-format off
static const unsigned char kTerminalTypeAnswer[] = {
    kTelnetIac, kTelnetSb, kTelnetOptionTerminalType, kTelnetTerminalTypeIs,
    'v', 't', '1', '0', '0',
    kTelnetIac, kTelnetSe};
// clang-format on

enum {
    // IAC SB NAWS, four size bytes each possibly doubled, IAC SE.
    kWindowSizeMessageSize = 3 + 4 * 2 + 2,
};

void TelnetReset(TelnetState DOOR_FAR* state) {
    state->parseState = Data;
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

DoorInt SendOptionCommand(TelnetState DOOR_FAR* state, DoorInt verb, DoorInt option) {
    unsigned char command[3];
    command[0] = kTelnetIac;
    command[1] = (unsigned char)verb;
    command[2] = (unsigned char)option;
    return TelnetSend(state, command, 3);
}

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

void HandleWill(TelnetState DOOR_FAR* state, DoorInt option) {
    unsigned char DOOR_FAR* flags = &state->options[option];
    unsigned char DOOR_FAR* pending = &state->remotePending[option];
    CountAnswer(pending, (*flags & remoteOn) != 0);
    if (*pending == 0 && (*flags & remoteAgreed) == 0) {
        if (AcceptsRemoteOption(option)) {
            *flags |= remoteAgreed;
            SendOptionCommand(state, kTelnetDo, option);
        } else {
            ++*pending;
            SendOptionCommand(state, kTelnetDont, option);
        }
    }
    *flags |= remoteOn;
}

void HandleWont(TelnetState DOOR_FAR* state, DoorInt option) {
    unsigned char DOOR_FAR* flags = &state->options[option];
    unsigned char DOOR_FAR* pending = &state->remotePending[option];
    CountAnswer(pending, (*flags & remoteOn) == 0);
    if (*pending == 0 && (*flags & remoteAgreed) != 0) {
        *flags &= ~remoteAgreed;
        if (*flags & remoteOn)
            SendOptionCommand(state, kTelnetDont, option);
    }
    *flags &= ~remoteOn;
}

void HandleDo(TelnetState DOOR_FAR* state, DoorInt option) {
    unsigned char DOOR_FAR* flags = &state->options[option];
    unsigned char DOOR_FAR* pending = &state->localPending[option];
    CountAnswer(pending, (*flags & localOn) != 0);
    if (*pending == 0 && (*flags & localAgreed) == 0) {
        if (AcceptsLocalOption(state, option)) {
            *flags |= localAgreed;
            SendOptionCommand(state, kTelnetWill, option);
        } else {
            ++*pending;
            SendOptionCommand(state, kTelnetWont, option);
        }
    }
    *flags |= localOn;
}

void HandleDont(TelnetState DOOR_FAR* state, DoorInt option) {
    unsigned char DOOR_FAR* flags = &state->options[option];
    unsigned char DOOR_FAR* pending = &state->localPending[option];
    CountAnswer(pending, (*flags & localOn) == 0);
    if (*pending == 0 && (*flags & localAgreed) != 0) {
        *flags &= ~localAgreed;
        if (*flags & localOn)
            SendOptionCommand(state, kTelnetWont, option);
    }
    *flags &= ~localOn;
}

static DoorInt PutSizeByte(unsigned char DOOR_FAR* message, DoorInt length, DoorInt value) {
    unsigned char byte = (unsigned char)(value & 0xFF);
    message[length++] = byte;
    if (byte == kTelnetIac)
        message[length++] = byte;
    return length;
}

DoorInt SendWindowSize(TelnetState DOOR_FAR* state) {
    if ((state->options[kTelnetOptionWindowSize] & localOn) == 0)
        return 0;
    unsigned char message[kWindowSizeMessageSize];
    DoorInt length = 0;
    message[length++] = kTelnetIac;
    message[length++] = kTelnetSb;
    message[length++] = kTelnetOptionWindowSize;
    length = PutSizeByte(message, length, state->windowWidth >> 8);
    length = PutSizeByte(message, length, state->windowWidth);
    length = PutSizeByte(message, length, state->windowHeight >> 8);
    length = PutSizeByte(message, length, state->windowHeight);
    message[length++] = kTelnetIac;
    message[length++] = kTelnetSe;
    TelnetSend(state, message, length);
    return 1;
}

void HandleSubnegotiation(TelnetState DOOR_FAR* state) {
    if (state->subLength >= 2 && state->subBuffer[0] == kTelnetOptionTerminalType &&
        state->subBuffer[1] == kTelnetTerminalTypeSend &&
        (state->options[kTelnetOptionTerminalType] & localAgreed) != 0)
        TelnetSend(state, kTerminalTypeAnswer, (DoorInt)sizeof kTerminalTypeAnswer);
}

// A subnegotiation byte goes into subBuffer while there is room; the door reads only the first
// two, so the rest of an over-long one is dropped.
static void KeepSubnegotiationByte(TelnetState DOOR_FAR* state, unsigned char byte) {
    if (state->subLength < kTelnetTableSize)
        state->subBuffer[state->subLength++] = byte;
}

// Position of the first byte equal to value in bytes[from..length), or length if there is none.
static DoorInt FindByte(const unsigned char DOOR_FAR* bytes, DoorInt from, DoorInt length,
                        unsigned char value) {
    const void DOOR_FAR* found = memchr(bytes + from, value, (size_t)(length - from));
    return found ? (DoorInt)((const unsigned char DOOR_FAR*)found - bytes) : length;
}

DoorInt TelnetReceive(TelnetState DOOR_FAR* state, char DOOR_FAR* buffer, DoorInt length) {
    unsigned char DOOR_FAR* bytes = (unsigned char DOOR_FAR*)buffer;
    DoorInt read = 0;
    DoorInt write = 0;
    // Where the next IAC and the next NUL lie (length: none left). Each is searched for again
    // only once the filter has passed it, so the block is scanned once for each.
    DoorInt nextIac = -1;
    DoorInt nextNul = -1;

    while (read < length) {
        if (state->parseState == Data) {
            // Plain text up to the next IAC or NUL moves as one run; the write position only
            // falls behind the read position once something has been removed.
            if (nextIac < read)
                nextIac = FindByte(bytes, read, length, kTelnetIac);
            if (nextNul < read)
                nextNul = FindByte(bytes, read, length, kTelnetNul);
            DoorInt runEnd = nextIac < nextNul ? nextIac : nextNul;
            if (runEnd > read) {
                if (write != read)
                    memmove(bytes + write, bytes + read, (size_t)(runEnd - read));
                write += runEnd - read;
                read = runEnd;
                continue;
            }
            if (bytes[read++] == kTelnetIac)
                state->parseState = AfterIac;
            continue; // a NUL is dropped
        }

        unsigned char byte = bytes[read];
        switch (state->parseState) {
        case AfterIac:
            ++read;
            if (byte == kTelnetIac) {
                bytes[write++] = byte;
                state->parseState = Data;
            } else if (byte >= kTelnetSb) {
                state->parseState = byte; // WILL, WONT, DO, DONT or SB: its byte follows
            } else {
                // SE .. GA carry no further byte and are not answered; a byte below 240 is
                // no command at all. Either way it leaves with its IAC.
                state->parseState = Data;
            }
            break;
        case kTelnetWill:
            ++read;
            state->parseState = Data;
            HandleWill(state, byte);
            break;
        case kTelnetWont:
            ++read;
            state->parseState = Data;
            HandleWont(state, byte);
            break;
        case kTelnetDo:
            ++read;
            state->parseState = Data;
            HandleDo(state, byte);
            if (byte == kTelnetOptionWindowSize)
                SendWindowSize(state);
            break;
        case kTelnetDont:
            ++read;
            state->parseState = Data;
            HandleDont(state, byte);
            break;
        case kTelnetSb:
            // The byte is the first of the subnegotiation: read it in InSubnegotiation.
            state->subLength = 0;
            state->subIac = 0;
            state->parseState = InSubnegotiation;
            break;
        case InSubnegotiation:
            ++read;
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
                    HandleSubnegotiation(state);
                // any other byte abandons the subnegotiation and is dropped with it
            }
            break;
        default:
            // A pending command without an option byte (SE .. GA): nothing to read for it.
            state->parseState = Data;
            break;
        }
    }
    return write;
}

#define TELNET_NAME_ENTRY(constant, name, value) {value, name},
struct TelnetName {
    DoorInt value;
    const char* name;
};
static const TelnetName kCommandNames[] = {TELNET_COMMAND_BYTES(TELNET_NAME_ENTRY)};
static const TelnetName kOptionNames[] = {TELNET_OPTIONS(TELNET_NAME_ENTRY)};
#undef TELNET_NAME_ENTRY

static const char* FindName(const TelnetName* names, DoorInt count, DoorInt value) {
    for (DoorInt i = 0; i < count; ++i) {
        if (names[i].value == value)
            return names[i].name;
    }
    return 0;
}

const char* TelnetCommandName(DoorInt commandByte) {
    return FindName(kCommandNames, (DoorInt)(sizeof kCommandNames / sizeof kCommandNames[0]),
                    commandByte);
}

const char* TelnetOptionName(DoorInt option) {
    return FindName(kOptionNames, (DoorInt)(sizeof kOptionNames / sizeof kOptionNames[0]), option);
}

// Appends the name, or the value in decimal when there is no name.
static void AppendNameOrNumber(char DOOR_FAR* text, DoorInt textSize, const char* name,
                               DoorInt value) {
    if (name) {
        AppendText(text, name, textSize);
        return;
    }
    char digits[12];
    DoorInt at = (DoorInt)sizeof digits - 1;
    digits[at] = 0;
    unsigned long rest = (unsigned long)(value < 0 ? -(long)value : value);
    do {
        digits[--at] = (char)('0' + rest % 10);
        rest /= 10;
    } while (rest != 0 && at > 1);
    if (value < 0)
        digits[--at] = '-';
    AppendText(text, digits + at, textSize);
}

DoorInt FormatTelnetCommand(char DOOR_FAR* text, DoorInt textSize, DoorInt verb, DoorInt option) {
    if (textSize <= 0)
        return 0;
    text[0] = 0;
    AppendNameOrNumber(text, textSize, TelnetCommandName(verb), verb);
    AppendText(text, " ", textSize);
    AppendNameOrNumber(text, textSize, TelnetOptionName(option), option);
    return TextLength(text);
}
