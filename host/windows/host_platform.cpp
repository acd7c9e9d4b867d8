/*
 * Implements the host's waiting and peek counting with user32. The hook handle and the count are
 * per thread, so observing, reading the count and stopping belong on the same thread.
 */
#include "host_platform.h"

namespace trovanda::host {

// Windows has no descriptors to watch here: a caller's socket would be an event of its own.
void WaitForThreadMessage(int timeoutMs, int) {
    // MWMO_INPUTAVAILABLE also wakes for messages already seen by a peek but left in the queue.
    MsgWaitForMultipleObjectsEx(0, nullptr, timeoutMs < 0 ? INFINITE : (DWORD)timeoutMs,
                                QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

void PrepareHostProcess() {}

namespace {

thread_local HHOOK peekHook = nullptr;
thread_local int threadPeeks = 0;

LRESULT CALLBACK CountPeek(int code, WPARAM removal, LPARAM message) {
    if (code == HC_ACTION && removal == PM_NOREMOVE)
        ++threadPeeks;
    return CallNextHookEx(peekHook, code, removal, message);
}

} // namespace

// The observer is ignored and false returned; the hook counts instead. A second call resets the
// count but keeps the one hook.
bool ObservePeeks(void (*)(HWND, UINT, UINT, UINT)) {
    threadPeeks = 0;
    if (peekHook == nullptr)
        peekHook = SetWindowsHookExA(WH_GETMESSAGE, &CountPeek, nullptr, GetCurrentThreadId());
    return false;
}

// The count survives, so it can still be read afterwards.
void StopObservingPeeks() {
    if (peekHook != nullptr)
        UnhookWindowsHookEx(peekHook);
    peekHook = nullptr;
}

int PeeksWithoutRemoving() {
    return threadPeeks;
}

HINSTANCE HostInstance() {
    return GetModuleHandleA(nullptr);
}

bool SetHostWindowsDirectory(const char*) {
    return false;
}

} // namespace trovanda::host
