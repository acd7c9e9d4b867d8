/*
 * Plays the caller's end of a telnet connection: bytes from the host run through a state machine
 * that answers option requests, drops other telnet commands and appends the rest to the screen
 * text. The waiting calls pump the connection through that filter until their condition holds, so
 * the host's requests are answered only during a wait or a transfer. Keys are encoded by the
 * BINARY state those requests left behind. A ZModem transfer uses the same filter and encoder,
 * with rz's pipes in place of screen and keys.
 */
#include "telnet_test_client.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

#include "support/child_process.h"
#include "support/loopback.h"
#include "telnet_names.h"

namespace trovanda::test {

namespace {

using Clock = std::chrono::steady_clock;

int Left(Clock::time_point deadline) {
    return MillisecondsLeft(deadline);
}

// The options the client agrees to; it names the others by number.
bool Known(uint8_t option) {
    return option == kTelnetOptionBinary || option == kTelnetOptionEcho ||
           option == kTelnetOptionSuppressGoAhead;
}

// An option the client does not know keeps its number, so a request for 201 is listed as "DO 201"
// even where the name tables have a name for it.
std::string Name(uint8_t verb, uint8_t option) {
    return TelnetCommandName(verb) + " " +
           (Known(option) ? TelnetOptionName(option) : std::to_string(option));
}

// The start of a ZModem transfer: ZPAD ZPAD ZDLE and 'B' (a hex header) or 'A' / 'C' (binary).
size_t FindZmodemStart(const std::string& text, size_t from) {
    for (size_t at = text.find("**\x18", from); at != std::string::npos;
         at = text.find("**\x18", at + 1)) {
        // Without the fourth byte the match is left for a later look, when more has arrived.
        if (at + 3 < text.size() &&
            (text[at + 3] == 'B' || text[at + 3] == 'A' || text[at + 3] == 'C'))
            return at;
    }
    return std::string::npos;
}

} // namespace

TelnetTestClient::~TelnetTestClient() {
    Close();
}

// The option records move together with the connection, because they hold what its host has been
// told. Assigning a newly built client therefore resets them all, along with the screen.
TelnetTestClient& TelnetTestClient::operator=(TelnetTestClient&& other) noexcept {
    Close();
    connection_ = std::move(other.connection_);
    screen_ = std::move(other.screen_);
    negotiations_ = std::move(other.negotiations_);
    state_ = other.state_;
    verb_ = other.verb_;
    afterCr_ = other.afterCr_;
    hostSendsBinary_ = other.hostSendsBinary_;
    clientSendsBinary_ = other.clientSendsBinary_;
    std::copy(std::begin(other.agreed_), std::end(other.agreed_), agreed_);
    std::copy(std::begin(other.offered_), std::end(other.offered_), offered_);
    return *this;
}

bool TelnetTestClient::Connect(uint16_t port, const char* fromAddress) {
    return connection_.Connect(port, 0, fromAddress);
}

void TelnetTestClient::Close() {
    connection_.Close();
}

void TelnetTestClient::SendRaw(std::string_view bytes) {
    connection_.Send(bytes);
}

std::string TelnetTestClient::EncodeForHost(std::string_view bytes) const {
    std::string out;
    // A 255 is doubled even under BINARY, where IAC keeps its meaning; only the NUL after a CR
    // goes away. So CR 255 becomes 13 0 255 255, or 13 255 255 once the client sends BINARY.
    for (char c : bytes) {
        out += c;
        if (static_cast<uint8_t>(c) == kTelnetIac)
            out += c;
        else if (c == '\r' && !clientSendsBinary_)
            out += '\0';
    }
    return out;
}

void TelnetTestClient::Send(std::string_view keys) {
    SendRaw(EncodeForHost(keys));
}

void TelnetTestClient::Negotiate(uint8_t verb, uint8_t option) {
    negotiations_.push_back(Name(verb, option));
    auto reply = [&](uint8_t answer) {
        char bytes[3] = {static_cast<char>(kTelnetIac), static_cast<char>(answer),
                         static_cast<char>(option)};
        SendRaw(std::string_view(bytes, 3));
    };
    // Requests for options the client agrees to are answered only on a change: a repeated WILL
    // ECHO finds agreed_ set and gets no reply, so the two ends cannot answer each other for ever.
    bool known = Known(option);
    switch (verb) {
    case kTelnetWill:
        if (!known) {
            reply(kTelnetDont);
        } else if (!agreed_[option]) {
            agreed_[option] = true;
            reply(kTelnetDo);
        }
        if (option == kTelnetOptionBinary && known)
            hostSendsBinary_ = true;
        break;
    case kTelnetWont:
        if (agreed_[option]) {
            agreed_[option] = false;
            reply(kTelnetDont);
        }
        if (option == kTelnetOptionBinary)
            hostSendsBinary_ = false;
        break;
    case kTelnetDo:
        // ECHO is known but refused in this direction: the host may echo, the client itself does
        // not.
        if (option != kTelnetOptionBinary && option != kTelnetOptionSuppressGoAhead) {
            reply(kTelnetWont);
        } else if (!offered_[option]) {
            offered_[option] = true;
            reply(kTelnetWill);
        }
        if (option == kTelnetOptionBinary)
            clientSendsBinary_ = true;
        break;
    case kTelnetDont:
        if (offered_[option]) {
            offered_[option] = false;
            reply(kTelnetWont);
        }
        if (option == kTelnetOptionBinary)
            clientSendsBinary_ = false;
        break;
    }
}

void TelnetTestClient::Filter(std::string_view bytes, std::string& data) {
    for (char c : bytes) {
        uint8_t byte = static_cast<uint8_t>(c);
        // state_, verb_ and afterCr_ outlive the call, so a command or a CR NUL may be cut between
        // two blocks.
        switch (state_) {
        case State::Data:
            if (byte == kTelnetIac) {
                state_ = State::Iac;
            } else {
                // 13 0 65 gives 13 65, while CR LF stays whole. Under BINARY a NUL after a CR is
                // data and must be kept.
                bool stuffing = afterCr_ && byte == 0 && !hostSendsBinary_;
                afterCr_ = byte == '\r';
                if (!stuffing)
                    data += c;
            }
            break;
        case State::Iac:
            // Commands of two bytes end here and are dropped; the branches below set another state
            // where more bytes belong to the command.
            state_ = State::Data;
            if (byte == kTelnetIac) {
                afterCr_ = false;
                data += c;
            } else if (byte >= kTelnetWill && byte <= kTelnetDont) {
                verb_ = byte;
                state_ = State::Verb;
            } else if (byte == kTelnetSb) {
                state_ = State::Sub;
            }
            break;
        case State::Verb:
            Negotiate(verb_, byte);
            state_ = State::Data;
            break;
        case State::Sub:
            if (byte == kTelnetIac)
                state_ = State::SubIac;
            break;
        case State::SubIac:
            // A doubled 255 inside a subnegotiation leads back to Sub; only IAC SE ends it.
            state_ = byte == kTelnetSe ? State::Data : State::Sub;
            break;
        }
    }
}

bool TelnetTestClient::ReceiveUntil(const std::function<bool()>& done,
                                    std::chrono::milliseconds timeout) {
    return connection_.ReceiveUntil(
        done, [this](const std::string& block) { Filter(block, screen_); }, timeout);
}

bool TelnetTestClient::WaitForAfter(size_t mark, std::string_view text,
                                    std::chrono::milliseconds timeout) {
    // Each look is only at what came since the last (and the few bytes before it that may
    // begin the text), so that waiting through a long answer stays linear in its size.
    size_t from = mark;
    return ReceiveUntil(
        [&] {
            if (screen_.size() >= from && screen_.find(text, from) != std::string::npos)
                return true;
            // A text of 5 bytes not found in 100 lets the next look begin at 96, as the last 4
            // bytes may be its beginning. The condition lets the position move only forward, so it
            // never falls before mark.
            if (screen_.size() + 1 > from + text.size())
                from = screen_.size() + 1 - text.size();
            return false;
        },
        timeout);
}

bool TelnetTestClient::WaitFor(std::string_view text, std::chrono::milliseconds timeout) {
    return WaitForAfter(0, text, timeout);
}

bool TelnetTestClient::WaitForClose(std::chrono::milliseconds timeout) {
    return ReceiveUntil([this] { return closed(); }, timeout);
}

int TelnetTestClient::ReceiveByZmodem(const std::string& directory, std::chrono::seconds seconds) {
    auto deadline = Clock::now() + seconds;
    // The last three bytes are searched again, because a start needs four and its first ones may
    // already be on the screen.
    size_t searchFrom = screen_.size() > 3 ? screen_.size() - 3 : 0;
    size_t start = std::string::npos;
    if (!ReceiveUntil(
            [&] { return (start = FindZmodemStart(screen_, searchFrom)) != std::string::npos; },
            seconds))
        return -1;
    // These bytes have been through Filter already and go to rz as they are. Cutting them off the
    // screen keeps transfer data out of what WaitFor searches.
    std::string toReceiver = screen_.substr(start);
    screen_.resize(start);

    ChildProcess receiver;
    std::string error;
    if (!receiver.Start({"timeout", "-k", "5", std::to_string(seconds.count()), "rz", "-b", "-y"},
                        {.input = ChildProcess::Stream::Pipe,
                         .output = ChildProcess::Stream::Pipe,
                         .errors = ChildProcess::Stream::Null,
                         .workingDirectory = directory},
                        error))
        return -1;
    // Both ways at once: neither a write to rz nor a read from it may block the other.
    for (int fd : {receiver.inputFd(), receiver.outputFd()})
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::string toHost;
    bool receiverOpen = true;
    // The end of rz's output or the deadline ends the loop, not the host's closing, so bytes still
    // queued for rz can be delivered.
    while (receiverOpen && Left(deadline) > 0) {
        // POLLOUT is asked for only while bytes are queued; a writable descriptor would otherwise
        // make poll return at once, round after round.
        pollfd watch[3] = {
            {connection_.fd(),
             static_cast<short>(closed() ? 0 : POLLIN | (toHost.empty() ? 0 : POLLOUT)), 0},
            {receiver.outputFd(), POLLIN, 0},
            {receiver.inputFd(), static_cast<short>(toReceiver.empty() ? 0 : POLLOUT), 0}};
        if (poll(watch, 3, Left(deadline)) <= 0)
            continue;
        if (watch[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[16384];
            ssize_t got = recv(connection_.fd(), buffer, sizeof buffer, 0);
            if (got <= 0)
                connection_.MarkClosed();
            else
                Filter(std::string_view(buffer, static_cast<size_t>(got)), toReceiver);
        }
        if ((watch[0].revents & POLLOUT) && !toHost.empty()) {
            ssize_t sent =
                send(connection_.fd(), toHost.data(), toHost.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0)
                toHost.erase(0, static_cast<size_t>(sent));
        }
        if (watch[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[16384];
            ssize_t got = read(receiver.outputFd(), buffer, sizeof buffer);
            if (got > 0)
                toHost += EncodeForHost(std::string_view(buffer, static_cast<size_t>(got)));
            else if (got == 0 || errno != EAGAIN)
                receiverOpen = false;
        }
        if ((watch[2].revents & (POLLOUT | POLLERR)) && !toReceiver.empty()) {
            ssize_t written = write(receiver.inputFd(), toReceiver.data(), toReceiver.size());
            if (written > 0)
                toReceiver.erase(0, static_cast<size_t>(written));
            else if (written < 0 && errno != EAGAIN)
                toReceiver.clear();
        }
    }
    // What rz wrote just before it closed its output may still be queued here.
    SendRaw(toHost);
    // The extra second lets rz exit by itself even when the loop has used up the time.
    if (receiver.Wait(std::chrono::milliseconds(Left(deadline) + 1000)) == -1)
        receiver.Stop(std::chrono::seconds(1));
    return receiver.exitStatus();
}

} // namespace trovanda::test
