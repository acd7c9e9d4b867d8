// What a door session runs between its start and its end.
#pragma once

#include "session_records.h"

DoorInt RunMenu(NodeSession DOOR_FAR* session);  // 1 = search asked for, 0 = leave
void RunSearch(NodeSession DOOR_FAR* session);
void ShowScreenHeader(HWND hostWindow);
