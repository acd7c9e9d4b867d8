// Services of the PowerBBS host: each is a WM_COMMAND sent to the node's host window with the
// command id as word parameter and the argument as long parameter. Answers come back in the
// buffer passed. Only HostEndGui is posted.
#pragma once

#include "build_profile.h"
#include "door_platform.h"

enum HostCommandId {
    kHostPrintText = 10001,    // text, shown as is
    kHostPause = 10002,        // 0; returns after a key press
    kHostInputLine = 10003,    // 256-byte buffer holding the maximum length ("%d")
    kHostClearScreen = 10004,  // 0
    kHostAskYesNo = 10007,     // answer buffer; 'Y' = yes
    kHostGetHotKey = 10009,    // 256-byte buffer holding the allowed keys
    kHostShowFile = 10010,     // file name
    kHostReadKey = 10011,      // 256-byte buffer holding a count ("1"); 3 = Ctrl-C
    kHostCarrierLost = 10013,  // answer buffer; 'Y' = the caller is gone
    kHostDialUp = 10014,       // the DialUp setting
    kHostKeyWaiting = 10015,   // answer buffer; 'Y' = a key is waiting
    kHostYield = 10017,        // 0; pending window messages are dispatched
    kHostLog = 10019,          // text; one line in the host's log
    kHostExpandMacros = 10020, // buffer holding a text, expanded in place
    kHostSendFile = 10026,     // "%d~%s": 1, then a file name; sent by ZModem
    kHostSetActivity = 10053,  // text
    kHostSendFrame = 10080,    // "code;text"
    kHostEndGui = 10082,       // the session tag; posted
};

enum {
    kHostLineBufferSize = 256,               // HostInputLine, HostGetHotKey, HostReadKey
    kHostAnswerSize = DOOR_HOST_ANSWER_SIZE, // the profile's answer buffer: first byte read
    kPrintPieceSize = 250, // PrintText hands longer texts over in pieces of this size
};

LRESULT HostPrintText(DoorWindow hostWindow, const char DOOR_FAR* text);
LRESULT HostPause(DoorWindow hostWindow);
// Asks for a line of at most maxLength characters; the answer is cut to answerSize - 1.
LRESULT HostInputLine(DoorWindow hostWindow, DoorInt maxLength, char DOOR_FAR* answer,
                      DoorInt answerSize);
LRESULT HostClearScreen(DoorWindow hostWindow);
DoorInt HostAskYesNo(DoorWindow hostWindow); // 1 = yes
char HostGetHotKey(DoorWindow hostWindow, const char DOOR_FAR* allowedKeys);
LRESULT HostShowFile(DoorWindow hostWindow, const char DOOR_FAR* fileName);
char HostReadKey(DoorWindow hostWindow);
DoorInt HostCarrierLost(DoorWindow hostWindow); // 1 = the caller is gone
LRESULT HostDialUp(DoorWindow hostWindow, const char DOOR_FAR* dialUp);
DoorInt HostKeyWaiting(DoorWindow hostWindow); // 1 = a key is waiting
LRESULT HostYield(DoorWindow hostWindow);
LRESULT HostLog(DoorWindow hostWindow, const char DOOR_FAR* text);
LRESULT HostExpandMacros(DoorWindow hostWindow, char DOOR_FAR* buffer);
LRESULT HostSendFile(DoorWindow hostWindow, const char DOOR_FAR* fileName);
LRESULT HostSetActivity(DoorWindow hostWindow, const char DOOR_FAR* text);
LRESULT HostSendFrame(DoorWindow hostWindow, const char DOOR_FAR* frame);
// The tag widens to the 32-bit long parameter with its sign.
void HostEndGui(DoorWindow hostWindow, DoorInt sessionTag);

// The door's only ways to show text in text mode: PrintText hands the text over in pieces of at
// most 250 characters (an empty text still makes one call); PrintLine adds a bare carriage return.
void PrintText(DoorWindow hostWindow, const char DOOR_FAR* text);
void PrintLine(DoorWindow hostWindow, const char DOOR_FAR* text);
