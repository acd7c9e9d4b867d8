// A thread's posted messages, oldest first: a ring that keeps its room, so that taking the oldest
// is O(1) however long the queue has grown and a thread that takes one notification after another
// allocates nothing for them.
//
// Socket notifications are coalesced as Windows Sockets does: while one notification of a
// socket's event for a window and message waits in the queue, the same one is not queued again
// (the layer posts FD_READ once until the program reads, but a program that reads in a loop
// re-enables it many times before it takes the one already queued). Internal to the library.
#pragma once

#include <windows.h>

#include <cstddef>
#include <vector>

namespace trovanda::platform {

class PostedMessages {
  public:
    bool empty() const { return count_ == 0; }
    size_t size() const { return count_; }
    // The message at position i (0 = the oldest).
    const MSG& at(size_t i) const { return ring_[(head_ + i) % ring_.size()].message; }

    void Push(const MSG& message) { Add(message, false); }
    // Queues a socket notification unless the same one (window, message, socket, event and error)
    // is queued already; true when it was queued.
    bool PushNotification(const MSG& message);
    // Removes the message at position i; the oldest in O(1), a later one by moving those behind.
    void Remove(size_t i);
    // Removes every message for window.
    void RemoveFor(HWND window);
    void Clear();

  private:
    struct Entry {
        MSG message;
        bool notification; // a socket notification, counted in pending_
    };
    // A socket notification that waits in the queue (a message the program posted itself, even
    // the same one, is no notification and not counted).
    struct Pending {
        HWND window;
        UINT message;
        WPARAM socket;
        LPARAM reply;
    };

    void Add(const MSG& message, bool notification);
    void Forget(const Entry& entry);
    size_t FindPending(const MSG& message) const; // pending_.size() when none

    std::vector<Entry> ring_;
    size_t head_ = 0;
    size_t count_ = 0;
    std::vector<Pending> pending_; // a few entries: one per socket and event queued
};

} // namespace trovanda::platform
