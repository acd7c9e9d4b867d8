// Windows Sockets start-up and clean-up (counted per process), the last error and the fault switch.
#include "winsock_state.h"

#include <trovanda_platform.h>

#include <atomic>
#include <cstring>

namespace trovanda::platform {

namespace {
std::atomic<int> faultMask{0};
int startCount = 0; // guarded by LayerLock()
constexpr WORD kVersion = MAKEWORD(1, 1);
} // namespace

int Faults() {
    return faultMask.load();
}

bool StartedLocked() {
    if (startCount > 0)
        return true;
    SetThreadError(WSANOTINITIALISED);
    return false;
}

void SetErrorFromErrno(int posixError) {
    SetThreadError(static_cast<DWORD>(PlatformWinsockErrorFromErrno(posixError)));
}

} // namespace trovanda::platform

using namespace trovanda::platform;

extern "C" {

int PASCAL WSAStartup(WORD versionRequested, LPWSADATA data) {
    if (Faults() & kFaultStartup)
        return WSASYSNOTREADY;
    if (LOBYTE(versionRequested) < 1 ||
        (LOBYTE(versionRequested) == 1 && HIBYTE(versionRequested) < 1))
        return WSAVERNOTSUPPORTED;
    if (data == nullptr)
        return WSAEFAULT;
    memset(data, 0, sizeof *data);
    data->wVersion = kVersion;
    data->wHighVersion = kVersion;
    strcpy(data->szDescription, "Trovanda Windows Sockets 1.1");
    strcpy(data->szSystemStatus, "Running");
    data->iMaxSockets = 32767;
    data->iMaxUdpDg = 65467;
    std::lock_guard guard(LayerLock());
    ++startCount;
    return 0;
}

int PASCAL WSACleanup(void) {
    std::lock_guard guard(LayerLock());
    if (!StartedLocked())
        return SOCKET_ERROR;
    if (--startCount == 0) {
        CloseAllSocketsLocked();
        CancelAllLookupsLocked();
    }
    return 0;
}

// No call of this layer ever blocks in the Windows Sockets 1.1 sense.
BOOL PASCAL WSAIsBlocking(void) {
    return FALSE;
}

int PASCAL WSACancelBlockingCall(void) {
    std::lock_guard guard(LayerLock());
    if (!StartedLocked())
        return SOCKET_ERROR;
    return 0; // there is never a blocking call to cancel, and that is no error
}

int PASCAL WSAGetLastError(void) {
    return static_cast<int>(GetLastError());
}

void PASCAL WSASetLastError(int error) {
    SetLastError(static_cast<DWORD>(error));
}

void PlatformSetFaults(int mask) {
    faultMask.store(mask);
}

} // extern "C"
