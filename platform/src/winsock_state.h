// What the Windows Sockets files of the layer share. Internal to the library; LayerLock() guards
// everything here except the fault mask.
#pragma once

#include "layer_state.h"

#include <winsock.h>

namespace trovanda::platform {

int Faults(); // the PlatformSetFaults mask

// True when WSAStartup has succeeded more often than WSACleanup; otherwise sets the last error
// to WSANOTINITIALISED and returns false.
bool StartedLocked();

// Sets the calling thread's last error from errno through the errno table.
void SetErrorFromErrno(int posixError);

// The last WSACleanup: every socket is closed and every look-up cancelled.
void CloseAllSocketsLocked();
void CancelAllLookupsLocked();

} // namespace trovanda::platform
