// What a door session runs between its start and its end.
#pragma once

#include "session_records.h"

DoorInt RunMenu(NodeSession DOOR_FAR* session); // 1 = search asked for, 0 = leave
void RunSearch(NodeSession DOOR_FAR* session);
// Releases and resets what a search left in the slot (look-up, socket, results file, progress),
// for a new session of a node that still holds its slot.
void ClearSearchState(NodeSession DOOR_FAR* session);
void ShowScreenHeader(DoorWindow hostWindow);
