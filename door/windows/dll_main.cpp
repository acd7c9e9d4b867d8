// The C run-time's start-up code calls DllMain after constructing the library's C++ state; the
// door's own start (LibMain of its profile) runs at the process attach.
#include "exports.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        return DoorLibraryLoaded(instance);
    return 1;
}
