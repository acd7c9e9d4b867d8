// The door's exports, under the host's fixed names, with the Windows calling convention. The
// argument widths are the build profile's: trovan32 takes the system's handles and 32-bit values,
// trovan 16-bit handles, tags and message arguments (frame codes and long parameters keep 32
// bits in both). Each profile's export table (door/win32, door/win16) names what is exported.
#pragma once

#include "build_profile.h"
#include "door_platform.h"

extern "C" {
LRESULT WINAPI POWERBBS_MAIN(DoorWindow hostWindow);
LRESULT WINAPI POWERBBS_DLLGUI(DoorWindow hostWindow, DoorLong DOOR_FAR* firstCode,
                               DoorLong DOOR_FAR* lastCode, DoorInt sessionTag);
LRESULT WINAPI POWERBBS_END(DoorWindow hostWindow, DoorInt ignored);
LRESULT WINAPI POWERBBS_FRAME(DoorWindow hostWindow, DoorLong code, LPSTR text, DoorInt sessionTag);
}

// What every library start does, in this order: remembers the module instance, frees the six
// slots and registers the window class ArchieTransfer with TransferProc as its procedure (the
// outcome of the registration is not checked). TransferProc, the one export that is no entry point
// of the host's, is declared with the search it runs (search_session.h).
void StartDoorLibrary(HINSTANCE instance);

// The platform's load of the library (a DLL's process attach, a shared object's constructor)
// runs the profile's own library start (door/win32, door/win16) through this; 1 = loaded.
DoorInt DoorLibraryLoaded(HINSTANCE instance);
