#include "telnet_server_side.h"

#include "gui_protocol.h"
#include "telnet_codes.h"

namespace trovanda::bbs {

namespace {

// A graphical terminal sends a search request (at most six frames) and waits for its answer;
// more than this waiting for the door is a terminal misbehaving.
constexpr size_t kMostGuiMessagesWaiting = 64;

void AppendCommand(std::string& out, uint8_t verb, uint8_t option) {
    out += static_cast<char>(kTelnetIac);
    out += static_cast<char>(verb);
    out += static_cast<char>(option);
}

} // namespace

std::string TelnetServerSide::Start() {
    std::string requests;
    for (uint8_t option : {kTelnetOptionEcho, kTelnetOptionSuppressGoAhead}) {
        host_[option].requested = true;
        AppendCommand(requests, kTelnetWill, option);
    }
    for (uint8_t option : {static_cast<uint8_t>(kTelnetOptionSuppressGoAhead), kGuiOption}) {
        caller_[option].requested = true;
        AppendCommand(requests, kTelnetDo, option);
    }
    return requests;
}

bool TelnetServerSide::HostMayEnable(uint8_t option) const {
    return option == kTelnetOptionEcho || option == kTelnetOptionSuppressGoAhead ||
           (option == kTelnetOptionBinary && binaryWanted_);
}

bool TelnetServerSide::CallerMayEnable(uint8_t option) const {
    return option == kTelnetOptionSuppressGoAhead || option == kGuiOption ||
           (option == kTelnetOptionBinary && binaryWanted_);
}

bool TelnetServerSide::GuiAnswered() const {
    return !caller_[kGuiOption].requested;
}

bool TelnetServerSide::GuiCaller() const {
    return caller_[kGuiOption].enabled;
}

void TelnetServerSide::SubnegotiationByte(uint8_t byte) {
    if (subOption_ != kGuiOption || !caller_[kGuiOption].enabled)
        return; // a subnegotiation the host asked for none of: skipped
    if (subPayload_.size() < kMostGuiPayload)
        subPayload_ += static_cast<char>(byte);
    else
        subTooLong_ = true;
}

void TelnetServerSide::EndSubnegotiation() {
    if (subOption_ != kGuiOption || !caller_[kGuiOption].enabled)
        return;
    if (!guiError_.empty())
        return; // the session is ending: nothing more is taken
    if (subTooLong_)
        guiError_ = "GUI message longer than " + std::to_string(kMostGuiPayload) + " bytes";
    else if (guiMessages_.size() >= kMostGuiMessagesWaiting)
        guiError_ =
            "more than " + std::to_string(kMostGuiMessagesWaiting) + " GUI messages sent ahead";
    else
        guiMessages_.push_back(std::move(subPayload_));
    subPayload_.clear();
}

std::string TelnetServerSide::RequestBinary(bool on) {
    binaryWanted_ = on;
    std::string requests;
    OptionState& host = host_[kBinaryOption];
    if (host.enabled != on) {
        host.requested = true;
        if (!on)
            host.enabled = false; // a refusal to go on may not be refused
        AppendCommand(requests, on ? kTelnetWill : kTelnetWont, kBinaryOption);
    }
    OptionState& caller = caller_[kBinaryOption];
    if (caller.enabled != on) {
        caller.requested = true;
        if (!on)
            caller.enabled = false;
        AppendCommand(requests, on ? kTelnetDo : kTelnetDont, kBinaryOption);
    }
    return requests;
}

bool TelnetServerSide::OpeningAnswered() const {
    return !host_[kTelnetOptionEcho].requested && !host_[kTelnetOptionSuppressGoAhead].requested &&
           !caller_[kTelnetOptionSuppressGoAhead].requested && GuiAnswered();
}

bool TelnetServerSide::BinarySettled() const {
    return !host_[kBinaryOption].requested && !caller_[kBinaryOption].requested;
}

void TelnetServerSide::Negotiate(uint8_t verb, uint8_t option, std::string& replies) {
    bool hostSide = verb == kTelnetDo || verb == kTelnetDont;
    bool wantsOn = verb == kTelnetWill || verb == kTelnetDo;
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
                AppendCommand(replies, hostSide ? kTelnetWill : kTelnetDo, option);
        } else {
            AppendCommand(replies, hostSide ? kTelnetWont : kTelnetDont, option);
        }
        return;
    }
    // WONT / DONT: always honoured; acknowledged only when it changes the state.
    if (state.enabled) {
        state.enabled = false;
        if (!wasRequested)
            AppendCommand(replies, hostSide ? kTelnetWont : kTelnetDont, option);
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
            if (byte == kTelnetIac)
                state_ = State::Iac;
            else
                DeliverData(byte, data);
            break;
        case State::Iac:
            state_ = State::Data;
            switch (byte) {
            case kTelnetIac:
                DeliverData(byte, data);
                break;
            case kTelnetWill:
            case kTelnetWont:
            case kTelnetDo:
            case kTelnetDont:
                verb_ = byte;
                state_ = State::Verb;
                break;
            case kTelnetSb:
                state_ = State::SubOption;
                break;
            case kTelnetIp:
            case kTelnetBrk:
                if (mode_ == InputMode::Keys)
                    DeliverData(3, data);
                break;
            case kTelnetEc:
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
        case State::SubOption:
            subOption_ = byte;
            subPayload_.clear();
            subTooLong_ = false;
            state_ = State::Sub;
            break;
        case State::Sub:
            if (byte == kTelnetIac)
                state_ = State::SubIac;
            else
                SubnegotiationByte(byte);
            break;
        case State::SubIac:
            if (byte == kTelnetSe) {
                EndSubnegotiation();
                state_ = State::Data;
            } else {
                if (byte == kTelnetIac)
                    SubnegotiationByte(byte); // a doubled 255
                else if (subOption_ == kGuiOption && caller_[kGuiOption].enabled &&
                         guiError_.empty())
                    guiError_ = "telnet command inside a GUI message";
                state_ = State::Sub;
            }
            break;
        }
    }
}

void TelnetServerSide::EncodeText(std::string_view text, std::string& out) const {
    size_t start = 0; // text[start, i) is still to be appended as it stands
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool iac = static_cast<uint8_t>(c) == kTelnetIac;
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
        if (static_cast<uint8_t>(c) == kTelnetIac)
            out += c;
        else if (c == '\r' && crNeedsNul)
            out += '\0';
    }
    return out;
}

} // namespace trovanda::bbs
