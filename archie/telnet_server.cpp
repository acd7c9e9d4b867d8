#include "archie/telnet_server.h"

#include "archie/telnet_codes.h"

#include <cstdio>

namespace trovanda::archie {

using namespace telnet;

namespace {

constexpr size_t maxSubnegotiation = 512;

bool weAgreeLocally(uint8_t option) {
    return option == OPT_ECHO || option == OPT_SGA || option == OPT_BINARY;
}

bool weAgreeRemotely(uint8_t option) {
    return option == OPT_TTYPE || option == OPT_NAWS || option == OPT_SGA || option == OPT_BINARY;
}

} // namespace

TelnetServer::TelnetServer() {
    for (int i = 0; i < 256; ++i)
        us_[i] = him_[i] = No;
}

std::string TelnetServer::openingRequests() {
    us_[OPT_ECHO] = WantYes;
    us_[OPT_SGA] = WantYes;
    him_[OPT_TTYPE] = WantYes;
    him_[OPT_NAWS] = WantYes;
    return {static_cast<char>(IAC), static_cast<char>(WILL), static_cast<char>(OPT_ECHO),
            static_cast<char>(IAC), static_cast<char>(WILL), static_cast<char>(OPT_SGA),
            static_cast<char>(IAC), static_cast<char>(DO),   static_cast<char>(OPT_TTYPE),
            static_cast<char>(IAC), static_cast<char>(DO),   static_cast<char>(OPT_NAWS)};
}

void TelnetServer::send(uint8_t verb, uint8_t option) {
    replies_ += static_cast<char>(IAC);
    replies_ += static_cast<char>(verb);
    replies_ += static_cast<char>(option);
}

std::string TelnetServer::takeReplies() {
    std::string out;
    out.swap(replies_);
    return out;
}

bool TelnetServer::negotiationSettled() const {
    if (us_[OPT_ECHO] == WantYes || us_[OPT_SGA] == WantYes || him_[OPT_TTYPE] == WantYes ||
        him_[OPT_NAWS] == WantYes)
        return false;
    if (him_[OPT_TTYPE] == Yes && !ttypeReceived_)
        return false;
    if (him_[OPT_NAWS] == Yes && !nawsReceived_)
        return false;
    return true;
}

void TelnetServer::negotiate(uint8_t verb, uint8_t option) {
    lastCommand_ = commandName(verb) + " " + optionName(option);
    lastCode_ = verb;
    const bool positive = verb == WILL || verb == DO;
    const bool local = verb == DO || verb == DONT; // about our side of the connection
    OptionState& state = local ? us_[option] : him_[option];
    const bool agree = local ? weAgreeLocally(option) : weAgreeRemotely(option);
    const uint8_t yes = local ? WILL : DO;
    const uint8_t no = local ? WONT : DONT;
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
    if (!local && option == OPT_TTYPE && state == Yes && before != Yes) {
        const char request[] = {static_cast<char>(IAC),       static_cast<char>(SB),
                                static_cast<char>(OPT_TTYPE), static_cast<char>(TTYPE_SEND),
                                static_cast<char>(IAC),       static_cast<char>(SE)};
        replies_.append(request, sizeof request);
    }
}

void TelnetServer::subnegotiation() {
    lastCode_ = SB;
    if (sub_.empty()) {
        lastCommand_ = "SB";
        return;
    }
    const uint8_t option = static_cast<uint8_t>(sub_[0]);
    lastCommand_ = "SB " + optionName(option);
    if (option == OPT_TTYPE && sub_.size() >= 2 && static_cast<uint8_t>(sub_[1]) == TTYPE_IS) {
        terminalType_ = sub_.substr(2);
        ttypeReceived_ = true;
        lastCommand_ += " IS \"" + terminalType_ + "\"";
        return;
    }
    for (size_t i = 1; i < sub_.size(); ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", static_cast<uint8_t>(sub_[i]));
        lastCommand_ += hex;
    }
    if (option == OPT_NAWS && sub_.size() == 5) {
        auto byte = [&](size_t i) { return static_cast<uint8_t>(sub_[i]); };
        columns_ = byte(1) << 8 | byte(2);
        rows_ = byte(3) << 8 | byte(4);
        nawsReceived_ = true;
    }
}

TelnetServer::Fed TelnetServer::feed(uint8_t byte, uint8_t& data) {
    switch (phase_) {
    case Phase::Text:
        if (byte == IAC) {
            phase_ = Phase::Iac;
            return Fed::Nothing;
        }
        data = byte;
        return Fed::Data;
    case Phase::Iac:
        phase_ = Phase::Text;
        switch (byte) {
        case IAC:
            data = IAC;
            return Fed::Data;
        case WILL:
        case WONT:
        case DO:
        case DONT:
            verb_ = byte;
            phase_ = Phase::Verb;
            return Fed::Nothing;
        case SB:
            sub_.clear();
            phase_ = Phase::Sub;
            return Fed::Nothing;
        case AYT:
            replies_ += "\r\n[Yes]\r\n";
            break;
        default:
            break;
        }
        lastCommand_ = commandName(byte);
        lastCode_ = byte;
        return Fed::Command;
    case Phase::Verb:
        phase_ = Phase::Text;
        negotiate(verb_, byte);
        return Fed::Command;
    case Phase::Sub:
        if (byte == IAC)
            phase_ = Phase::SubIac;
        else if (sub_.size() < maxSubnegotiation)
            sub_ += static_cast<char>(byte);
        return Fed::Nothing;
    case Phase::SubIac:
        if (byte == IAC) {
            if (sub_.size() < maxSubnegotiation)
                sub_ += static_cast<char>(IAC);
            phase_ = Phase::Sub;
            return Fed::Nothing;
        }
        phase_ = Phase::Text;
        if (byte == SE) {
            subnegotiation();
            return Fed::Command;
        }
        // IAC followed by anything but SE or IAC ends a broken subnegotiation; the byte is a
        // command of its own.
        subnegotiation();
        phase_ = Phase::Iac;
        return feed(byte, data) == Fed::Data ? Fed::Data : Fed::Command;
    }
    return Fed::Nothing;
}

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
                out += '\n';
                ++i;
            }
        } else if (static_cast<uint8_t>(c) == IAC) {
            out += "\xff\xff";
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace trovanda::archie
