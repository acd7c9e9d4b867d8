// State shared by the parts of the layer: the one lock, thread queues, the window table and the
// hooks between the message queue and Windows Sockets. Internal to the library.
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace trovanda::platform {

// One lock guards every table of the layer. It is never held while a window procedure runs or
// while a thread waits in poll().
std::mutex& LayerLock();

// The message queue of one thread, created on the thread's first use of the layer.
struct ThreadQueue {
    DWORD threadId = 0;
    std::deque<MSG> posted;   // posted messages, oldest first
    bool quitPending = false; // PostQuitMessage was called
    int quitCode = 0;
    int wakeFd = -1;                  // eventfd: other threads write to it to end the owner's poll
    bool waiting = false;             // the owner is inside poll(); writers then wake it
    std::vector<int> watched;         // descriptors registered with PlatformWatchDescriptor
    unsigned retrievalsSincePoll = 0; // messages returned without looking at the sockets
    bool alive = true;                // false once the owning thread has ended
};

// The calling thread's queue (created when missing).
std::shared_ptr<ThreadQueue> CurrentQueue();

// The following require LayerLock() to be held.
// Queues a message for window's owner (or, for a null window, for the calling thread) and wakes
// the owner. Returns false when the window does not exist.
bool PostLocked(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The owner queue of a live window, or null.
std::shared_ptr<ThreadQueue> OwnerQueueLocked(HWND window);
// Ends queue's poll() if it is waiting on another thread, so that it looks at its sockets again.
void WakeLocked(ThreadQueue& queue);
// True when window is child (or grandchild...) of ancestor.
bool IsDescendantLocked(HWND window, HWND ancestor);
// Drops the messages queued for window (it is being destroyed).
void DropMessagesLocked(HWND window);
// Forgets the windows of a thread that has ended.
void ForgetThreadWindowsLocked(const ThreadQueue& queue);

// Windows Sockets side of a thread's wait (async_sockets.cpp). AddSocketInterestsLocked appends
// the descriptors queue's sockets need watched and remembers which they are; after poll() the
// results go back to HandleSocketEventsLocked, which posts the notifications.
struct PollSlot {
    int fd;
    short events;
    short revents;
    uint64_t socketSerial; // which socket record asked for the slot; 0 = not a socket
};
void AddSocketInterestsLocked(const ThreadQueue& queue, std::vector<PollSlot>& slots);
void HandleSocketEventsLocked(const std::vector<PollSlot>& slots, size_t first);
// A destroyed window receives no more socket notifications.
void ForgetSocketWindowLocked(HWND window);

// Last error of the calling thread, shared by GetLastError and WSAGetLastError.
void SetThreadError(DWORD error);

} // namespace trovanda::platform
