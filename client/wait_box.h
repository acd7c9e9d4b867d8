// The wait box, dialog 2 (wait_box.cpp).
#pragma once

#include "client_platform.h"

// The wait box's dialog procedure, exported under its name.
extern "C" INT_PTR WINAPI WAITDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
