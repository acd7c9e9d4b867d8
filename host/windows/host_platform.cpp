#include "host_platform.h"

namespace trovanda::host {

// Windows has no descriptors to watch here: a caller's socket would be an event of its own.
void WaitForThreadMessage(int timeoutMs, int) {
    MsgWaitForMultipleObjectsEx(0, nullptr, timeoutMs < 0 ? INFINITE : (DWORD)timeoutMs,
                                QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

void PrepareHostProcess() {}

// A WH_GETMESSAGE hook would see a peek only when it finds a message, not every call.
bool ObservePeeks(void (*)(HWND, UINT, UINT, UINT)) {
    return false;
}

HINSTANCE HostInstance() {
    return GetModuleHandleA(nullptr);
}

bool SetHostWindowsDirectory(const char*) {
    return false;
}

} // namespace trovanda::host
