// What the POSIX build of the layer offers beyond the Win32 subset: calls for the host program and
// the tests. Portable code (door/, protocol/, client/) never includes this header.
#pragma once

#include <windows.h>

TROVANDA_EXTERN_C_BEGIN

// Sets the "Windows directory": where bare profile file names are looked up and what
// GetWindowsDirectory reports. Default: the current directory at the time of the call that needs
// it. The text is copied; null or empty restores the default.
TROVANDA_PLATFORM_API void PlatformSetWindowsDirectory(const char* dir);

// Wakes the calling thread's message wait (GetMessage, WaitMessage, PlatformWaitForMessage) when
// fd is readable; the descriptor itself is never read. Returns 1, or 0 when fd is negative or the
// thread watches too many. Watching the same descriptor twice counts once.
TROVANDA_PLATFORM_API int PlatformWatchDescriptor(int fd);
TROVANDA_PLATFORM_API void PlatformUnwatchDescriptor(int fd);

// Blocks the calling thread in poll() until a message is queued for it (socket notifications and
// look-up answers become messages while it waits), a watched descriptor is readable, or timeoutMs
// milliseconds pass (-1 = no limit). Returns 1 when a message is waiting, else 0. Never spins.
TROVANDA_PLATFORM_API int PlatformWaitForMessage(int timeoutMs);

// The Windows Sockets error code (WSAE...) for a system errno value; 0 for 0, WSAEINVAL for an
// errno that has no counterpart.
TROVANDA_PLATFORM_API int PlatformWinsockErrorFromErrno(int posixError);

// Test-only fault switch: the chosen calls fail as Windows would have them fail.
enum PlatformFault {
    kFaultNone = 0,
    kFaultStartup = 1,      // WSAStartup returns WSASYSNOTREADY
    kFaultLookupStart = 2,  // WSAAsyncGetHostByName returns 0, last error WSAENOBUFS
    kFaultSocket = 4,       // socket() returns INVALID_SOCKET, last error WSAEMFILE
    kFaultLookupAnswer = 8, // look-ups start but answer WSAHOST_NOT_FOUND without asking anyone
    kFaultLookupSlow = 16,  // look-ups answer only after half a second (a slow name server)
};
TROVANDA_PLATFORM_API void PlatformSetFaults(int mask);

TROVANDA_EXTERN_C_END
