// The door's side of the GUI frames: sending a frame to the client through the host, and asking
// the host to end a GUI session.
#pragma once

#include "build_profile.h"
#include "door_platform.h"
#include "frame_codes.h"

// Builds "code;text" (the text cut to fit 256 bytes), hands it to the host, then lets other work
// run (YieldAfterFrame).
void SendFrame(DoorWindow hostWindow, const char DOOR_FAR* code, const char DOOR_FAR* text);
// Posts HostEndGui with the session tag of the current call, widened with its sign to the long
// parameter; the host acts on it afterwards.
void RequestGuiEnd(DoorWindow hostWindow, DoorInt sessionTag);

// Lets other work run after a frame; each profile has its own way (door/win32, door/win16).
void YieldAfterFrame();
