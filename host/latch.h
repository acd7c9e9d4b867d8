// A one-way gate between nodes and tests: closed until Open(), then open for good.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace trovanda::host {

class Latch {
  public:
    void Open() {
        {
            std::lock_guard guard(lock_);
            open_ = true;
        }
        opened_.notify_all();
    }
    bool IsOpen() {
        std::lock_guard guard(lock_);
        return open_;
    }
    // True once open; false when limit passed first.
    bool WaitFor(std::chrono::milliseconds limit) {
        std::unique_lock guard(lock_);
        return opened_.wait_for(guard, limit, [&] { return open_; });
    }

  private:
    std::mutex lock_;
    std::condition_variable opened_;
    bool open_ = false;
};

} // namespace trovanda::host
