// The C run-time's start-up code calls DllMain after constructing the library's C++ state.
#include "client_state.h"
#include "exports.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        return StartClientLibrary(instance);
    return TRUE;
}
