/*
 * Carries a Terminal over a telnet socket. ReceiveRaw brings in bytes, Decode passes them through
 * the telnet engine to separate text from commands, and Encode and SendRaw serve the way out.
 * Negotiate has to run before the session, since it sends the opening requests. The waits for
 * input and the pauses also watch stopFd_, so a server shutdown looks like a client that has left.
 * Once CloseTransport sets socket_ to -1, later calls find the connection closed.
 */
#include "archie/telnet_terminal.h"

#include "telnet_codes.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace trovanda::archie {

namespace {

// The first stance is for this side and the second for the client's: the server asks to echo and
// refuses to let the client echo, while terminal type and window size are asked of the client
// only.
constexpr TelnetOptionRule kArchieOptions[] = {
    {kTelnetOptionEcho, TelnetStance::Ask, TelnetStance::Refuse},
    {kTelnetOptionSuppressGoAhead, TelnetStance::Ask, TelnetStance::Accept},
    {kTelnetOptionBinary, TelnetStance::Accept, TelnetStance::Accept},
    {kTelnetOptionTerminalType, TelnetStance::Refuse, TelnetStance::Ask},
    {kTelnetOptionWindowSize, TelnetStance::Refuse, TelnetStance::Ask},
};

} // namespace

// Designated initialisers must stay in the order in which TelnetProgram declares its fields.
constexpr TelnetProgram kArchieTelnet = {
    .options = kArchieOptions,
    .areYouThereAnswer = "\r\n[Yes]\r\n",
    .commandEndsSubnegotiation = true,
    .mostSubnegotiation = 512,
    .lineFeedAsCrLf = true,
};

// The terminal owns the socket and closes it; stopFd is only polled, and a negative value means
// there is none.
TelnetTerminal::TelnetTerminal(int socket, const FaultSwitches& faults, CommandLog::Writer log,
                               int stopFd)
    : Terminal(faults, std::move(log)), socket_(socket), stopFd_(stopFd) {}

TelnetTerminal::~TelnetTerminal() {
    CloseTransport();
}

// Waits until the client has settled, the timeout has passed or text arrives, whichever is first.
// A failed send ends it at once.
void TelnetTerminal::Negotiate(std::chrono::milliseconds timeout) {
    if (!SendRaw(telnet_.Start()))
        return;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    unsigned char data = 0;
    // Every request answered, and the terminal type and window size there if the client agreed
    // to send them.
    auto settled = [](const Terminal& t) {
        const TelnetEngine& telnet = static_cast<const TelnetTerminal&>(t).telnet_;
        return telnet.OpeningAnswered() &&
               (!telnet.Theirs(kTelnetOptionTerminalType) || telnet.terminalTypeReceived()) &&
               (!telnet.Theirs(kTelnetOptionWindowSize) || telnet.windowSizeReceived());
    };
    // A client that types early ends the wait with its first byte, which is put back for the
    // session to read.
    if (NextData(data, deadline, settled) == Next::Data)
        Unget(data);
}

