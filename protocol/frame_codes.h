// GUI frames between the door and the client: "ccccccc;text", a seven-digit code, ";" and a text,
// built in a 256-byte buffer. The same six codes serve both directions with different meanings.
#pragma once

#include "build_profile.h"

enum : DoorLong {
    kFirstFrameCode = 1200241,
    kLastFrameCode = 1200246,
};

enum { kFrameBufferSize = 256 };

// Server -> client                               Client -> server
#define FRAME_SESSION_OPEN "1200241" // status line, session open | window closing (one blank)
#define FRAME_RESULT_TEXT "1200242"  // piece of the Archie answer | Archie server name
#define FRAME_SEARCH_END "1200243"   // one blank, or error text   | domain filter
#define FRAME_PROGRESS "1200244"     // progress text              | path filter
#define FRAME_METHOD "1200245"       //                            | method token
#define FRAME_FIND "1200246"         //                            | search text, starts the search

enum : DoorLong {
    kFrameSessionOpen = 1200241,
    kFrameResultText = 1200242,
    kFrameSearchEnd = 1200243,
    kFrameProgress = 1200244,
    kFrameMethod = 1200245,
    kFrameFind = 1200246,
};

// Builds "code;text" into buffer (kFrameBufferSize bytes), cutting the text so that it fits.
// Returns the length of the frame string.
DoorInt BuildFrame(char DOOR_FAR* buffer, const char DOOR_FAR* code, const char DOOR_FAR* text);
