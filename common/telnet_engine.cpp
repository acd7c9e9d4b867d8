/*
 * Runs the server side of telnet one byte at a time. FeedCommand steps phase_ through commands,
 * negotiations and subnegotiations; Negotiate moves one option's state for one side, and
 * EndSubnegotiation picks out the terminal type and window size. Answers gather in replies_, which
 * nothing here clears, so the caller must take them; Start and Request hand their bytes over
 * directly. Start belongs before the first byte is fed, so that the client's answers find their
 * options already waiting. The encoders work apart from the parser, except that EncodeRaw looks at
 * whether BINARY is in force.
 */
#include "telnet_engine.h"

#include <cstdio>

#include "telnet_names.h"

namespace trovanda {

TelnetEngine::TelnetEngine(const TelnetProgram& program) : program_(program) {
    // Options without a rule keep the arrays' zero value, which is Refuse, so Refuse must stay the
    // first enumerator. Of two rules for one option the later wins.
    for (const TelnetOptionRule& rule : program.options) {
        oursStance_[rule.option] = rule.ours;
        theirsStance_[rule.option] = rule.theirs;
    }
}

void TelnetEngine::AppendCommand(std::string& out, uint8_t verb, uint8_t option) {
    out += static_cast<char>(kTelnetIac);
    out += static_cast<char>(verb);
    out += static_cast<char>(option);
}

std::string TelnetEngine::Start() {
    std::string requests;
    for (const TelnetOptionRule& rule : program_.options) {
        if (rule.ours == TelnetStance::Ask) {
            // WantYes makes Negotiate take the client's DO as the answer and stay silent; from No
            // it would send a second WILL.
            ours_[rule.option] = WantYes;
            AppendCommand(requests, kTelnetWill, rule.option);
        }
    }
    for (const TelnetOptionRule& rule : program_.options) {
        if (rule.theirs == TelnetStance::Ask) {
            theirs_[rule.option] = WantYes;
            AppendCommand(requests, kTelnetDo, rule.option);
        }
    }
    return requests;
}

bool TelnetEngine::OpeningAnswered() const {
    // Nothing is pending before Start, so this is true then too; it means something only once the
    // requests are out. A refusal counts as an answer, as it leaves the option at No.
    for (const TelnetOptionRule& rule : program_.options) {
        if ((rule.ours == TelnetStance::Ask && Pending(ours_[rule.option])) ||
            (rule.theirs == TelnetStance::Ask && Pending(theirs_[rule.option])))
            return false;
    }
    return true;
}

bool TelnetEngine::Agrees(bool ours, uint8_t option) const {
    switch (ours ? oursStance_[option] : theirsStance_[option]) {
    case TelnetStance::Refuse:
        return false;
    case TelnetStance::Accept:
    case TelnetStance::Ask:
        return true;
    case TelnetStance::WhenAsked:
        return ours ? oursWanted_[option] : theirsWanted_[option];
    }
    return false;
}

void TelnetEngine::Request(bool ours, uint8_t option, bool on, std::string& out) {
    (ours ? oursWanted_ : theirsWanted_)[option] = on;
    OptionState& state = ours ? ours_[option] : theirs_[option];
    // Turning off a request still in flight sends nothing here: the state is WantYes, not Yes. For
    // a WhenAsked option the cleared wanted flag then makes Negotiate refuse the client's late
    // agreement.
    if ((state == Yes) == on)
        return;
    // Off is in force at once: a refusal to go on may not be refused.
    state = on ? WantYes : WantNo;
    AppendCommand(out, on ? (ours ? kTelnetWill : kTelnetDo) : (ours ? kTelnetWont : kTelnetDont),
                  option);
}

void TelnetEngine::Negotiate(uint8_t verb, uint8_t option) {
    last_ = Last::Negotiation;
    lastCode_ = verb;
    lastOption_ = option;
    const bool positive = verb == kTelnetWill || verb == kTelnetDo;
    const bool ours = verb == kTelnetDo || verb == kTelnetDont; // about our side of the connection
    OptionState& state = ours ? ours_[option] : theirs_[option];
    const uint8_t yes = ours ? kTelnetWill : kTelnetDo;
    const uint8_t no = ours ? kTelnetWont : kTelnetDont;
    const OptionState before = state;
    if (positive) {
        switch (state) {
        case No:
            if (Agrees(ours, option)) {
                state = Yes;
                SendCommand(yes, option);
            } else {
                SendCommand(no, option);
            }
            break;
        case WantYes:
        case WantNo: // the answer to our request, or a contradiction of our withdrawal
            // Agrees is asked again because the program's wish may have changed since the request
            // went out. After Request turns a WhenAsked option off, a DO gives No and another
            // WONT, whereas a DO that answers a standing WILL gives Yes in silence.
            if (Agrees(ours, option)) {
                state = Yes;
            } else {
                state = No;
                SendCommand(no, option);
            }
            break;
        case Yes:
            break;
        }
    } else {
        // A refusal is accepted whatever the rules say. Only one that ends an option in force is
        // confirmed; in the waiting states it is itself the answer, and replying to it could start
        // a loop.
        switch (state) {
        case Yes:
            state = No;
            SendCommand(no, option);
            break;
        case WantYes:
        case WantNo:
            state = No;
            break;
        case No:
            break;
        }
    }
    // `before` limits the request to the moment the option comes into force, so a repeated WILL
    // does not ask again. It follows any DO that was just queued.
    if (!ours && option == kTelnetOptionTerminalType && state == Yes && before != Yes) {
        const char request[] = {static_cast<char>(kTelnetIac),
                                static_cast<char>(kTelnetSb),
                                static_cast<char>(kTelnetOptionTerminalType),
                                static_cast<char>(kTelnetTerminalTypeSend),
                                static_cast<char>(kTelnetIac),
                                static_cast<char>(kTelnetSe)};
        replies_.append(request, sizeof request);
    }
}

void TelnetEngine::KeepSubnegotiationByte(uint8_t byte) {
    if (sub_.size() < program_.mostSubnegotiation)
        sub_ += static_cast<char>(byte);
    else
        subCut_ = true;
}

void TelnetEngine::EndSubnegotiation() {
    last_ = Last::Subnegotiation;
    lastCode_ = kTelnetSb;
    done_.swap(sub_);
    doneCut_ = subCut_;
    sub_.clear();
    subCut_ = false;
    if (done_.empty())
        return;
    auto byte = [&](size_t i) { return static_cast<uint8_t>(done_[i]); };
    if (byte(0) == kTelnetOptionTerminalType && done_.size() >= 2 &&
        byte(1) == kTelnetTerminalTypeIs) {
        terminalType_ = done_.substr(2);
        terminalTypeReceived_ = true;
    } else if (byte(0) == kTelnetOptionWindowSize && done_.size() == 5) {
        // NAWS is its option byte and two 16-bit numbers, high byte first: 31 0 80 0 24 gives 80
        // columns and 24 rows. Any length other than 5 leaves the earlier size standing.
        columns_ = byte(1) << 8 | byte(2);
        rows_ = byte(3) << 8 | byte(4);
        windowSizeReceived_ = true;
    }
}

std::string TelnetEngine::LastCommandName() const {
    switch (last_) {
    case Last::None:
        return {};
    case Last::Command:
        return TelnetCommandName(lastCode_);
    case Last::Negotiation:
        return NegotiationName(lastCode_, lastOption_);
    case Last::Subnegotiation:
        break;
    }
    if (done_.empty())
        return "SB";
    const uint8_t option = static_cast<uint8_t>(done_[0]);
    std::string name = "SB " + TelnetOptionName(option);
    if (option == kTelnetOptionTerminalType && done_.size() >= 2 &&
        static_cast<uint8_t>(done_[1]) == kTelnetTerminalTypeIs)
        return name + " IS \"" + done_.substr(2) + "\"";
    for (size_t i = 1; i < done_.size(); ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", static_cast<uint8_t>(done_[i]));
        name += hex;
    }
    return name;
}

TelnetEvent TelnetEngine::FeedCommand(uint8_t byte, uint8_t& data) {
    switch (phase_) {
    case Phase::Text:
        if (byte == kTelnetIac) {
            phase_ = Phase::Iac;
            return TelnetEvent::None;
        }
        data = byte;
        return TelnetEvent::Data;
    case Phase::Iac:
        phase_ = Phase::Text;
        switch (byte) {
        case kTelnetIac:
            data = kTelnetIac;
            return TelnetEvent::Data;
        case kTelnetWill:
        case kTelnetWont:
        case kTelnetDo:
        case kTelnetDont:
            verb_ = byte;
            phase_ = Phase::Verb;
            return TelnetEvent::None;
        case kTelnetSb:
            sub_.clear();
            subCut_ = false;
            phase_ = program_.commandEndsSubnegotiation ? Phase::Sub : Phase::SubOption;
            return TelnetEvent::None;
        case kTelnetAyt:
            if (program_.areYouThereAnswer)
                replies_ += program_.areYouThereAnswer;
            break;
        default:
            break;
        }
        last_ = Last::Command;
        lastCode_ = byte;
        return TelnetEvent::Command;
    case Phase::Verb:
        phase_ = Phase::Text;
        Negotiate(verb_, byte);
        return TelnetEvent::Negotiation;
    case Phase::SubOption:
        // Taken without a test for IAC, so an option byte of 255 is not doubled here.
        KeepSubnegotiationByte(byte);
        phase_ = Phase::Sub;
        return TelnetEvent::None;
    case Phase::Sub:
        if (byte == kTelnetIac)
            phase_ = Phase::SubIac;
        else
            KeepSubnegotiationByte(byte);
        return TelnetEvent::None;
    case Phase::SubIac:
        if (byte == kTelnetSe) {
            phase_ = Phase::Text;
            EndSubnegotiation();
            return TelnetEvent::Subnegotiation;
        }
        if (byte == kTelnetIac) {
            KeepSubnegotiationByte(byte);
            phase_ = Phase::Sub;
            return TelnetEvent::None;
        }
        if (!program_.commandEndsSubnegotiation) {
            phase_ = Phase::Sub;
            return TelnetEvent::CommandInSubnegotiation;
        }
        // The subnegotiation was broken off; the byte is a command of its own, and whichever
        // of the two ends here is the one reported.
        EndSubnegotiation();
        // Feeding the byte in phase Iac handles it as if its IAC had come in plain text. AYT is
        // complete at once, so Command is returned, though subnegotiation() still holds the broken
        // one. WILL still needs its option byte and gives None, so the subnegotiation is reported
        // now and the negotiation with the next byte.
        phase_ = Phase::Iac;
        if (Feed(byte, data) == TelnetEvent::Command)
            return TelnetEvent::Command;
        return TelnetEvent::Subnegotiation;
    }
    return TelnetEvent::None;
}

namespace {

// One scan for each way of writing '\n', so that the scan over plain text tests no more than
// that way needs.
template <bool lineFeedAsCrLf> void EncodeTextAs(std::string_view text, std::string& out) {
    size_t start = 0; // text[start, i) is still to be appended as it stands
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The '\n' itself is not copied yet: start stays on it so that it leads the next run. For
        // "a\nb" this appends "a" and CR, and the last append adds "\nb".
        if (lineFeedAsCrLf && c == '\n' && (i == 0 || text[i - 1] != '\r')) {
            out.append(text.data() + start, i - start);
            out += '\r';
            start = i;
            continue;
        }
        const bool iac = static_cast<uint8_t>(c) == kTelnetIac;
        // A CR that only takes the cursor back.
        const bool bareCr = c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n');
        // Each call sees only its own text: a CR at the very end counts as bare and gets a NUL, so
        // a CR LF must not be split between calls.
        if (!iac && !bareCr)
            continue;
        out.append(text.data() + start, i + 1 - start);
        out += iac ? c : '\0';
        start = i + 1;
    }
    out.append(text.data() + start, text.size() - start);
}

} // namespace

void TelnetEngine::EncodeText(std::string_view text, std::string& out) const {
    if (program_.lineFeedAsCrLf)
        EncodeTextAs<true>(text, out);
    else
        EncodeTextAs<false>(text, out);
}

std::string TelnetEngine::EncodeRaw(std::string_view bytes) const {
    // Unlike in EncodeText, a CR before LF gets its NUL too: 13 10 goes out as 13 0 10 unless
    // BINARY is in force on our side.
    const bool crNeedsNul = !Ours(kTelnetOptionBinary);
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

} // namespace trovanda
