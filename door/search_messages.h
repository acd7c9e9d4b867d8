// Messages of the node's hidden transfer window (class ArchieTransfer). Windows Sockets posts the
// first two; the door sends the others to itself, so each step runs at once, nested in the code
// that sends it.
#pragma once

#include "door_platform.h"

enum SearchMessage {
    MSG_SOCKET_EVENT = WM_USER + 1, // posted: wParam = socket, lParam = event | error << 16
    MSG_LOOKUP_DONE = WM_USER + 2,  // posted: wParam = look-up task, error in the high word
    MSG_CONNECT = WM_USER + 3,      // create the socket and connect
    MSG_SET_DOMAIN = WM_USER + 4,   // first prompt: "set match_domain"
    MSG_SET_PATH = WM_USER + 5,     // "set match_path"
    MSG_SET_SEARCH = WM_USER + 6,   // "set search"
    MSG_SET_SORT = WM_USER + 7,     // "set sortby"
    MSG_UNSET_PAGER = WM_USER + 8,  // "unset pager"
    MSG_FIND = WM_USER + 9,         // start the capture and send "find"
    MSG_FINISH = WM_USER + 10,      // end the search
};
