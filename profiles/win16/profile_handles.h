// Handles and window-procedure arguments of the 16-bit profile. Included by the door after the
// Windows and Windows Sockets headers (door_platform.h).
//
// A handle of this profile is 16 bits wide, as the 16-bit system hands it out: that is what the
// records hold and what the exports take. It widens to the system's handle when it is given to
// Windows or Windows Sockets, and is cut back to 16 bits when one comes from them, so the shared
// door code reads the same in both profiles. Our layer's window, socket and task handles are small
// numbers and fit; under Wine, user32 takes the 16-bit form of its window handles.
#pragma once

#include <stdint.h>

// A window or task handle: 0 = none.
template <typename SystemHandle> struct Handle16 {
    uint16_t value;

    Handle16() = default;
    Handle16(SystemHandle handle) : value((uint16_t)(uintptr_t)handle) {}
    operator SystemHandle() const { return (SystemHandle)(uintptr_t)value; }
};

// A socket: 16-bit -1 = none, which widens to the system's INVALID_SOCKET.
struct Socket16 {
    int16_t value;

    Socket16() = default;
    Socket16(SOCKET socket) : value((int16_t)socket) {}
    operator SOCKET() const { return (SOCKET)value; }
};

typedef Handle16<HWND> DoorWindow; // window handle in records and exports; 0 = none
typedef Socket16 DoorSocket;       // Windows Sockets socket; -1 = none
typedef Handle16<HANDLE> DoorTask; // asynchronous task handle; 0 = none
typedef uint16_t DoorMessage;      // message number of a window procedure
typedef uint16_t DoorWParam;       // word parameter of a window procedure

static_assert(sizeof(DoorWindow) == 2 && sizeof(DoorSocket) == 2 && sizeof(DoorTask) == 2,
              "16-bit handles");
