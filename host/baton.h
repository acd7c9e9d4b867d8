// The single runner: of all node threads, only the one holding the baton runs door code, because
// the door relies on the host never running two of its entry points at the same moment. A node
// gives the baton up whenever it waits (for its caller, for a message), so that a node blocked
// inside POWERBBS_MAIN lets the others run, and hands it on after each bounded piece of work
// when other nodes wait for it (Pass), so that a node whose socket always has data cannot keep
// it. Turns are handed out first come, first served: nodes that can run take turns round robin.
// Each waiting node waits on a condition of its own, so that a release wakes only the node whose
// turn comes, not every waiting thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace trovanda::host {

class Baton {
  public:
    // A place in the line, for a node started now that will wait for its turn on its own thread
    // (so that nodes run in the order they were started).
    uint64_t TakeTicket();
    void WaitForTurn(uint64_t ticket);
    void Acquire() { WaitForTurn(TakeTicket()); }
    // Only the holder releases.
    void Release();
    // The holder: whether another thread waits for a turn (or holds a ticket for one).
    bool OthersWaiting();
    // Whether the calling thread holds the baton now.
    bool HeldByThisThread();

  private:
    struct Waiter {
        uint64_t ticket;
        std::condition_variable* turn; // on the waiting thread's stack
    };

    std::mutex lock_;
    std::vector<Waiter> waiters_; // one per node in WaitForTurn, at most the node count
    uint64_t nextTicket_ = 0;
    uint64_t serving_ = 0;
    std::thread::id holder_;
};

// Gives the baton up for the life of the scope (the holder is about to wait) and takes a new
// turn at its end.
class BatonReleased {
  public:
    explicit BatonReleased(Baton& baton) : baton_(baton) { baton_.Release(); }
    ~BatonReleased() { baton_.Acquire(); }
    BatonReleased(const BatonReleased&) = delete;
    BatonReleased& operator=(const BatonReleased&) = delete;

  private:
    Baton& baton_;
};

} // namespace trovanda::host
