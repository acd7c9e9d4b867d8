// The inactivity limit of a node: a caller who gives the host commands no key for limitSeconds
// is let go, with a warning warningSeconds before. Only keys a command takes count (a key the
// menu ignores does not), so a caller who sends a byte now and then cannot hold a node and a
// door slot for ever.
#pragma once

#include <chrono>

namespace trovanda::bbs {

struct InactivitySettings {
    int limitSeconds = 0; // 0 = no limit (the console); trovanda-bbs sets 300 for callers
    int warningSeconds = 60;
};

class InactivityTimer {
  public:
    using Clock = std::chrono::steady_clock;

    explicit InactivityTimer(InactivitySettings settings, Clock::time_point start = Clock::now());

    // A key was taken: the limit starts again (and a warning given is over).
    void Restart(Clock::time_point now = Clock::now());

    // How long to wait for a key before Due() says something; -1 = no limit.
    int WaitMs(Clock::time_point now = Clock::now()) const;

    enum class Step { Nothing, Warn, LetGo };
    // What is due now; Warn comes once before LetGo.
    Step Due(Clock::time_point now = Clock::now());

    bool warned() const { return warned_; }

  private:
    Clock::time_point WarnAt() const;
    Clock::time_point LetGoAt() const;

    InactivitySettings settings_;
    Clock::time_point since_;
    bool warned_ = false;
};

} // namespace trovanda::bbs
