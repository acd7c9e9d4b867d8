// A search's connection to the Archie server (or the proxy): its target, the address look-up, the
// connect, and one receive through the telnet layer.
#pragma once

#include "build_profile.h"
#include "session_records.h"

enum {
    kReceiveSize = 246, // one recv per FD_READ; a filtered block fits frame 1200242
};

// Name and port of the first connection: the proxy, or the Archie server. The port is read from a
// copy, so that server keeps its ":port" for the menu and the node's next search.
void ChooseTarget(NodeSession DOOR_FAR* session, char DOOR_FAR* name);

// A dotted address is connected at once; a name is looked up first, and the layer posts the answer
// as MSG_LOOKUP_DONE.
void FindServerAddress(NodeSession DOOR_FAR* session, const char DOOR_FAR* name);

// MSG_LOOKUP_DONE: the answer to the look-up the node waits for (any other is dropped) connects,
// or ends the search with its error.
void HandleLookupDone(NodeSession DOOR_FAR* session, HWND window, WPARAM wParam, LPARAM lParam);

// Ends the search with the error of its connect.
void ConnectionFailed(NodeSession DOOR_FAR* session, DoorLong error);

// MSG_CONNECT: a socket with its notifications, and the connect to the target's address; nothing
// for a search that ended while its address was being found.
void Connect(NodeSession DOOR_FAR* session, HWND window);

// FD_CONNECT without an error: the host's log says "connected to" the server, a GUI client is
// told "logging in".
void ConnectionMade(NodeSession DOOR_FAR* session);

// One recv into block, then the telnet filter, which strips the commands and answers the options:
// the length of the text that remains, terminated in place; 0 when none does (a receive error or
// the server's close has then ended the search).
DoorInt ReceiveText(NodeSession DOOR_FAR* session, char DOOR_FAR* block);
