// The client's exports, under the terminal's fixed names, with the Windows calling convention.
#pragma once

#include "build_profile.h"
#include "client_platform.h"

extern "C" {
LRESULT WINAPI POWERBBS_DLLGUI(HWND hostWindow, DoorLong DOOR_FAR* firstCode,
                               DoorLong DOOR_FAR* lastCode, DoorInt sessionTag);
LRESULT WINAPI POWERBBS_FRAME(HWND hostWindow, DoorLong code, LPSTR text, DoorInt sessionTag);
LRESULT WINAPI POWERBBS_END(HWND hostWindow, DoorInt ignored);
BOOL WINAPI POWERBBS_INFO(LPSTR version, LPSTR product);
LRESULT WINAPI WINDOWPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR WINAPI WAITDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
}

// The library start-up: stores the module instance. Returns 1.
DoorInt StartClientLibrary(HINSTANCE instance);

// The search window's parts (search_window.cpp, result_list.cpp).
void StartSearch();
void UpdateSearchButton();
void AddResultLine();
