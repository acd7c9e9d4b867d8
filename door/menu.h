// The text-mode menu (menu.cpp): the node's search form on one screen, and the help menu.
#pragma once

#include "build_profile.h"
#include "session_records.h"

// Runs the menu until the caller starts a search (1) or leaves (0).
DoorInt RunMenu(NodeSession DOOR_FAR* session);
// The screen header that opens the menu, the help menu and the search screen.
void ShowScreenHeader(DoorWindow hostWindow);
