// Every end of a search, whatever its reason, and the small steps every part of a search takes:
// showing a text the search's way, sending the next step to the transfer window, releasing the
// connection.
#pragma once

#include "build_profile.h"
#include "session_records.h"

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

// Shows a text the search's way: a line on the caller's screen, or a frame to the GUI client.
void ShowText(NodeSession DOOR_FAR* session, const char DOOR_FAR* frameCode,
              const char DOOR_FAR* text);

// Runs a step of the search now: the message goes to the transfer window, nested (SendMessage).
void SendStep(HWND window, UINT step);

// A look-up that answers after the end must not connect an ended search, and a socket of an ended
// search is closed at once.
void ReleaseConnection(NodeSession DOOR_FAR* session);

// Ends the search for reason (see SearchEnd).
void EndSearch(NodeSession DOOR_FAR* session, SearchEnd reason);

// Ends the search with a Windows Sockets error, whose name fills the format's %s.
void FailSearch(NodeSession DOOR_FAR* session, const char DOOR_FAR* format, DoorLong code);
