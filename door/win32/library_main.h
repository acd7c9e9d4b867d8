// trovan32's library start and version query (exported by name, door/win32/trovan32.def).
#pragma once

#include "exports.h"

extern "C" {
// 1 for every reason; the process attach (1) starts the library.
BOOL WINAPI LibMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
// Copies the version (TROVANDA_VERSION, "1.5") and "Trovanda" into the host's buffers and returns false.
BOOL WINAPI POWERBBS_INFO(LPSTR version, LPSTR product);
}
