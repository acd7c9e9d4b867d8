// The Windows declarations the client uses: window classes, dialogs and controls, message boxes,
// brushes, profile strings, run-time libraries. In the Windows build these are mingw-w64's own
// headers; in the POSIX build platform/include provides headers of the same names.
#pragma once

#include <windows.h>
#include <io.h>
#include <fcntl.h>
