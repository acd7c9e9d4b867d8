/*
 * Works out from the last restart when the warning and then the end of the call are due. WaitMs
 * gives the time to the next step and changes nothing, while Due marks the warning as given and
 * Restart clears that mark.
 */
#include "inactivity_timer.h"

#include <algorithm>

namespace trovanda::bbs {

InactivityTimer::InactivityTimer(InactivitySettings settings, Clock::time_point start)
    : settings_(settings), since_(start) {}

void InactivityTimer::Restart(Clock::time_point now) {
    since_ = now;
    warned_ = false;
}

InactivityTimer::Clock::time_point InactivityTimer::LetGoAt() const {
    return since_ + std::chrono::seconds(settings_.limitSeconds);
}

InactivityTimer::Clock::time_point InactivityTimer::WarnAt() const {
    // With a limit of 300 and a warning of 60 the warning falls at 240 s; a warning longer than
    // the limit falls at the start. std::clamp needs a limit of 0 or more, which WaitMs and Due
    // check first.
    const int warning = std::clamp(settings_.warningSeconds, 0, settings_.limitSeconds);
    return LetGoAt() - std::chrono::seconds(warning);
}

int InactivityTimer::WaitMs(Clock::time_point now) const {
    if (settings_.limitSeconds <= 0)
        return -1;
    const auto next = warned_ ? LetGoAt() : WarnAt();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

InactivityTimer::Step InactivityTimer::Due(Clock::time_point now) {
    if (settings_.limitSeconds <= 0)
        return Step::Nothing;
    if (!warned_ && now >= WarnAt()) {
        warned_ = true;
        // With no time between warning and limit the warning is given all the same.
        return Step::Warn;
    }
    if (warned_ && now >= LetGoAt())
        return Step::LetGo;
    return Step::Nothing;
}

} // namespace trovanda::bbs
