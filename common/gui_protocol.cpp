/*
 * Writes GUI messages as telnet subnegotiations and reads them back from a byte stream.
 * GuiStreamReader::Receive steps a state machine one byte at a time, sorting input into plain
 * text, negotiations and payload bytes; when a subnegotiation of the GUI option ends,
 * ParseGuiPayload checks it and a good message is queued. The parser state lives in members, so a
 * message may be split between calls. A malformed message is dropped and reading goes on.
 */
#include "gui_protocol.h"

#include <algorithm>

namespace trovanda {

namespace {

// A 255 in the body is doubled because a single one would read as the start of a command: the body
// bytes 41 ff go out as 41 ff ff.
std::string Encode(char kind, std::string_view body) {
    std::string out;
    out.reserve(body.size() + 8);
    out += static_cast<char>(kTelnetIac);
    out += static_cast<char>(kTelnetSb);
    out += static_cast<char>(kGuiOption);
    out += kind;
    for (char c : body) {
        out += c;
        if (static_cast<uint8_t>(c) == kTelnetIac)
            out += c;
    }
    out += static_cast<char>(kTelnetIac);
    out += static_cast<char>(kTelnetSe);
    return out;
}

} // namespace

std::string EncodeGuiFrame(std::string_view frame) {
    return Encode(kGuiFrameKind, frame);
}

// std::to_string adds no leading zeros, so only codes from 1000000 to 9999999 give the seven
// digits ParseFrameCode expects.
std::string EncodeGuiFrame(int32_t code, std::string_view text) {
    return Encode(kGuiFrameKind, std::to_string(code) + ";" + std::string(text));
}

std::string AnswerAsGuiCaller(const GuiNegotiation& asked) {
    uint8_t answer;
    if (asked.verb == kTelnetDo)
        answer = asked.option == kGuiOption ? kTelnetWill : kTelnetWont;
    else if (asked.verb == kTelnetWill)
        answer = kTelnetDont;
    else
        return {};
    return {static_cast<char>(kTelnetIac), static_cast<char>(answer),
            static_cast<char>(asked.option)};
}

std::string EncodeGuiEnd(std::string_view reason) {
    // Cut to 255 bytes, since ParseEnd rejects a longer reason.
    return Encode(kGuiEndKind, reason.substr(0, kMostGuiText));
}

namespace {

bool ParseEnd(std::string_view body, GuiMessage& message, std::string& error) {
    if (body.size() > kMostGuiText) {
        error = "end message longer than " + std::to_string(kMostGuiText) + " bytes";
        return false;
    }
    message.text = std::string(body);
    return true;
}

// The seven digits before the ";" that leads a frame's text.
bool ParseFrameCode(std::string_view body, int32_t& code, std::string& error) {
    DoorLong value = 0;
    const char* text = nullptr;
    // The length is capped at 264 before the cast to DoorLong. A body beyond that still fails:
    // more than 255 bytes follow its code, which ParseFrame refuses.
    if (SplitFrame(body.data(), static_cast<DoorLong>(std::min<size_t>(body.size(), kMostGuiPayload)),
                   &value, &text)) {
        code = value;
        return true;
    }
    // SplitFrame gives no reason, so the body is looked at again to choose one; the size test
    // comes first to keep body[kGuiCodeDigits] in range.
    if (body.size() < kGuiCodeDigits + 1 || body[kGuiCodeDigits] != ';')
        error = "frame without a seven-digit code and \";\"";
    else
        error = "frame code is not seven digits";
    return false;
}

bool ParseFrame(std::string_view body, GuiMessage& message, std::string& error) {
    int32_t code = 0;
    if (!ParseFrameCode(body, code, error))
        return false;
    std::string_view text = body.substr(kGuiCodeDigits + 1);
    if (text.size() > kMostGuiText) {
        error = "frame text longer than " + std::to_string(kMostGuiText) + " bytes";
        return false;
    }
    if (text.find('\0') != std::string_view::npos) {
        error = "frame text holds a NUL byte";
        return false;
    }
    message.code = code;
    message.text = std::string(text);
    return true;
}

} // namespace

bool ParseGuiPayload(std::string_view payload, GuiMessage& message, std::string& error) {
    if (payload.empty()) {
        error = "empty GUI message";
        return false;
    }
    // An empty payload leaves message untouched; a later failure leaves it with only its kind set.
    message = GuiMessage{};
    message.kind = payload[0];
    std::string_view body = payload.substr(1);
    if (message.kind == kGuiEndKind)
        return ParseEnd(body, message, error);
    if (message.kind == kGuiFrameKind)
        return ParseFrame(body, message, error);
    error = "unknown GUI message kind " + std::to_string(static_cast<uint8_t>(payload[0]));
    return false;
}

void GuiStreamReader::EndSubnegotiation() {
    if (subOption_ != kGuiOption)
        return; // another option's subnegotiation: nothing the terminal asked for
    GuiMessage message;
    std::string error;
    // A cut payload must not be parsed: a frame with 256 text bytes is 265 long, and the 264 bytes
    // kept of it could pass as a valid frame with 255.
    if (payloadTooLong_)
        error = "GUI message longer than " + std::to_string(kMostGuiPayload) + " bytes";
    if (error.empty() && ParseGuiPayload(payload_, message, error)) {
        messages_.push_back(std::move(message));
        return;
    }
    if (error_.empty())
        error_ = error;
}

void GuiStreamReader::KeepPayloadByte(char c) {
    if (payload_.size() < kMostGuiPayload)
        payload_ += c;
    else
        payloadTooLong_ = true;
}

void GuiStreamReader::ReceiveAfterIac(char c) {
    const uint8_t byte = static_cast<uint8_t>(c);
    // Data is the default after an IAC, so a command without an operand, such as NOP, is swallowed
    // here; the branches below override it.
    state_ = State::Data;
    if (byte == kTelnetIac) {
        text_ += c;
    } else if (byte == kTelnetWill || byte == kTelnetWont || byte == kTelnetDo ||
               byte == kTelnetDont) {
        verb_ = byte;
        state_ = State::Verb;
    } else if (byte == kTelnetSb) {
        state_ = State::SubOption;
    }
}

void GuiStreamReader::StartSubnegotiation(uint8_t option) {
    subOption_ = option;
    payload_.clear();
    payloadTooLong_ = false;
    // An option byte of 255 is taken as an IAC, so IAC SB IAC SE ends at once; subOption_ is then
    // 255 and EndSubnegotiation ignores it.
    state_ = option == kTelnetIac ? State::SubIac : State::Sub;
}

void GuiStreamReader::ReceiveAfterSubIac(char c) {
    if (static_cast<uint8_t>(c) == kTelnetSe) {
        EndSubnegotiation();
        state_ = State::Data;
        return;
    }
    // IAC IAC is a 255 of the payload; any other command inside is taken as data.
    KeepPayloadByte(c);
    state_ = State::Sub;
}

void GuiStreamReader::Receive(std::string_view bytes) {
    for (char c : bytes) {
        const uint8_t byte = static_cast<uint8_t>(c);
        switch (state_) {
        case State::Data:
            if (byte == kTelnetIac)
                state_ = State::Iac;
            else
                text_ += c;
            break;
        case State::Iac:
            ReceiveAfterIac(c);
            break;
        case State::Verb:
            negotiations_.push_back({verb_, byte});
            state_ = State::Data;
            break;
        case State::SubOption:
            StartSubnegotiation(byte);
            break;
        case State::Sub:
            if (byte == kTelnetIac)
                state_ = State::SubIac;
            else
                KeepPayloadByte(c);
            break;
        case State::SubIac:
            ReceiveAfterSubIac(c);
            break;
        }
    }
}

} // namespace trovanda
