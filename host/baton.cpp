/*
 * Works as a ticket lock: callers draw rising numbers, and each sleeps until serving_ reaches its
 * own.
 */
#include "baton.h"

namespace trovanda::host {

uint64_t Baton::TakeTicket() {
    std::lock_guard guard(lock_);
    return nextTicket_++;
}

void Baton::WaitForTurn(uint64_t ticket) {
    std::unique_lock guard(lock_);
    turn_.wait(guard, [&] { return serving_ == ticket; });
    holder_ = std::this_thread::get_id();
}

void Baton::Release() {
    {
        std::lock_guard guard(lock_);
        holder_ = std::thread::id();
        ++serving_;
    }
    // Each waiter tests for its own ticket, so all must wake; waking just one could pick the wrong
    // thread and leave the next holder asleep.
    turn_.notify_all();
}

bool Baton::OthersWaiting() {
    std::lock_guard guard(lock_);
    return nextTicket_ - serving_ > 1; // the holder's own ticket is serving_
}

bool Baton::HeldByThisThread() {
    std::lock_guard guard(lock_);
    return holder_ == std::this_thread::get_id();
}

} // namespace trovanda::host
