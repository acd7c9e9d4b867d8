#include "host_platform.h"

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
    signal(SIGPIPE, SIG_IGN);
}

bool ObservePeeks(void (*onPeek)(HWND window, UINT first, UINT last, UINT flags)) {
    PlatformSetPeekObserver(onPeek);
    return true;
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
