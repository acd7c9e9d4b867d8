// Raw mode for the local console: keys arrive one at a time, unechoed, Ctrl-C as the byte 3
// (no signal), and output goes out as written. The terminal's former mode comes back when the
// guard ends, at exit, and on the signals that end the host (SIGINT, SIGTERM, SIGHUP, SIGQUIT):
// the handler restores the mode at once, then tells the host through hangupFd so that the door
// session ends in order; a second such signal ends the process. A crash restores it too.
#pragma once

#include <string>

namespace trovanda::bbs {

class ConsoleMode {
  public:
    // Puts the terminal on fd into raw mode; not a terminal (a pipe in tests) is left alone.
    // hangupFd: written one byte when a signal asks the host to end; -1 = none.
    ConsoleMode(int fd, int hangupFd);
    ~ConsoleMode();
    ConsoleMode(const ConsoleMode&) = delete;
    ConsoleMode& operator=(const ConsoleMode&) = delete;

    bool active() const { return active_; }
    // Brings the former mode back now (also safe inside a signal handler).
    static void Restore();

  private:
    bool active_ = false;
};

} // namespace trovanda::bbs
