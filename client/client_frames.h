// The client's side of the GUI frames: handing a frame to the terminal.
#pragma once

#include "build_profile.h"
#include "frame_codes.h"
#include "host_command_ids.h"

// What the codes mean from the client to the door; kFrameMethodDigits (the method token, not for
// Exact) and kFrameFindDigits (the search text, always, last) keep their names.
inline constexpr const char* kFrameWindowClosingDigits = kFrameSessionOpenDigits; // one blank
inline constexpr const char* kFrameServerDigits =
    kFrameResultTextDigits; // server name; starts a request
inline constexpr const char* kFrameDomainDigits =
    kFrameSearchEndDigits; // domain filter, when not empty
inline constexpr const char* kFramePathDigits = kFrameProgressDigits; // path filter, when not empty

// Builds "code;text" in a 256-byte buffer and sends HostSendFrame to the terminal's window.
// Unlike the door's SendFrame it does not sleep afterwards: the terminal's thread is the caller's
// own.
void SendFrame(const char DOOR_FAR* code, const char DOOR_FAR* text);
