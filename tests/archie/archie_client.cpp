/*
 * Plays the client side of a telnet session with the Archie server and turns its find answers into
 * comparable records. Received blocks pass through Keep, which stores them raw and hands them to
 * Filter; that state machine splits them into text_ and commands_ and sends negotiation replies
 * while receiving. The waiting methods test text_ and Take empties it, so a test logs in first and
 * then issues one Command at a time. The parsing functions after the class need no connection.
 */
#include "archie_client.h"

#include "support/loopback.h"

#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "telnet_names.h"

namespace trovanda::archie::test {

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> Words(std::string_view line) {
    std::vector<std::string> out;
    std::istringstream in{std::string(line)};
    std::string w;
    while (in >> w)
        out.push_back(w);
    return out;
}

std::string Join(const std::vector<std::string>& w, size_t from, size_t to) {
    std::string out;
    for (size_t i = from; i < to && i < w.size(); ++i)
        out += (out.empty() ? "" : " ") + w[i];
    return out;
}

} // namespace

ArchieClient::ArchieClient(uint16_t port, ClientPolicy policy,
                           std::chrono::milliseconds connectWithin)
    : policy_(std::move(policy)) {
    if (!connection_.Connect(port, static_cast<int>(connectWithin.count())))
        throw std::runtime_error("cannot connect to port " + std::to_string(port));
}

ArchieClient::~ArchieClient() = default;

// After a close this does nothing, so Filter can still work through the server's last block and
// try to answer it.
void ArchieClient::Send(std::string_view bytes) {
    if (!connection_.closed())
        connection_.Send(bytes);
}

bool ArchieClient::ReceiveOnce(std::chrono::milliseconds timeout) {
    std::string block = connection_.ReceiveBlock(
        static_cast<int>(std::max<long>(0, timeout.count())), policy_.receiveLimit);
    if (block.empty())
        return false;
    Keep(block);
    return true;
}

void ArchieClient::Keep(const std::string& block) {
    blocks_.push_back(block);
    Filter(block);
}

// Replies only to WILL and DO; for WONT and DONT out stays empty, so a refusal is not answered.
void ArchieClient::Answer(uint8_t verb, uint8_t option) {
    std::string out;
    auto put = [&](std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes)
            out += static_cast<char>(b);
    };
    if (verb == kTelnetWill) {
        const bool yes = option == kTelnetOptionSuppressGoAhead || option == kTelnetOptionBinary ||
                         (option == kTelnetOptionEcho && policy_.acceptEcho);
        put({kTelnetIac, yes ? kTelnetDo : kTelnetDont, option});
    } else if (verb == kTelnetDo) {
        if (option == kTelnetOptionWindowSize && policy_.sendWindowSize) {
            // The agreement and the size go out together. Each dimension is two bytes, high byte
            // first: 80 columns are 0 and 80, 24 rows are 0 and 24.
            put({kTelnetIac, kTelnetWill, kTelnetOptionWindowSize, kTelnetIac, kTelnetSb,
                 kTelnetOptionWindowSize, static_cast<uint8_t>(policy_.columns >> 8),
                 static_cast<uint8_t>(policy_.columns & 255),
                 static_cast<uint8_t>(policy_.rows >> 8), static_cast<uint8_t>(policy_.rows & 255),
                 kTelnetIac, kTelnetSe});
        } else if (option == kTelnetOptionTerminalType && !policy_.terminalType.empty()) {
            // Only the willingness is announced here; the name itself follows when the server's
            // SEND subnegotiation reaches Filter.
            put({kTelnetIac, kTelnetWill, kTelnetOptionTerminalType});
        } else {
            put({kTelnetIac, kTelnetWont, option});
        }
    }
    Send(out);
}

