// The Windows and Windows Sockets 1.1 declarations the door uses. In the Windows build these are
// mingw-w64's own headers; in the POSIX build platform/include provides headers of the same names.
#pragma once

#include <windows.h>
#include <winsock.h>

// The handle types of the build profile (DoorWindow, DoorSocket, ...), made from the above.
#include "profile_handles.h"

// <windows.h> of the Windows build names the common dialog's FindText as a macro; the door's own
// FindText (text_buffers.h) is meant.
#undef FindText
