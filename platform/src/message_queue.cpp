// Per-thread message queues: posting, peeking, getting, dispatching, and the wait in poll().
//
// A thread with nothing to do blocks in poll() on its queue's eventfd (other threads write to it
// when they post), on the sockets whose notifications go to its windows, and, in
// PlatformWaitForMessage, on the descriptors it watches. Socket notifications are produced by the
// thread that owns the window, when it looks for messages; a thread that finds a message waiting
// does not poll, except once every kFairnessInterval messages so that a busy socket cannot starve
// the others.
#include "layer_state.h"

#include <trovanda_platform.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <map>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace trovanda::platform {

namespace {

// At least the notifications of one read-ahead buffer (16 KB, async_sockets.cpp) taken in the
// door's 246-byte blocks (67): a buffer received is handed to the program within one run of
// messages, without a poll between its blocks.
constexpr unsigned kFairnessInterval = 128;

struct QueueTables {
    std::mutex lock;
    std::map<DWORD, std::weak_ptr<ThreadQueue>> byThread;
};

QueueTables& Tables() {
    // Never destroyed: look-up threads may still post while the process exits.
    static QueueTables* tables = new QueueTables;
    return *tables;
}

// Owns the thread's queue; when the thread ends, its windows and wake-up descriptor go.
struct QueueHolder {
    std::shared_ptr<ThreadQueue> queue;
    ~QueueHolder() {
        if (!queue)
            return;
        std::lock_guard guard(LayerLock());
        queue->alive = false;
        queue->posted.Clear();
        ForgetThreadWindowsLocked(*queue);
        Tables().byThread.erase(queue->threadId);
        if (queue->wakeFd >= 0)
            close(queue->wakeFd);
        queue->wakeFd = -1;
    }
};
thread_local QueueHolder holder;

bool MessageInRange(UINT message, UINT first, UINT last) {
    if (first == 0 && last == 0)
        return true;
    return message >= first && message <= last; // a reversed range selects nothing
}

bool MatchesLocked(const MSG& message, HWND window, UINT first, UINT last) {
    if (window == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) {
        if (message.hwnd != nullptr)
            return false;
    } else if (window != nullptr && message.hwnd != window &&
               !IsDescendantLocked(message.hwnd, window)) {
        return false;
    }
    return MessageInRange(message.message, first, last);
}

// Takes (or copies) the first matching message, the quit request coming after all posted ones.
bool FindMessageLocked(ThreadQueue& queue, MSG* out, HWND window, UINT first, UINT last,
                       bool remove) {
    for (size_t i = 0; i < queue.posted.size(); ++i) {
        const MSG& posted = queue.posted.at(i);
        if (!MatchesLocked(posted, window, first, last))
            continue;
        if (out)
            *out = posted;
        if (remove)
            queue.posted.Remove(i);
        return true;
    }
    if (queue.quitPending) {
        MSG quit{};
        quit.message = WM_QUIT;
        quit.wParam = static_cast<WPARAM>(queue.quitCode);
        quit.time = GetTickCount();
        // The quit request passes any window filter, but not a range without WM_QUIT.
        if (MessageInRange(WM_QUIT, first, last)) {
            if (out)
                *out = quit;
            if (remove)
                queue.quitPending = false;
            return true;
        }
    }
    return false;
}

// One poll() over the queue's wake-up, its sockets and (when asked) its watched descriptors.
// Called and returns with the lock held (in `guard`); releases it while waiting. Returns true
// when a watched descriptor is readable.
// What one poll() looks at, kept for the thread's next poll with their room: a thread that polls
// again and again (a search relaying its answer) allocates nothing for it.
struct PollBuffers {
    std::vector<PollSlot> slots;
    std::vector<pollfd> fds;
};
thread_local PollBuffers pollBuffers;

bool PollOnceLocked(std::unique_lock<std::mutex>& guard, ThreadQueue& queue, int timeoutMs,
                    bool includeWatched) {
    std::vector<PollSlot>& slots = pollBuffers.slots;
    std::vector<pollfd>& fds = pollBuffers.fds;
    slots.clear();
    slots.push_back({queue.wakeFd, POLLIN, 0, 0});
    size_t watchedCount = includeWatched ? queue.watched.size() : 0;
    for (size_t i = 0; i < watchedCount; ++i)
        slots.push_back({queue.watched[i], POLLIN, 0, 0});
    size_t firstSocket = slots.size();
    AddSocketInterestsLocked(queue, slots);

    fds.resize(slots.size());
    for (size_t i = 0; i < slots.size(); ++i)
        fds[i] = {slots[i].fd, slots[i].events, 0};

    queue.waiting = timeoutMs != 0;
    guard.unlock();
    int ready = poll(fds.data(), fds.size(), timeoutMs);
    int pollError = errno;
    guard.lock();
    queue.waiting = false;
    queue.retrievalsSincePoll = 0;
    if (ready < 0) {
        (void)pollError; // EINTR: the caller looks at the queue and waits again if it must
        return false;
    }
    for (size_t i = 0; i < slots.size(); ++i)
        slots[i].revents = fds[i].revents;
    if (slots[0].revents & POLLIN) {
        uint64_t count;
        while (read(queue.wakeFd, &count, sizeof count) < 0 && errno == EINTR) {
        }
    }
    bool watchedReady = false;
    for (size_t i = 1; i < firstSocket; ++i)
        if (slots[i].revents & (POLLIN | POLLHUP | POLLERR))
            watchedReady = true;
    HandleSocketEventsLocked(slots, firstSocket);
    return watchedReady;
}

// PeekMessage's work, lock held. Looks at the sockets when the queue has nothing matching, or
// when it has been answering from the queue for a while.
bool PeekLocked(std::unique_lock<std::mutex>& guard, ThreadQueue& queue, MSG* out, HWND window,
                UINT first, UINT last, bool remove) {
    if (queue.retrievalsSincePoll < kFairnessInterval &&
        FindMessageLocked(queue, out, window, first, last, remove)) {
        if (remove)
            ++queue.retrievalsSincePoll;
        return true;
    }
    PollOnceLocked(guard, queue, 0, false);
    return FindMessageLocked(queue, out, window, first, last, remove);
}

using Clock = std::chrono::steady_clock;

int RemainingMs(int timeoutMs, Clock::time_point deadline) {
    if (timeoutMs < 0)
        return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

} // namespace

std::mutex& LayerLock() {
    return Tables().lock;
}

std::shared_ptr<ThreadQueue> CurrentQueue() {
    if (holder.queue)
        return holder.queue;
    auto queue = std::make_shared<ThreadQueue>();
    queue->threadId = GetCurrentThreadId();
    queue->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::lock_guard guard(LayerLock());
    Tables().byThread[queue->threadId] = queue;
    holder.queue = queue;
    return queue;
}

void WakeLocked(ThreadQueue& queue) {
    if ((!queue.waiting && !queue.externalWake) || queue.wakeFd < 0)
        return;
    uint64_t one = 1;
    while (write(queue.wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

static MSG MakeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG posted{};
    posted.hwnd = window;
    posted.message = message;
    posted.wParam = wParam;
    posted.lParam = lParam;
    posted.time = GetTickCount();
    return posted;
}

static void QueueMessageLocked(ThreadQueue& queue, HWND window, UINT message, WPARAM wParam,
                               LPARAM lParam) {
    queue.posted.Push(MakeMessage(window, message, wParam, lParam));
    WakeLocked(queue);
}

// The queue a message for window goes to: the calling thread's for a null window (the caller
// made it before taking the lock), else the window's owner's while it lives.
static ThreadQueue* DestinationLocked(HWND window) {
    if (window == nullptr)
        return holder.queue.get();
    Window* found = FindWindowLocked(window);
    ThreadQueue* queue = found ? found->owner.get() : nullptr;
    return queue && queue->alive ? queue : nullptr;
}

bool PostLocked(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    ThreadQueue* queue = DestinationLocked(window);
    if (!queue)
        return false;
    QueueMessageLocked(*queue, window, message, wParam, lParam);
    return true;
}

bool PostNotificationLocked(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    ThreadQueue* queue = DestinationLocked(window);
    if (!queue)
        return false;
    if (queue->posted.PushNotification(MakeMessage(window, message, wParam, lParam)))
        WakeLocked(*queue);
    return true;
}

void DropMessagesLocked(HWND window) {
    auto queue = OwnerQueueLocked(window);
    if (queue)
        queue->posted.RemoveFor(window);
}

} // namespace trovanda::platform

using namespace trovanda::platform;

extern "C" {

BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window == nullptr)
        CurrentQueue();
    std::lock_guard guard(LayerLock());
    if (!PostLocked(window, message, wParam, lParam)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    std::lock_guard guard(LayerLock());
    auto found = Tables().byThread.find(threadId);
    auto queue = found == Tables().byThread.end() ? nullptr : found->second.lock();
    if (!queue || !queue->alive) {
        SetLastError(1444); // ERROR_INVALID_THREAD_ID
        return FALSE;
    }
    QueueMessageLocked(*queue, nullptr, message, wParam, lParam);
    return TRUE;
}

void WINAPI PostQuitMessage(int exitCode) {
    auto queue = CurrentQueue();
    std::lock_guard guard(LayerLock());
    queue->quitPending = true;
    queue->quitCode = exitCode;
}

static std::atomic<PlatformPeekObserver> peekObserver{nullptr};

void PlatformSetPeekObserver(PlatformPeekObserver observer) {
    peekObserver.store(observer);
}

BOOL WINAPI PeekMessageA(LPMSG message, HWND window, UINT first, UINT last, UINT removeFlags) {
    if (PlatformPeekObserver observer = peekObserver.load())
        observer(window, first, last, removeFlags);
    auto queue = CurrentQueue();
    std::unique_lock guard(LayerLock());
    if (window != nullptr && window != reinterpret_cast<HWND>(static_cast<intptr_t>(-1)) &&
        !OwnerQueueLocked(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return PeekLocked(guard, *queue, message, window, first, last, (removeFlags & PM_REMOVE) != 0)
               ? TRUE
               : FALSE;
}

BOOL WINAPI GetMessageA(LPMSG message, HWND window, UINT first, UINT last) {
    auto queue = CurrentQueue();
    std::unique_lock guard(LayerLock());
    for (;;) {
        if (window != nullptr && window != reinterpret_cast<HWND>(static_cast<intptr_t>(-1)) &&
            !OwnerQueueLocked(window)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return -1;
        }
        MSG found{};
        bool due = queue->retrievalsSincePoll >= kFairnessInterval;
        if (!due && FindMessageLocked(*queue, &found, window, first, last, true)) {
            ++queue->retrievalsSincePoll;
        } else {
            PollOnceLocked(guard, *queue, due ? 0 : -1, false);
            if (!FindMessageLocked(*queue, &found, window, first, last, true))
                continue;
        }
        if (message)
            *message = found;
        return found.message != WM_QUIT;
    }
}

BOOL WINAPI WaitMessage(void) {
    PlatformWaitForMessage(-1);
    return TRUE;
}

LRESULT WINAPI DispatchMessageA(const MSG* message) {
    if (message == nullptr || message->hwnd == nullptr)
        return 0;
    return SendMessageA(message->hwnd, message->message, message->wParam, message->lParam);
}

// There is no keyboard: no key message ever needs translating.
BOOL WINAPI TranslateMessage(const MSG* message) {
    (void)message;
    return FALSE;
}

int PlatformWaitForMessage(int timeoutMs) {
    auto queue = CurrentQueue();
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    std::unique_lock guard(LayerLock());
    for (;;) {
        if (!queue->posted.empty() || queue->quitPending)
            return 1;
        bool watchedReady = PollOnceLocked(guard, *queue, RemainingMs(timeoutMs, deadline), true);
        if (!queue->posted.empty() || queue->quitPending)
            return 1;
        if (watchedReady || (timeoutMs >= 0 && RemainingMs(timeoutMs, deadline) == 0))
            return 0;
    }
}

int PlatformWatchDescriptor(int fd) {
    if (fd < 0)
        return 0;
    auto queue = CurrentQueue();
    std::lock_guard guard(LayerLock());
    auto& watched = queue->watched;
    if (std::find(watched.begin(), watched.end(), fd) == watched.end()) {
        if (watched.size() >= 1024)
            return 0;
        watched.push_back(fd);
    }
    return 1;
}

void PlatformUnwatchDescriptor(int fd) {
    auto queue = CurrentQueue();
    std::lock_guard guard(LayerLock());
    auto& watched = queue->watched;
    watched.erase(std::remove(watched.begin(), watched.end(), fd), watched.end());
}

} // extern "C"
