#include "host_platform.h"

namespace trovanda::host {

// Windows has no descriptors to watch here: a caller's socket would be an event of its own.
void WaitForThreadMessage(int timeoutMs, int) {
    MsgWaitForMultipleObjectsEx(0, nullptr, timeoutMs < 0 ? INFINITE : (DWORD)timeoutMs,
                                QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

void PrepareHostProcess() {}

HINSTANCE HostInstance() {
    return GetModuleHandleA(nullptr);
}

bool SetHostWindowsDirectory(const char*) {
    return false;
}

} // namespace trovanda::host
