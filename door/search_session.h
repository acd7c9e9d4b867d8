// One Archie search of one node: RunSearch starts it, and the node's transfer window (TransferProc,
// an export: exports.h) moves it on. search_session.cpp says how it runs.
#pragma once

#include "build_profile.h"
#include "door_platform.h"
#include "session_records.h"

// The procedure of the node's transfer window (class ArchieTransfer), exported under its name:
// Windows Sockets posts the socket notifications and look-up answers to it, and each step of the
// search sends it the next one.
extern "C" LRESULT WINAPI TransferProc(DoorWindow window, DoorMessage message, DoorWParam wParam,
                                       LPARAM lParam);

// Releases and resets what a search left in the slot (look-up, socket, results file, progress),
// for a new session of a node that still holds its slot.
void ClearSearchState(NodeSession DOOR_FAR* session);

// Runs one search of the node's search form: in text mode until it ends and the answer has been
// offered for download; in GUI mode it starts it, and the transfer window runs it on.
void RunSearch(NodeSession DOOR_FAR* session);
