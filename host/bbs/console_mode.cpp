/*
 * Switches a terminal to raw mode and guarantees ways back through one saved mode shared by the
 * guard, the exit hook and the signal handlers. The handlers are installed before the mode
 * changes, so a signal finds them in place. Restore does nothing until a mode has been saved.
 */
#include "console_mode.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace trovanda::bbs {

namespace {

// Process-wide, because signal handlers and atexit need them: one console per process.
int savedFd = -1;
termios savedMode{};
std::atomic<bool> haveSavedMode{false};
int hangupDescriptor = -1;
volatile sig_atomic_t signalsSeen = 0;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// A crash must not leave the terminal raw either; these end the process as they would have.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL};

void RestoreAtExit() {
    ConsoleMode::Restore();
}

void OnEndingSignal(int signalNumber) {
    ConsoleMode::Restore();
    signalsSeen = signalsSeen + 1;
    // The first signal only wakes the host; a second, or a first with no descriptor to write to,
    // takes the default action. The raised signal is blocked while this handler runs and strikes
    // when it returns.
    if (signalsSeen > 1 || hangupDescriptor < 0) {
        signal(signalNumber, SIG_DFL);
        raise(signalNumber);
        return;
    }
    char wake = 1;
    [[maybe_unused]] ssize_t ignored = write(hangupDescriptor, &wake, 1);
}

void OnFatalSignal(int signalNumber) {
    ConsoleMode::Restore();
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

} // namespace

void ConsoleMode::Restore() {
    // TCSAFLUSH also discards typed input not yet read.
    if (haveSavedMode.load())
        tcsetattr(savedFd, TCSAFLUSH, &savedMode);
}

ConsoleMode::ConsoleMode(int fd, int hangupFd) {
    hangupDescriptor = hangupFd;
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : kEndingSignals)
        sigaction(signalNumber, &action, nullptr);
    struct sigaction fatal {};
    fatal.sa_handler = OnFatalSignal;
    sigemptyset(&fatal.sa_mask);
    fatal.sa_flags = SA_RESETHAND;
    for (int signalNumber : kFatalSignals)
        sigaction(signalNumber, &fatal, nullptr);

    if (!isatty(fd) || tcgetattr(fd, &savedMode) != 0)
        return;
    savedFd = fd;
    // Set after savedFd and savedMode, so a handler that sees the flag finds both filled.
    haveSavedMode = true;
    static bool registered = false;
    if (!registered) {
        atexit(RestoreAtExit);
        registered = true;
    }
    termios raw = savedMode;
    raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    // Without output processing LF no longer returns to the first column; screen text must bring
    // its own CR.
    raw.c_oflag &= ~OPOST;
    raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    active_ = tcsetattr(fd, TCSAFLUSH, &raw) == 0;
}

ConsoleMode::~ConsoleMode() {
    Restore();
    // Keeps the exit hook, which stays registered, from applying this mode again after the guard
    // is gone.
    haveSavedMode = false;
    hangupDescriptor = -1;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : kEndingSignals)
        sigaction(signalNumber, &action, nullptr);
    for (int signalNumber : kFatalSignals)
        sigaction(signalNumber, &action, nullptr);
}

} // namespace trovanda::bbs
