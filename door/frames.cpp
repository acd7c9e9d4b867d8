#include "frames.h"

#include "host_commands.h"

void SendFrame(HWND hostWindow, const char DOOR_FAR* code, const char DOOR_FAR* text) {
    char frame[kFrameBufferSize];
    BuildFrame(frame, code, text);
    HostSendFrame(hostWindow, frame);
    YieldAfterFrame();
}

void RequestGuiEnd(HWND hostWindow, DoorLong sessionTag) {
    HostEndGui(hostWindow, sessionTag);
}