// Works byte by byte with phase_, verb_ and sub_ kept in the object, because a command may be
// split between two blocks. If one block ends in IAC and the next starts with WILL ECHO, the
// second continues in Phase::Iac and the command is still recognised.
void ArchieClient::Filter(const std::string& block) {
    for (const char ch : block) {
        const uint8_t b = static_cast<uint8_t>(ch);
        switch (phase_) {
        case Phase::Text:
            if (b == kTelnetIac)
                phase_ = Phase::Iac;
            else
                text_ += ch;
            break;
        case Phase::Iac:
            phase_ = Phase::Text;
            if (b == kTelnetIac) {
                text_ += ch;
            } else if (b >= kTelnetWill && b <= kTelnetDont) {
                verb_ = b;
                phase_ = Phase::Verb;
            } else if (b == kTelnetSb) {
                sub_.clear();
                phase_ = Phase::Sub;
            } else {
                commands_.push_back(TelnetCommandName(b));
            }
            break;
        case Phase::Verb:
            phase_ = Phase::Text;
            commands_.push_back(NegotiationName(verb_, b));
            Answer(verb_, b);
            break;
        case Phase::Sub:
            if (b == kTelnetIac)
                phase_ = Phase::SubIac;
            else
                sub_ += ch;
            break;
        case Phase::SubIac:
            if (b == kTelnetIac) {
                sub_ += ch;
                phase_ = Phase::Sub;
                break;
            }
            phase_ = Phase::Text;
            commands_.push_back("SB " +
                                TelnetOptionName(sub_.empty() ? 0 : static_cast<uint8_t>(sub_[0])));
            // A request is exactly two bytes, the option and SEND; the reply puts the policy's
            // name between IS and IAC SE.
            if (sub_.size() == 2 && static_cast<uint8_t>(sub_[0]) == kTelnetOptionTerminalType &&
                sub_[1] == kTelnetTerminalTypeSend) {
                std::string reply = {static_cast<char>(kTelnetIac), static_cast<char>(kTelnetSb),
                                     static_cast<char>(kTelnetOptionTerminalType),
                                     static_cast<char>(kTelnetTerminalTypeIs)};
                reply += policy_.terminalType;
                reply += {static_cast<char>(kTelnetIac), static_cast<char>(kTelnetSe)};
                Send(reply);
            }
            break;
        }
    }
}

bool ArchieClient::ReceiveUntil(const std::function<bool()>& done,
                                std::chrono::milliseconds timeout) {
    return connection_.ReceiveUntil(
        done, [this](const std::string& block) { Keep(block); },
        std::max(timeout, std::chrono::milliseconds(0)), policy_.receiveLimit);
}

bool ArchieClient::WaitFor(std::string_view marker, std::chrono::milliseconds timeout) {
    return ReceiveUntil([&] { return text_.find(marker) != std::string::npos; }, timeout);
}

bool ArchieClient::WaitForEnd(std::string_view marker, std::chrono::milliseconds timeout) {
    return ReceiveUntil(
        [&] {
            return text_.size() >= marker.size() &&
                   text_.compare(text_.size() - marker.size(), marker.size(), marker) == 0;
        },
        timeout);
}

bool ArchieClient::WaitForClose(std::chrono::milliseconds timeout) {
    return ReceiveUntil([this] { return connection_.closed(); }, timeout);
}

std::optional<std::string> ArchieClient::ReceiveBlock(std::chrono::milliseconds timeout) {
    // Remembering the old length lets the result hold just this block's text. A block of telnet
    // commands alone gives an empty string, which differs from the nullopt for no data.
    const size_t before = text_.size();
    if (!ReceiveOnce(timeout))
        return std::nullopt;
    return text_.substr(before);
}

void ArchieClient::ReceiveFor(std::chrono::milliseconds time) {
    ReceiveUntil([] { return false; }, time);
}

// phase_ is left alone, so a command half received at this moment is completed by the next block.
std::string ArchieClient::Take() {
    std::string out;
    out.swap(text_);
    return out;
}

