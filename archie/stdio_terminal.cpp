/*
 * Runs a session over two file descriptors, with poll and read for input and write for output.
 * Bytes pass through unchanged. The one state kept is whether echo was switched off here, so that
 * the destructor can restore it.
 */
#include "archie/stdio_terminal.h"

#include <cerrno>
#include <cstdlib>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace trovanda::archie {

StdioTerminal::StdioTerminal(int input, int output, const FaultSwitches& faults,
                             CommandLog::Writer log)
    : Terminal(faults, std::move(log)), input_(input), output_(output) {}

StdioTerminal::~StdioTerminal() {
    // Set only if this object turned echo off; a terminal that came with echo off stays so.
    if (echoTurnedOff_)
        SetLocalEcho(true);
}

std::string StdioTerminal::terminalType() const {
    const char* term = std::getenv("TERM");
    return term ? term : "";
}

// 0 when the input is no terminal, such as a pipe.
int StdioTerminal::rows() const {
    winsize size{};
    return ioctl(input_, TIOCGWINSZ, &size) == 0 ? size.ws_row : 0;
}

int StdioTerminal::columns() const {
    winsize size{};
    return ioctl(input_, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

bool StdioTerminal::SendRaw(std::string_view bytes) {
    while (!bytes.empty()) {
        // write may take only part of the bytes, so the loop sends the rest; true means all went
        // out.
        const ssize_t n = ::write(output_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

Terminal::Receive StdioTerminal::ReceiveRaw(std::string& into, std::chrono::milliseconds timeout) {
    pollfd p{input_, POLLIN, 0};
    int ready;
    do
        ready = ::poll(&p, 1, static_cast<int>(timeout.count()));
    while (ready < 0 && errno == EINTR);
    if (ready == 0)
        return Receive::TimedOut;
    char buffer[4096];
    ssize_t got;
    do
        got = ::read(input_, buffer, sizeof buffer);
    while (got < 0 && errno == EINTR);
    // A read of 0 bytes is the end of input and counts as closed, like an error.
    if (got <= 0)
        return Receive::Closed;
    into.append(buffer, static_cast<size_t>(got));
    return Receive::Data;
}

void StdioTerminal::SetLocalEcho(bool on) {
    // As login does for the password: the pty must not show it.
    termios mode{};
    if (!isatty(input_) || tcgetattr(input_, &mode) != 0)
        return;
    const bool isOn = (mode.c_lflag & ECHO) != 0;
    // Returning here leaves echoTurnedOff_ as it was.
    if (isOn == on)
        return;
    if (on)
        mode.c_lflag |= ECHO;
    else
        mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    if (tcsetattr(input_, TCSANOW, &mode) == 0)
        echoTurnedOff_ = !on;
}

void StdioTerminal::CloseTransport() {
    ::close(output_);
}

} // namespace trovanda::archie
