// The client's exports, under the terminal's fixed names, with the Windows calling convention.
// The two window procedures it also exports are declared with their windows (search_window.h,
// wait_box.h).
#pragma once

#include "build_profile.h"
#include "client_platform.h"

extern "C" {
LRESULT WINAPI POWERBBS_DLLGUI(HWND hostWindow, DoorLong DOOR_FAR* firstCode,
                               DoorLong DOOR_FAR* lastCode, DoorInt sessionTag);
LRESULT WINAPI POWERBBS_FRAME(HWND hostWindow, DoorLong code, LPSTR text, DoorInt sessionTag);
LRESULT WINAPI POWERBBS_END(HWND hostWindow, DoorInt ignored);
BOOL WINAPI POWERBBS_INFO(LPSTR version, LPSTR product);
}
