/*
 * Turns the services the door asks of the host into WM_COMMAND messages to the host window, with
 * the service id in wParam and a pointer, or 0, in lParam. SendMessage returns only once the host
 * has handled the message, so stack buffers can carry arguments out and answers back. A posted end
 * request has no such guarantee, so it carries its number by value.
 */
#include "host_commands.h"

#include "text_buffers.h"

static LRESULT SendHostCommand(DoorWindow hostWindow, DoorInt id, const void DOOR_FAR* argument) {
    return SendMessage(hostWindow, WM_COMMAND, (WPARAM)id, (LPARAM)argument);
}

// The answer starts empty, so a host that writes nothing counts as no; only a capital Y is yes.
static DoorInt AnswersYes(DoorWindow hostWindow, DoorInt id) {
    char answer[kHostAnswerSize];
    answer[0] = 0;
    SendHostCommand(hostWindow, id, answer);
    return answer[0] == 'Y';
}

LRESULT HostPrintText(DoorWindow hostWindow, const char DOOR_FAR* text) {
    return SendHostCommand(hostWindow, kHostPrintText, text);
}

LRESULT HostPause(DoorWindow hostWindow) {
    return SendHostCommand(hostWindow, kHostPause, 0);
}

LRESULT HostInputLine(DoorWindow hostWindow, DoorInt maxLength, char DOOR_FAR* answer,
                      DoorInt answerSize) {
    char buffer[kHostLineBufferSize];
    // One buffer goes both ways: the limit travels out as decimal text, such as "100", and the
    // answer is read from the same place.
    wsprintf(buffer, "%d", (int)maxLength);
    LRESULT result = SendHostCommand(hostWindow, kHostInputLine, buffer);
    // Ends the text inside the buffer whatever the host wrote there, so that CopyText stops in
    // time.
    buffer[kHostLineBufferSize - 1] = 0;
    CopyText(answer, buffer, answerSize);
    return result;
}

LRESULT HostClearScreen(DoorWindow hostWindow) {
    return SendHostCommand(hostWindow, kHostClearScreen, 0);
}

DoorInt HostAskYesNo(DoorWindow hostWindow) {
    return AnswersYes(hostWindow, kHostAskYesNo);
}

char HostGetHotKey(DoorWindow hostWindow, const char DOOR_FAR* allowedKeys) {
    char buffer[kHostLineBufferSize];
    // The answer comes back in the buffer handed over, so a copy keeps the caller's key list
    // intact.
    CopyText(buffer, allowedKeys, kHostLineBufferSize);
    SendHostCommand(hostWindow, kHostGetHotKey, buffer);
    return buffer[0];
}

LRESULT HostShowFile(DoorWindow hostWindow, const char DOOR_FAR* fileName) {
    return SendHostCommand(hostWindow, kHostShowFile, fileName);
}

char HostReadKey(DoorWindow hostWindow) {
    char buffer[kHostLineBufferSize];
    CopyText(buffer, "1", kHostLineBufferSize);
    SendHostCommand(hostWindow, kHostReadKey, buffer);
    return buffer[0];
}

DoorInt HostCarrierLost(DoorWindow hostWindow) {
    return AnswersYes(hostWindow, kHostCarrierLost);
}

LRESULT HostDialUp(DoorWindow hostWindow, const char DOOR_FAR* dialUp) {
    return SendHostCommand(hostWindow, kHostDialUp, dialUp);
}

DoorInt HostKeyWaiting(DoorWindow hostWindow) {
    return AnswersYes(hostWindow, kHostKeyWaiting);
}

LRESULT HostYield(DoorWindow hostWindow) {
    return SendHostCommand(hostWindow, kHostYield, 0);
}

LRESULT HostLog(DoorWindow hostWindow, const char DOOR_FAR* text) {
    return SendHostCommand(hostWindow, kHostLog, text);
}

LRESULT HostExpandMacros(DoorWindow hostWindow, char DOOR_FAR* buffer) {
    return SendHostCommand(hostWindow, kHostExpandMacros, buffer);
}

LRESULT HostSendFile(DoorWindow hostWindow, const char DOOR_FAR* fileName) {
    char argument[kHostLineBufferSize];
    // Three bytes smaller, so that "1~", the longest name and the terminator fit in argument.
    char name[kHostLineBufferSize - 3];
    CopyText(name, fileName, (DoorInt)sizeof name);
    wsprintf(argument, "%d~%s", 1, name);
    return SendHostCommand(hostWindow, kHostSendFile, argument);
}

LRESULT HostSetActivity(DoorWindow hostWindow, const char DOOR_FAR* text) {
    return SendHostCommand(hostWindow, kHostSetActivity, text);
}

LRESULT HostSendFrame(DoorWindow hostWindow, const char DOOR_FAR* frame) {
    return SendHostCommand(hostWindow, kHostSendFrame, frame);
}

void HostEndGui(DoorWindow hostWindow, DoorInt sessionTag) {
    PostMessage(hostWindow, WM_COMMAND, (WPARAM)kHostEndGui, (LPARAM)(DoorLong)sessionTag);
}

void PrintText(DoorWindow hostWindow, const char DOOR_FAR* text) {
    char piece[kPrintPieceSize + 1];
    DoorInt remaining = TextLength(text);
    // A text of 600 characters goes out as 250, 250 and 100; one of exactly 250 is followed by an
    // empty call.
    while (remaining >= kPrintPieceSize) {
        CopyBytes(piece, text, kPrintPieceSize);
        piece[kPrintPieceSize] = 0;
        HostPrintText(hostWindow, piece);
        text += kPrintPieceSize;
        remaining -= kPrintPieceSize;
    }
    // The rest already ends in the text's own terminator, so it needs no copy.
    HostPrintText(hostWindow, text);
}

void PrintLine(DoorWindow hostWindow, const char DOOR_FAR* text) {
    PrintText(hostWindow, text);
    HostPrintText(hostWindow, "\r");
}
