// What differs between the host's platforms: the node thread's wait for something to do, the
// process set-up, the instance handle, the Windows directory. One source file per platform,
// chosen by CMake.
#pragma once

#include <windows.h>

namespace trovanda::host {

// Blocks until a message is queued for the calling thread, wakeDescriptor (-1 = none) is
// readable, or timeoutMs pass. Never spins.
void WaitForThreadMessage(int timeoutMs, int wakeDescriptor);

// What a host process sets up once: on POSIX a send on a socket whose peer is gone must fail
// with an error instead of killing the process (the door sends with plain send()).
void PrepareHostProcess();

// Starts watching the calling thread's PeekMessage calls that take nothing out (PM_REMOVE not
// set); call it on each node thread. On POSIX our layer reports every such call: onPeek gets its
// arguments, and PeeksWithoutRemoving counts it. Windows reports one only when it finds a
// message (a WH_GETMESSAGE hook): it is counted, onPeek is not called, and the result is false.
bool ObservePeeks(void (*onPeek)(HWND window, UINT first, UINT last, UINT flags));
void StopObservingPeeks();
// The calling thread's peeks without removal seen since its ObservePeeks.
int PeeksWithoutRemoving();

// The instance handle the host registers its window class with.
HINSTANCE HostInstance();

// Makes dir the directory where a plug-in finds its bare profile file names (TROVAN.INI). Only
// our POSIX layer can; on Windows it is the system's and this returns false.
bool SetHostWindowsDirectory(const char* dir);

} // namespace trovanda::host
