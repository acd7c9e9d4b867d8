// The client's side of the GUI frames: handing a frame to the terminal.
#pragma once

#include "build_profile.h"
#include "frame_codes.h"

// What the six codes mean from the client to the door.
#define FRAME_WINDOW_CLOSING FRAME_SESSION_OPEN // one blank: the search window is closing
#define FRAME_SERVER FRAME_RESULT_TEXT          // the Archie server name; starts a request
#define FRAME_DOMAIN FRAME_SEARCH_END           // the domain filter, only when not empty
#define FRAME_PATH FRAME_PROGRESS               // the path filter, only when not empty
// FRAME_METHOD: the method token, not for Exact; FRAME_FIND: the search text, always, last.

enum { kHostSendFrame = 10080 }; // host command: "code;text", a frame for the other side

// Builds "code;text" in a 256-byte buffer and sends HostSendFrame to the terminal's window.
// Unlike the door's SendFrame it does not sleep afterwards: the terminal's thread is the caller's
// own.
void SendFrame(const char DOOR_FAR* code, const char DOOR_FAR* text);
