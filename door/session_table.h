// The table of the six node slots and the program-wide state of the loaded door.
#pragma once

#include "session_records.h"

extern HINSTANCE doorInstance; // module instance, remembered at load
extern DoorFile traceLog;      // trace log shared by all nodes, -1 = none

DoorInt ClaimSession(DoorWindow hostWindow); // slot index, claiming a free one; -1 = full
DoorInt FindSessionByHostWindow(DoorWindow hostWindow); // slot index without claiming; -1 = none
DoorInt FindSessionByTransferWindow(DoorWindow window); // slot index; -1 = none
void ResetSearchSettings(SearchSettings DOOR_FAR* settings);
// Counts a search done: searchCounter goes up by 1, and from the largest DoorInt back to 1, so that
// the results file is never numbered 0 or below.
void AdvanceSearchCounter(SearchSettings DOOR_FAR* settings);

// Prepares a claimed slot for a session of either mode: telnet window size and terminal type,
// search form reset, transfer window created.
void PrepareSession(NodeSession DOOR_FAR* session, DoorInt textMode);

// The trace log is opened by the first session that names one and closed by the last session to
// end, so that no session empties or closes it under another node. Each slot holds at most one
// reference (holdsTraceLog).
void AcquireTraceLog(NodeSession DOOR_FAR* session);
void ReleaseTraceLog(NodeSession DOOR_FAR* session);

// Ends Windows Sockets for the slot if it holds a start not yet cleaned up; 0 when the cleanup
// failed (lastErrorText then holds the message).
DoorInt ReleaseWinsock(NodeSession DOOR_FAR* session);
