#include "baton.h"

namespace trovanda::host {

uint64_t Baton::TakeTicket() {
    std::lock_guard guard(lock_);
    return nextTicket_++;
}

void Baton::WaitForTurn(uint64_t ticket) {
    std::unique_lock guard(lock_);
    if (serving_ != ticket) {
        std::condition_variable turn;
        waiters_.push_back({ticket, &turn});
        turn.wait(guard, [&] { return serving_ == ticket; });
        std::erase_if(waiters_, [&](const Waiter& waiter) { return waiter.ticket == ticket; });
    }
    holder_ = std::this_thread::get_id();
}

void Baton::Release() {
    std::condition_variable* next = nullptr;
    {
        std::lock_guard guard(lock_);
        holder_ = std::thread::id();
        ++serving_;
        for (const Waiter& waiter : waiters_)
            if (waiter.ticket == serving_)
                next = waiter.turn;
        // A ticket whose thread is not waiting yet sees its turn when it comes to wait.
        if (next)
            next->notify_one(); // under the lock: the waiter cannot leave with its condition
    }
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
