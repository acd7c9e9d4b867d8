/*
 * Formats each outgoing frame in a stack buffer, which outlives the host's synchronous handling;
 * end requests are queued.
 */
#include "frames.h"

#include "host_commands.h"

void SendFrame(DoorWindow hostWindow, const char DOOR_FAR* code, const char DOOR_FAR* text) {
    char frame[kFrameBufferSize];
    BuildFrame(frame, code, text);
    HostSendFrame(hostWindow, frame);
    YieldAfterFrame();
}

void RequestGuiEnd(DoorWindow hostWindow, DoorInt sessionTag) {
    HostEndGui(hostWindow, sessionTag);
}