std::string ArchieClient::RawReceived() const {
    std::string all;
    for (const std::string& b : blocks_)
        all += b;
    return all;
}

// Nothing is taken between the two waits, so the result holds the greeting and the login prompt as
// well as the text after them.
std::string ArchieClient::Login(std::string_view prompt) {
    if (!WaitFor("login: "))
        throw std::runtime_error("no login prompt; got: " + text_);
    Send("archie\r\n");
    if (!WaitForEnd(prompt))
        throw std::runtime_error("no prompt after login; got: " + text_);
    return Take();
}

std::string ArchieClient::Command(std::string_view line, std::string_view prompt) {
    // Drops leftovers first, since an old prompt still in text_ could satisfy WaitForEnd before
    // the answer came.
    Take();
    Send(std::string(line) + "\r\n");
    if (!WaitForEnd(prompt))
        throw std::runtime_error("no prompt after \"" + std::string(line) + "\"; got: " + text_);
    std::string out = Take();
    out.resize(out.size() - prompt.size());
    const std::string echo = std::string(line) + "\r\n";
    // The echo is cut only when it is there, which also serves a policy that refuses ECHO. For the
    // line "help", "help\r\nText\r\narchie> " comes back as "Text\r\n".
    if (out.compare(0, echo.size(), echo) == 0)
        out.erase(0, echo.size());
    return out;
}

// Splitting into words discards column spacing and a trailing CR. "FILE -rw-r--r-- 1200 10:15 3
// Mar 1993 a.zip" has eight words, the minimum for that kind, and gives mode, size, "10:15 3 Mar
// 1993" and "a.zip". Lines of no known form are skipped.
std::vector<ResultLine> ParseResultLines(std::string_view text) {
    std::vector<ResultLine> out;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string_view::npos)
            end = text.size();
        const std::vector<std::string> w = Words(text.substr(from, end - from));
        from = end + 1;
        if (w.empty())
            continue;
        if (w[0] == "Host" && w.size() >= 2) {
            std::string address = w.size() > 2 ? w[2] : "";
            if (address.size() > 2 && address.front() == '(' && address.back() == ')')
                address = address.substr(1, address.size() - 2);
            out.push_back({"host", {w[1], address}});
        } else if (w[0] == "Last" && w.size() > 2 && w[1] == "updated") {
            out.push_back({"updated", {Join(w, 2, w.size())}});
        } else if ((w[0] == "Location:" || w[0] == "Loc:") && w.size() >= 2) {
            out.push_back({"location", {Join(w, 1, w.size())}});
        } else if ((w[0] == "FILE" || w[0] == "DIRECTORY") && w.size() >= 8) {
            // mode, size, "HH:MM D Mon YYYY", name
            out.push_back({w[0] == "FILE" ? "file" : "directory",
                           {w[1], w[2], Join(w, 3, 7), Join(w, 7, w.size())}});
        }
    }
    return out;
}

std::string Describe(const std::vector<ResultLine>& lines) {
    std::string out;
    for (const ResultLine& l : lines) {
        out += l.kind;
        for (const std::string& f : l.fields)
            out += " [" + f + "]";
        out += "\n";
    }
    return out;
}

// A hit belongs to the last host line before it; without one, the part before the colon is empty.
// fields[3] exists because ParseResultLines gives files and directories four fields.
std::vector<std::string> HitsOf(std::string_view text) {
    std::vector<std::string> hits;
    std::string host;
    for (const ResultLine& l : ParseResultLines(text)) {
        if (l.kind == "host")
            host = l.fields[0];
        else if (l.kind == "file" || l.kind == "directory")
            hits.push_back(host + ":" + l.fields[3]);
    }
    return hits;
}

// Binary mode keeps CR LF as stored; a file that cannot be opened yields an empty string.
std::string ReadTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Cuts at LF alone, so a CR stays at the end of its line; a final LF adds no empty line.
std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(ReadTextFile(path));
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

} // namespace trovanda::archie::test
