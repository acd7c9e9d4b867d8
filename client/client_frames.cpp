/*
 * Hands frames to the terminal with SendMessage, which returns only after handling, so a stack
 * buffer suffices.
 */
#include "client_frames.h"

#include "client_state.h"

void SendFrame(const char DOOR_FAR* code, const char DOOR_FAR* text) {
    char frame[kFrameBufferSize];
    BuildFrame(frame, code, text);
    SendMessage(clientState.hostWindow, WM_COMMAND, (WPARAM)kHostSendFrame, (LPARAM)frame);
}
