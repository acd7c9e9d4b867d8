#include "host_commands.h"

#include "text_buffers.h"

static LRESULT SendHostCommand(HWND hostWindow, DoorInt id, const void DOOR_FAR* argument) {
    return SendMessage(hostWindow, WM_COMMAND, (WPARAM)id, (LPARAM)argument);
}

static DoorInt AnswersYes(HWND hostWindow, DoorInt id) {
    char answer[kHostAnswerSize];
    answer[0] = 0;
    SendHostCommand(hostWindow, id, answer);
    return answer[0] == 'Y';
}

LRESULT HostPrintText(HWND hostWindow, const char DOOR_FAR* text) {
    return SendHostCommand(hostWindow, kHostPrintText, text);
}

LRESULT HostPause(HWND hostWindow) {
    return SendHostCommand(hostWindow, kHostPause, 0);
}

LRESULT HostInputLine(HWND hostWindow, DoorInt maxLength, char DOOR_FAR* answer, DoorInt answerSize) {
    char buffer[kHostLineBufferSize];
    wsprintf(buffer, "%d", (int)maxLength);
    LRESULT result = SendHostCommand(hostWindow, kHostInputLine, buffer);
    buffer[kHostLineBufferSize - 1] = 0;
    CopyText(answer, buffer, answerSize);
    return result;
}

LRESULT HostClearScreen(HWND hostWindow) {
    return SendHostCommand(hostWindow, kHostClearScreen, 0);
}

DoorInt HostAskYesNo(HWND hostWindow) {
    return AnswersYes(hostWindow, kHostAskYesNo);
}

char HostGetHotKey(HWND hostWindow, const char DOOR_FAR* allowedKeys) {
    char buffer[kHostLineBufferSize];
    CopyText(buffer, allowedKeys, kHostLineBufferSize);
    SendHostCommand(hostWindow, kHostGetHotKey, buffer);
    return buffer[0];
}

LRESULT HostShowFile(HWND hostWindow, const char DOOR_FAR* fileName) {
    return SendHostCommand(hostWindow, kHostShowFile, fileName);
}

char HostReadKey(HWND hostWindow) {
    char buffer[kHostLineBufferSize];
    CopyText(buffer, "1", kHostLineBufferSize);
    SendHostCommand(hostWindow, kHostReadKey, buffer);
    return buffer[0];
}

DoorInt HostCarrierLost(HWND hostWindow) {
    return AnswersYes(hostWindow, kHostCarrierLost);
}

LRESULT HostDialUp(HWND hostWindow, const char DOOR_FAR* dialUp) {
    return SendHostCommand(hostWindow, kHostDialUp, dialUp);
}

DoorInt HostKeyWaiting(HWND hostWindow) {
    return AnswersYes(hostWindow, kHostKeyWaiting);
}

LRESULT HostYield(HWND hostWindow) {
    return SendHostCommand(hostWindow, kHostYield, 0);
}

LRESULT HostLog(HWND hostWindow, const char DOOR_FAR* text) {
    return SendHostCommand(hostWindow, kHostLog, text);
}

LRESULT HostExpandMacros(HWND hostWindow, char DOOR_FAR* buffer) {
    return SendHostCommand(hostWindow, kHostExpandMacros, buffer);
}

LRESULT HostSendFile(HWND hostWindow, const char DOOR_FAR* fileName) {
    char argument[kHostLineBufferSize];
    char name[kHostLineBufferSize - 3];
    CopyText(name, fileName, (DoorInt)sizeof name);
    wsprintf(argument, "%d~%s", 1, name);
    return SendHostCommand(hostWindow, kHostSendFile, argument);
}

LRESULT HostSetActivity(HWND hostWindow, const char DOOR_FAR* text) {
    return SendHostCommand(hostWindow, kHostSetActivity, text);
}

LRESULT HostSendFrame(HWND hostWindow, const char DOOR_FAR* frame) {
    return SendHostCommand(hostWindow, kHostSendFrame, frame);
}

void HostEndGui(HWND hostWindow, DoorLong sessionTag) {
    PostMessage(hostWindow, WM_COMMAND, (WPARAM)kHostEndGui, (LPARAM)sessionTag);
}

void PrintText(HWND hostWindow, const char DOOR_FAR* text) {
    char piece[kPrintPieceSize + 1];
    DoorInt remaining = TextLength(text);
    while (remaining >= kPrintPieceSize) {
        CopyBytes(piece, text, kPrintPieceSize);
        piece[kPrintPieceSize] = 0;
        HostPrintText(hostWindow, piece);
        text += kPrintPieceSize;
        remaining -= kPrintPieceSize;
    }
    HostPrintText(hostWindow, text);
}

void PrintLine(HWND hostWindow, const char DOOR_FAR* text) {
    PrintText(hostWindow, text);
    HostPrintText(hostWindow, "\r");
}