// send() may take only part of the bytes, so the loop drops what went out and sends the rest.
// False means a closed socket, an error or an expired send timeout, and part of the bytes may have
// gone by then.
bool TelnetTerminal::SendRaw(std::string_view bytes) {
    while (!bytes.empty()) {
        if (socket_ < 0)
            return false;
        // Without MSG_NOSIGNAL, writing to a client that has gone would raise SIGPIPE, which by
        // default ends the whole process.
        const ssize_t sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

// Appends at most 4096 bytes a call and keeps what into already holds.
Terminal::Receive TelnetTerminal::ReceiveRaw(std::string& into, std::chrono::milliseconds timeout) {
    if (socket_ < 0)
        return Receive::Closed;
    pollfd p[2] = {{socket_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    int ready;
    do
        ready = ::poll(p, stopFd_ < 0 ? 1 : 2, static_cast<int>(timeout.count()));
    while (ready < 0 && errno == EINTR);
    if (ready == 0)
        return Receive::TimedOut;
    // Checked before the socket, so a stop wins even when input is waiting.
    if (stopFd_ >= 0 && p[1].revents)
        return Receive::Closed;
    char buffer[4096];
    ssize_t got;
    do
        got = ::recv(socket_, buffer, sizeof buffer, 0);
    while (got < 0 && errno == EINTR);
    // Zero means that the client closed its sending side; errors are treated the same way.
    if (got <= 0)
        return Receive::Closed;
    into.append(buffer, static_cast<size_t>(got));
    return Receive::Data;
}

Terminal::Decoded TelnetTerminal::Decode(unsigned char raw, unsigned char& data) {
    switch (telnet_.Feed(raw, data)) {
    case TelnetEvent::None:
        return Decoded::Nothing;
    case TelnetEvent::Data:
        return Decoded::Data;
    default:
        break;
    }
    // The replies are taken out before anything is sent, and clear() is needed because a
    // moved-from string has no specified content. Flush comes before SendRaw so that output
    // already written stays ahead of the answer.
    if (!telnet_.replies().empty()) {
        const std::string replies = std::move(telnet_.replies());
        telnet_.replies().clear();
        Flush();
        SendRaw(replies);
    }
    // Erase character and erase line act as the terminal's own editing keys.
    if (telnet_.lastCode() == kTelnetEc) {
        data = 0x08;
        return Decoded::Data;
    }
    if (telnet_.lastCode() == kTelnetEl) {
        data = 0x15;
        return Decoded::Data;
    }
    return Decoded::Command;
}

// Sleeps for the given time but returns early if the client hangs up or the server stops.
void TelnetTerminal::Pause(std::chrono::milliseconds time) {
    if (socket_ < 0)
        return;
    const auto until = std::chrono::steady_clock::now() + time;
    for (;;) {
        // Worked out anew each round, so that a signal does not lengthen the pause.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return;
        // POLLRDHUP and not POLLIN, because waiting keystrokes would otherwise end the pause at
        // once.
        pollfd p[2] = {{socket_, POLLRDHUP, 0}, {stopFd_, POLLIN, 0}};
        const int ready = ::poll(p, stopFd_ < 0 ? 1 : 2, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready != 0)
            return;
    }
}

std::string TelnetTerminal::Encode(std::string_view text) const {
    std::string out;
    out.reserve(text.size() + text.size() / 16 + 8);
    telnet_.EncodeText(text, out);
    return out;
}

void TelnetTerminal::CloseTransport() {
    if (socket_ < 0)
        return;
    // Close the sending side first and read what the client still sends for a moment, so that
    // unread input does not turn the close into a reset that could drop our last bytes.
    ::shutdown(socket_, SHUT_WR);
    char buffer[1024];
    // The drain is bounded: 20 rounds of up to 25 ms make half a second at most, and a client that
    // is silent for 25 ms ends it sooner.
    for (int i = 0; i < 20; ++i) {
        pollfd p{socket_, POLLIN, 0};
        if (::poll(&p, 1, 25) <= 0)
            break;
        if (::recv(socket_, buffer, sizeof buffer, 0) <= 0)
            break;
    }
    ::close(socket_);
    socket_ = -1;
}

// The count is in commands, not bytes: 12 gives the ten entries of the cycle and then the first
// two again. The result is raw telnet for SendRaw; Encode would double each IAC and turn the
// commands into text.
std::string TelnetTerminal::BurstBytes(size_t count) const {
    // Codes such as 255 do not fit a signed char, and a braced list rejects that narrowing without
    // a cast.
    auto c = [](int b) { return static_cast<char>(b); };
    // Commands a client must take in its stride: no-ops, a data mark, requests for options it
    // will refuse, refusals of options that are off, and subnegotiations for options that were
    // never agreed (one with a doubled IAC inside).
    const std::string cycle[] = {
        {c(kTelnetIac), c(kTelnetNop)},
        {c(kTelnetIac), c(kTelnetGa)},
        {c(kTelnetIac), c(kTelnetDo), c(kTelnetOptionTimingMark)},
        {c(kTelnetIac), c(kTelnetWont), c(kTelnetOptionStatus)},
        {c(kTelnetIac), c(kTelnetDm)},
        {c(kTelnetIac), c(kTelnetSb), c(kTelnetOptionXDisplay), c(kTelnetTerminalTypeSend),
         c(kTelnetIac), c(kTelnetSe)},
        {c(kTelnetIac), c(kTelnetDont), c(kTelnetOptionLinemode)},
        {c(kTelnetIac), c(kTelnetWill), c(kTelnetOptionStatus)},
        {c(kTelnetIac), c(kTelnetSb), c(200), c(1), c(kTelnetIac), c(kTelnetIac), c(2),
         c(kTelnetIac), c(kTelnetSe)},
        {c(kTelnetIac), c(kTelnetDo), c(kTelnetOptionNewEnvironment)},
    };
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out += cycle[i % std::size(cycle)];
    return out;
}

} // namespace trovanda::archie
