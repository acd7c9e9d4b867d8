// Kernel basics: sleeping, the tick count, thread identities and the per-thread last error.
#include "layer_state.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <sched.h>
#include <unistd.h>

namespace trovanda::platform {

namespace {
thread_local DWORD threadError = 0;
std::atomic<DWORD> nextThreadId{1};
thread_local DWORD threadId = 0;
} // namespace

void SetThreadError(DWORD error) {
    threadError = error;
}

} // namespace trovanda::platform

using namespace trovanda::platform;

extern "C" {

void WINAPI Sleep(DWORD milliseconds) {
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    timespec remaining{static_cast<time_t>(milliseconds / 1000),
                       static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

DWORD WINAPI GetTickCount(void) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<DWORD>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                              static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

DWORD WINAPI GetLastError(void) {
    return threadError;
}

void WINAPI SetLastError(DWORD errorCode) {
    threadError = errorCode;
}

// Small numbers handed out in the order threads first ask, so they fit every build's handles.
DWORD WINAPI GetCurrentThreadId(void) {
    if (threadId == 0)
        threadId = nextThreadId.fetch_add(1);
    return threadId;
}

DWORD WINAPI GetCurrentProcessId(void) {
    return static_cast<DWORD>(getpid());
}

} // extern "C"
