#include "telnet_server_side.h"

#include "telnet_codes.h"

namespace trovanda::bbs {

namespace {

void AppendCommand(std::string& out, uint8_t verb, uint8_t option) {
    out += static_cast<char>(kTelnetIAC);
    out += static_cast<char>(verb);
    out += static_cast<char>(option);
}

} // namespace

std::string TelnetServerSide::Start() {
    std::string requests;
    for (uint8_t option : {kOptionECHO, kOptionSGA}) {
        host_[option].requested = true;
        AppendCommand(requests, kTelnetWILL, option);
    }
    caller_[kOptionSGA].requested = true;
    AppendCommand(requests, kTelnetDO, kOptionSGA);
    return requests;
}

bool TelnetServerSide::HostMayEnable(uint8_t option) const {
    return option == kOptionECHO || option == kOptionSGA ||
           (option == kOptionBINARY && binaryWanted_);
}

bool TelnetServerSide::CallerMayEnable(uint8_t option) const {
    return option == kOptionSGA || (option == kOptionBINARY && binaryWanted_);
}

std::string TelnetServerSide::RequestBinary(bool on) {
    binaryWanted_ = on;
    std::string requests;
    OptionState& host = host_[kBinaryOption];
    if (host.enabled != on) {
        host.requested = true;
        if (!on)
            host.enabled = false; // a refusal to go on may not be refused
        AppendCommand(requests, on ? kTelnetWILL : kTelnetWONT, kBinaryOption);
    }
    OptionState& caller = caller_[kBinaryOption];
    if (caller.enabled != on) {
        caller.requested = true;
        if (!on)
            caller.enabled = false;
        AppendCommand(requests, on ? kTelnetDO : kTelnetDONT, kBinaryOption);
    }
    return requests;
}

bool TelnetServerSide::OpeningAnswered() const {
    return !host_[kOptionECHO].requested && !host_[kOptionSGA].requested &&
           !caller_[kOptionSGA].requested;
}

bool TelnetServerSide::BinarySettled() const {
    return !host_[kBinaryOption].requested && !caller_[kBinaryOption].requested;
}

void TelnetServerSide::Negotiate(uint8_t verb, uint8_t option, std::string& replies) {
    bool hostSide = verb == kTelnetDO || verb == kTelnetDONT;
    bool wantsOn = verb == kTelnetWILL || verb == kTelnetDO;
    OptionState& state = hostSide ? host_[option] : caller_[option];
    bool allowed = hostSide ? HostMayEnable(option) : CallerMayEnable(option);
    bool wasRequested = state.requested;
    state.requested = false;
    if (wantsOn) {
        if (state.enabled)
            return;
        if (allowed) {
            state.enabled = true;
            if (!wasRequested) // agree to the caller's own request
                AppendCommand(replies, hostSide ? kTelnetWILL : kTelnetDO, option);
        } else {
            AppendCommand(replies, hostSide ? kTelnetWONT : kTelnetDONT, option);
        }
        return;
    }
    // WONT / DONT: always honoured; acknowledged only when it changes the state.
    if (state.enabled) {
        state.enabled = false;
        if (!wasRequested)
            AppendCommand(replies, hostSide ? kTelnetWONT : kTelnetDONT, option);
    }
}

void TelnetServerSide::DeliverData(uint8_t byte, std::string& data) {
    if (mode_ == InputMode::Raw) {
        bool dropNul = afterCr_ && byte == 0 && !caller_[kBinaryOption].enabled;
        afterCr_ = byte == '\r';
        if (!dropNul)
            data += static_cast<char>(byte);
        return;
    }
    if (afterCr_ && (byte == '\n' || byte == 0)) {
        afterCr_ = false; // the second half of the line end just delivered
        return;
    }
    afterCr_ = byte == '\r';
    data += static_cast<char>(byte == '\n' ? '\r' : byte);
}

void TelnetServerSide::Receive(std::string_view bytes, std::string& data, std::string& replies) {
    for (char c : bytes) {
        uint8_t byte = static_cast<uint8_t>(c);
        switch (state_) {
        case State::Data:
            if (byte == kTelnetIAC)
                state_ = State::Iac;
            else
                DeliverData(byte, data);
            break;
        case State::Iac:
            state_ = State::Data;
            switch (byte) {
            case kTelnetIAC:
                DeliverData(byte, data);
                break;
            case kTelnetWILL:
            case kTelnetWONT:
            case kTelnetDO:
            case kTelnetDONT:
                verb_ = byte;
                state_ = State::Verb;
                break;
            case kTelnetSB:
                state_ = State::Sub;
                break;
            case kTelnetIP:
            case kTelnetBRK:
                if (mode_ == InputMode::Keys)
                    DeliverData(3, data);
                break;
            case kTelnetEC:
                if (mode_ == InputMode::Keys)
                    DeliverData(8, data);
                break;
            default: // NOP, DM, GA, AYT, AO, EL, a stray SE: nothing to do
                break;
            }
            break;
        case State::Verb:
            Negotiate(verb_, byte, replies);
            state_ = State::Data;
            break;
        case State::Sub: // the host asked for no subnegotiation: its content is skipped
            if (byte == kTelnetIAC)
                state_ = State::SubIac;
            break;
        case State::SubIac:
            state_ = byte == kTelnetSE ? State::Data : State::Sub;
            break;
        }
    }
}

void TelnetServerSide::EncodeText(std::string_view text, std::string& out) const {
    size_t start = 0; // text[start, i) is still to be appended as it stands
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool iac = static_cast<uint8_t>(c) == kTelnetIAC;
        // A CR that only returns the cursor.
        bool bareCr = c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n');
        if (!iac && !bareCr)
            continue;
        out.append(text.data() + start, i + 1 - start);
        out += iac ? c : '\0';
        start = i + 1;
    }
    out.append(text.data() + start, text.size() - start);
}

std::string TelnetServerSide::EncodeText(std::string_view text) const {
    std::string out;
    EncodeText(text, out);
    return out;
}

std::string TelnetServerSide::EncodeRaw(std::string_view bytes) const {
    bool crNeedsNul = !host_[kBinaryOption].enabled;
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 64 + 8);
    for (char c : bytes) {
        out += c;
        if (static_cast<uint8_t>(c) == kTelnetIAC)
            out += c;
        else if (c == '\r' && crNeedsNul)
            out += '\0';
    }
    return out;
}

} // namespace trovanda::bbs
