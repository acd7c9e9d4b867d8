#include "baton.h"

namespace trovanda::host {

uint64_t Baton::TakeTicket() {
    std::lock_guard guard(lock_);
    return nextTicket_++;
}

void Baton::WaitForTurn(uint64_t ticket) {
    std::unique_lock guard(lock_);
    turn_.wait(guard, [&] { return serving_ == ticket; });
}

void Baton::Release() {
    {
        std::lock_guard guard(lock_);
        ++serving_;
    }
    turn_.notify_all();
}

} // namespace trovanda::host
