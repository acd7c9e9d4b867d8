// Handles and window-procedure arguments of the 32-bit profile: the system's own types. Included
// by the door after the Windows and Windows Sockets headers (door_platform.h).
#pragma once

typedef HWND DoorWindow;   // window handle in records and exports; 0 = none
typedef SOCKET DoorSocket; // Windows Sockets socket; INVALID_SOCKET = none
typedef HANDLE DoorTask;   // asynchronous task handle; 0 = none
typedef UINT DoorMessage;  // message number of a window procedure
typedef WPARAM DoorWParam; // word parameter of a window procedure
