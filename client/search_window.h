// The search window (search_window.cpp).
#pragma once

#include "client_platform.h"

// The procedure of the search window's class TrovanPA, exported under its name.
extern "C" LRESULT WINAPI WINDOWPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Sends the search request of the window's fields to the door and opens the wait box.
void StartSearch();
// Search is enabled while there is a find text and no search runs.
void UpdateSearchButton();
