/*
 * Runs the server's half of a telnet connection on bytes alone, leaving the reading and sending to
 * the caller. openingRequests comes first and marks four options as pending; feed then takes the
 * client's bytes one at a time, passes text through and hands finished commands to negotiate or
 * subnegotiation. Both update the option states and the values that negotiationSettled checks.
 * Answers gather in replies_ until the caller collects them with takeReplies.
 */
#include "archie/telnet_server.h"

#include "telnet_codes.h"
#include "telnet_names.h"

#include <cstdio>

namespace trovanda::archie {

namespace {

// Counts the option byte too. Bytes beyond the limit are dropped, but parsing goes on to the
// closing IAC SE, so a long subnegotiation costs no more memory and does not spill into the text.
constexpr size_t maxSubnegotiation = 512;

bool weAgreeLocally(uint8_t option) {
    return option == kTelnetOptionEcho || option == kTelnetOptionSuppressGoAhead ||
           option == kTelnetOptionBinary;
}

bool weAgreeRemotely(uint8_t option) {
    return option == kTelnetOptionTerminalType || option == kTelnetOptionWindowSize ||
           option == kTelnetOptionSuppressGoAhead || option == kTelnetOptionBinary;
}

} // namespace

// There is one state for each possible byte value, so an option number from the client can index
// the arrays without a range check.
TelnetServer::TelnetServer() {
    for (int i = 0; i < 256; ++i)
        us_[i] = him_[i] = No;
}

// The states change to WantYes before the caller sends the bytes, so the client's WILL or DO is
// taken as an answer and not as a new request that needs a reply. A later call would put options
// already agreed back to pending.
std::string TelnetServer::openingRequests() {
    us_[kTelnetOptionEcho] = WantYes;
    us_[kTelnetOptionSuppressGoAhead] = WantYes;
    him_[kTelnetOptionTerminalType] = WantYes;
    him_[kTelnetOptionWindowSize] = WantYes;
    return {static_cast<char>(kTelnetIac),
            static_cast<char>(kTelnetWill),
            static_cast<char>(kTelnetOptionEcho),
            static_cast<char>(kTelnetIac),
            static_cast<char>(kTelnetWill),
            static_cast<char>(kTelnetOptionSuppressGoAhead),
            static_cast<char>(kTelnetIac),
            static_cast<char>(kTelnetDo),
            static_cast<char>(kTelnetOptionTerminalType),
            static_cast<char>(kTelnetIac),
            static_cast<char>(kTelnetDo),
            static_cast<char>(kTelnetOptionWindowSize)};
}

void TelnetServer::send(uint8_t verb, uint8_t option) {
    replies_ += static_cast<char>(kTelnetIac);
    replies_ += static_cast<char>(verb);
    replies_ += static_cast<char>(option);
}

std::string TelnetServer::takeReplies() {
    std::string out;
    out.swap(replies_);
    return out;
}

// An agreed option is not enough: after WILL NAWS the window size itself must still arrive. A
// client that never answers keeps this false, so the caller needs a time limit of its own.
bool TelnetServer::negotiationSettled() const {
    if (us_[kTelnetOptionEcho] == WantYes || us_[kTelnetOptionSuppressGoAhead] == WantYes ||
        him_[kTelnetOptionTerminalType] == WantYes || him_[kTelnetOptionWindowSize] == WantYes)
        return false;
    if (him_[kTelnetOptionTerminalType] == Yes && !ttypeReceived_)
        return false;
    if (him_[kTelnetOptionWindowSize] == Yes && !nawsReceived_)
        return false;
    return true;
}

// Replies go out only when the client asks for something new, not when it answers a pending
// request or repeats the current state; otherwise two sides could acknowledge each other for ever.
// For example, DO ECHO in state WantYes just sets Yes, while DO STATUS in state No is refused with
// WONT STATUS and stays No.
void TelnetServer::negotiate(uint8_t verb, uint8_t option) {
    lastCommand_ = NegotiationName(verb, option);
    lastCode_ = verb;
    const bool positive = verb == kTelnetWill || verb == kTelnetDo;
    const bool local = verb == kTelnetDo || verb == kTelnetDont; // about our side of the connection
    OptionState& state = local ? us_[option] : him_[option];
    const bool agree = local ? weAgreeLocally(option) : weAgreeRemotely(option);
    const uint8_t yes = local ? kTelnetWill : kTelnetDo;
    const uint8_t no = local ? kTelnetWont : kTelnetDont;
    const OptionState before = state;
    if (positive) {
        switch (state) {
        case No:
            if (agree) {
                state = Yes;
                send(yes, option);
            } else {
                send(no, option);
            }
            break;
        case WantYes:
            state = Yes;
            break;
        case WantNo: // the other side contradicts our request to disable: it is off
            state = No;
            break;
        case Yes:
            break;
        }
    } else {
        // Turning off an active option has to be confirmed. A refusal of a pending request, or of
        // an option already off, gets no reply.
        switch (state) {
        case Yes:
            state = No;
            send(no, option);
            break;
        case WantYes:
        case WantNo:
            state = No;
            break;
        case No:
            break;
        }
    }
    // The client may send its terminal type only when asked, so the request follows as soon as the
    // option comes on. Comparing with the earlier state keeps a repeated WILL TTYPE from asking
    // again.
    if (!local && option == kTelnetOptionTerminalType && state == Yes && before != Yes) {
        const char request[] = {static_cast<char>(kTelnetIac),
                                static_cast<char>(kTelnetSb),
                                static_cast<char>(kTelnetOptionTerminalType),
                                static_cast<char>(kTelnetTerminalTypeSend),
                                static_cast<char>(kTelnetIac),
                                static_cast<char>(kTelnetSe)};
        replies_.append(request, sizeof request);
    }
}

// sub_ holds the option byte and then the payload, with doubled IACs already reduced to one.
void TelnetServer::subnegotiation() {
    lastCode_ = kTelnetSb;
    if (sub_.empty()) {
        lastCommand_ = "SB";
        return;
    }
    const uint8_t option = static_cast<uint8_t>(sub_[0]);
    lastCommand_ = "SB " + TelnetOptionName(option);
    if (option == kTelnetOptionTerminalType && sub_.size() >= 2 &&
        static_cast<uint8_t>(sub_[1]) == kTelnetTerminalTypeIs) {
        // An empty name still counts as received, so it does not hold up negotiationSettled.
        terminalType_ = sub_.substr(2);
        ttypeReceived_ = true;
        lastCommand_ += " IS \"" + terminalType_ + "\"";
        return;
    }
    // The cast to uint8_t keeps bytes from 80 hex upwards from being sign-extended; each then fits
    // as a space, two digits and the terminating zero.
    for (size_t i = 1; i < sub_.size(); ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", static_cast<uint8_t>(sub_[i]));
        lastCommand_ += hex;
    }
    // The size is two 16-bit numbers, high byte first: 00 50 00 18 gives 80 columns and 24 rows. A
    // payload of another length is named in lastCommand_ but leaves the size as it was.
    if (option == kTelnetOptionWindowSize && sub_.size() == 5) {
        auto byte = [&](size_t i) { return static_cast<uint8_t>(sub_[i]); };
        columns_ = byte(1) << 8 | byte(2);
        rows_ = byte(3) << 8 | byte(4);
        nawsReceived_ = true;
    }
}

// data is written only when the result is Fed::Data. The phase is kept between calls, so a command
// may be split anywhere between two network reads.
TelnetServer::Fed TelnetServer::feed(uint8_t byte, uint8_t& data) {
    switch (phase_) {
    case Phase::Text:
        if (byte == kTelnetIac) {
            phase_ = Phase::Iac;
            return Fed::Nothing;
        }
        data = byte;
        return Fed::Data;
    case Phase::Iac:
        // Most commands are complete after this byte, so Text is the default; the cases that need
        // more bytes choose another phase.
        phase_ = Phase::Text;
        switch (byte) {
        case kTelnetIac:
            data = kTelnetIac;
            return Fed::Data;
        case kTelnetWill:
        case kTelnetWont:
        case kTelnetDo:
        case kTelnetDont:
            verb_ = byte;
            phase_ = Phase::Verb;
            return Fed::Nothing;
        case kTelnetSb:
            sub_.clear();
            phase_ = Phase::Sub;
            return Fed::Nothing;
        case kTelnetAyt:
            replies_ += "\r\n[Yes]\r\n";
            break;
        default:
            break;
        }
        lastCommand_ = TelnetCommandName(byte);
        lastCode_ = byte;
        return Fed::Command;
    case Phase::Verb:
        phase_ = Phase::Text;
        negotiate(verb_, byte);
        return Fed::Command;
    case Phase::Sub:
        if (byte == kTelnetIac)
            phase_ = Phase::SubIac;
        else if (sub_.size() < maxSubnegotiation)
            sub_ += static_cast<char>(byte);
        return Fed::Nothing;
    case Phase::SubIac:
        if (byte == kTelnetIac) {
            if (sub_.size() < maxSubnegotiation)
                sub_ += static_cast<char>(kTelnetIac);
            phase_ = Phase::Sub;
            return Fed::Nothing;
        }
        phase_ = Phase::Text;
        if (byte == kTelnetSe) {
            subnegotiation();
            return Fed::Command;
        }
        // IAC followed by anything but SE or IAC ends a broken subnegotiation; the byte is a
        // command of its own.
        subnegotiation();
        phase_ = Phase::Iac;
        // A Nothing from the inner call is reported as Command, because the subnegotiation did
        // end. For IAC SB NAWS IAC WILL, the phase is then Verb and the next byte is read as
        // WILL's option.
        return feed(byte, data) == Fed::Data ? Fed::Data : Fed::Command;
    }
    return Fed::Nothing;
}

// Each call stands alone: a CR at the end of the text becomes CR NUL, so a CR LF pair must not be
// split between two calls. "a\nb\r" becomes a, CR, LF, b, CR, NUL.
std::string TelnetServer::encodeOutput(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16 + 8);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            out += "\r\n";
        } else if (c == '\r') {
            out += '\r';
            if (i + 1 >= text.size() || text[i + 1] != '\n')
                out += '\0';
            else {
                // The LF is consumed along with its CR; otherwise the next round would expand it
                // to a second CR LF.
                out += '\n';
                ++i;
            }
        } else if (static_cast<uint8_t>(c) == kTelnetIac) {
            out += "\xff\xff";
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace trovanda::archie
