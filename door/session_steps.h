// What a door session runs between its start and its end.
#pragma once

#include "session_records.h"

DoorInt RunMenu(NodeSession DOOR_FAR* session); // 1 = search asked for, 0 = leave
void RunSearch(NodeSession DOOR_FAR* session);
// Releases and resets what a search left in the slot (look-up, socket, results file, progress),
// for a new session of a node that still holds its slot.
void ClearSearchState(NodeSession DOOR_FAR* session);
void ShowScreenHeader(DoorWindow hostWindow);

// Every way a search ends. EndSearch does what the reason asks: it releases what the search holds
// (look-up, socket, results file), marks it ended and tells the caller or the client.
enum SearchEnd {
    kEndQuit,         // MSG_FINISH: "quit" if the search still runs, then the end frame
    kEndStopped,      // a send failed, or a step or block came after the end: MSG_FINISH, no quit
    kEndCtrlC,        // the caller's Ctrl-C: as kEndStopped, then an empty line
    kEndCallerGone,   // marked ended only: the socket stays until the transfer window goes
    kEndServerClosed, // "connection closed" in text mode, the end frame in GUI mode
    kEndFailed,       // the message in lastErrorText, shown as the end and logged
    kEndSuperseded,   // a new search or session takes the slot: its results file is deleted
    kEndWindowGone,   // the transfer window or the session goes: look-up and socket released
};
void EndSearch(NodeSession DOOR_FAR* session, SearchEnd reason);
