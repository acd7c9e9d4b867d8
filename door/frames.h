// The door's side of the GUI frames: sending a frame to the client through the host, and asking
// the host to end a GUI session.
#pragma once

#include "build_profile.h"
#include "door_platform.h"
#include "frame_codes.h"

// Builds "code;text" (the text cut to fit 256 bytes), hands it to the host, then lets other work
// run (YieldAfterFrame).
void SendFrame(HWND hostWindow, const char DOOR_FAR* code, const char DOOR_FAR* text);
// Posts HostEndGui with the session tag of the current call; the host acts on it afterwards.
void RequestGuiEnd(HWND hostWindow, DoorLong sessionTag);

// Gives up the rest of the time slice after a frame; each build has its own way.
void YieldAfterFrame();
