// The C run-time's start-up code calls DllMain after constructing the library's C++ state; the
// door's own start is LibMain.
#include "exports.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    return LibMain(instance, reason, reserved);
}
