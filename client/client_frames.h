// The client's side of the GUI frames: handing a frame to the terminal.
#pragma once

#include "build_profile.h"
#include "frame_codes.h"
#include "host_command_ids.h"

// Builds "code;text" in a 256-byte buffer and sends HostSendFrame to the terminal's window.
// Unlike the door's SendFrame it does not sleep afterwards: the terminal's thread is the caller's
// own.
void SendFrame(const char DOOR_FAR* code, const char DOOR_FAR* text);
