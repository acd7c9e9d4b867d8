#include "telnet_server_side.h"

#include "gui_protocol.h"
#include "telnet_codes.h"

namespace trovanda::bbs {

namespace {

// A graphical terminal sends a search request (at most six frames) and waits for its answer;
// more than this waiting for the door is a terminal misbehaving.
constexpr size_t kMostGuiMessagesWaiting = 64;

constexpr TelnetOptionRule kBoardOptions[] = {
    {kTelnetOptionEcho, TelnetStance::Ask, TelnetStance::Refuse},
    {kTelnetOptionSuppressGoAhead, TelnetStance::Ask, TelnetStance::Ask},
    {kGuiOption, TelnetStance::Refuse, TelnetStance::Ask},
    {kTelnetOptionBinary, TelnetStance::WhenAsked, TelnetStance::WhenAsked}, // for a transfer
};

} // namespace

// Of the subnegotiations only a GUI message is read, whole or not at all.
constexpr TelnetProgram kBoardTelnet = {
    .options = kBoardOptions,
    .commandEndsSubnegotiation = false,
    .mostSubnegotiation = 1 + kMostGuiPayload,
};

TelnetServerSide::TelnetServerSide() : engine_(kBoardTelnet) {}

bool TelnetServerSide::GuiAnswered() const {
    return engine_.TheirsSettled(kGuiOption);
}

bool TelnetServerSide::GuiCaller() const {
    return engine_.Theirs(kGuiOption);
}

std::string TelnetServerSide::RequestBinary(bool on) {
    std::string requests;
    engine_.Request(true, kTelnetOptionBinary, on, requests);
    engine_.Request(false, kTelnetOptionBinary, on, requests);
    return requests;
}

bool TelnetServerSide::BinarySettled() const {
    return engine_.OursSettled(kTelnetOptionBinary) && engine_.TheirsSettled(kTelnetOptionBinary);
}

bool TelnetServerSide::IsGuiMessage(std::string_view sub) const {
    return !sub.empty() && static_cast<uint8_t>(sub[0]) == kGuiOption && GuiCaller();
}

bool TelnetServerSide::ReadingGuiMessage() const {
    return IsGuiMessage(engine_.subnegotiationSoFar());
}

void TelnetServerSide::EndSubnegotiation() {
    std::string_view sub = engine_.subnegotiation();
    if (!IsGuiMessage(sub))
        return; // a subnegotiation the host asked for none of: skipped
    if (!guiError_.empty())
        return; // the session is ending: nothing more is taken
    if (engine_.subnegotiationCut())
        guiError_ = "GUI message longer than " + std::to_string(kMostGuiPayload) + " bytes";
    else if (guiMessages_.size() >= kMostGuiMessagesWaiting)
        guiError_ =
            "more than " + std::to_string(kMostGuiMessagesWaiting) + " GUI messages sent ahead";
    else
        guiMessages_.emplace_back(sub.substr(1));
}

void TelnetServerSide::DeliverData(uint8_t byte, std::string& data) {
    if (mode_ == InputMode::Raw) {
        bool dropNul = afterCr_ && byte == 0 && !CallerSendsBinary();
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
        uint8_t byte = 0;
        switch (engine_.Feed(static_cast<uint8_t>(c), byte)) {
        case TelnetEvent::None:
        case TelnetEvent::Negotiation:
            break;
        case TelnetEvent::Data:
            DeliverData(byte, data);
            break;
        case TelnetEvent::Command:
            if (mode_ != InputMode::Keys)
                break;
            if (engine_.lastCode() == kTelnetIp || engine_.lastCode() == kTelnetBrk)
                DeliverData(3, data);
            else if (engine_.lastCode() == kTelnetEc)
                DeliverData(8, data);
            break; // NOP, DM, GA, AYT, AO, EL, a stray SE: nothing to do
        case TelnetEvent::Subnegotiation:
            EndSubnegotiation();
            break;
        case TelnetEvent::CommandInSubnegotiation:
            if (ReadingGuiMessage() && guiError_.empty())
                guiError_ = "telnet command inside a GUI message";
            break;
        }
    }
    replies += engine_.replies();
    engine_.replies().clear();
}

std::string TelnetServerSide::EncodeText(std::string_view text) const {
    std::string out;
    EncodeText(text, out);
    return out;
}

} // namespace trovanda::bbs
