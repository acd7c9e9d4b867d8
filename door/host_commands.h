// The door's wrappers of the host's services (the ids and what each hands over:
// host_command_ids.h). Answers come back in the buffer passed. Only HostEndGui is posted.
#pragma once

#include "build_profile.h"
#include "door_platform.h"
#include "host_command_ids.h"

// PrintText hands longer texts over in pieces of this size.
enum { kPrintPieceSize = 250 };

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
