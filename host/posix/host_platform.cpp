/*
 * Builds the host's thread waits, signal setup and peek counting on the Platform calls.
 * ObservePeeks installs CountPeek, which raises the count of the thread it runs on and then passes
 * the peek to one callback shared by all threads. PeeksWithoutRemoving therefore answers for the
 * calling thread alone.
 */
#include "host_platform.h"

#include <atomic>
#include <csignal>

#include <trovanda_platform.h>

namespace trovanda::host {

void WaitForThreadMessage(int timeoutMs, int wakeDescriptor) {
    bool watching = wakeDescriptor >= 0 && PlatformWatchDescriptor(wakeDescriptor);
    PlatformWaitForMessage(timeoutMs);
    if (watching)
        PlatformUnwatchDescriptor(wakeDescriptor);
}

void PrepareHostProcess() {
    // Without this, a write to a socket or pipe whose reader has closed would end the whole
    // process instead of failing with EPIPE.
    signal(SIGPIPE, SIG_IGN);
}

namespace {

std::atomic<void (*)(HWND, UINT, UINT, UINT)> peekCallback{nullptr};
thread_local int threadPeeks = 0;

void CountPeek(HWND window, UINT first, UINT last, UINT flags) {
    if ((flags & PM_REMOVE) != 0)
        return;
    ++threadPeeks;
    if (auto callback = peekCallback.load())
        callback(window, first, last, flags);
}

} // namespace

bool ObservePeeks(void (*onPeek)(HWND window, UINT first, UINT last, UINT flags)) {
    peekCallback.store(onPeek);
    threadPeeks = 0;
    PlatformSetPeekObserver(&CountPeek);
    return true;
}

void StopObservingPeeks() {}

int PeeksWithoutRemoving() {
    return threadPeeks;
}

HINSTANCE HostInstance() {
    static int hostModule; // its address stands for the module instance
    return reinterpret_cast<HINSTANCE>(&hostModule);
}

bool SetHostWindowsDirectory(const char* dir) {
    PlatformSetWindowsDirectory(dir);
    return true;
}

} // namespace trovanda::host
