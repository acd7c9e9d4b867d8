// The door's exports, under the host's fixed names, with the Windows calling convention.
#pragma once

#include "build_profile.h"
#include "door_platform.h"

extern "C" {
BOOL WINAPI LibMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
LRESULT WINAPI TransferProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI POWERBBS_MAIN(HWND hostWindow);
LRESULT WINAPI POWERBBS_DLLGUI(HWND hostWindow, DoorLong DOOR_FAR* firstCode,
                               DoorLong DOOR_FAR* lastCode, DoorLong sessionTag);
LRESULT WINAPI POWERBBS_END(HWND hostWindow, DoorInt ignored);
LRESULT WINAPI POWERBBS_FRAME(HWND hostWindow, DoorLong code, LPSTR text, DoorLong sessionTag);
BOOL WINAPI POWERBBS_INFO(LPSTR version, LPSTR product);
}
