// Windows Sockets lifetime of a door session, sending on a node's socket, and error names.
#pragma once

#include "build_profile.h"
#include "door_platform.h"

enum { kLastErrorTextSize = 128 }; // longest message: "Error %s occurred while connecting socket"

// Message of the most recent failure, shared by all nodes. A message is shown, logged or sent by
// the same handler that wrote it, before control returns to the host.
extern char lastErrorText[kLastErrorTextSize];

DoorInt StartWinsock(); // WSAStartup(1.1); 1 = started
DoorInt StopWinsock();  // WSACleanup; 1 = done
DoorInt SendBytes(DoorSocket socket, const char DOOR_FAR* bytes, DoorInt length); // one send()
DoorInt SendText(DoorSocket socket, const char DOOR_FAR* text); // SendBytes of a terminated text

// Switches SO_OOBINLINE on for a new socket, in the profile's form (door/win32, door/win16); the
// result is not checked.
void SetOutOfBandInline(DoorSocket socket);

// Short name of a Windows Sockets error code ("CONNREFUSED", "94", ...); a constant text, never
// null, empty for codes outside the two ranges.
const char* SocketErrorName(DoorLong code);
