// The meeting point of the layer's two halves for sockets: plain functions over the system's own
// socket calls. This header includes no system header and no Win32 declaration, so both halves
// can include it; system_sockets.cpp is the only file that sees the system's socket headers
// without the Windows Sockets redirections.
//
// Every function returns what the system call returns and leaves the system's errno as it was
// set; none keeps any state.
#pragma once

#include <cstddef>
#include <cstdint>

namespace trovanda::platform::system_sockets {

int Create(int family, int type, int protocol); // close-on-exec
int Connect(int fd, const void* address, int addressLength);
// Never raises SIGPIPE.
long Send(int fd, const void* bytes, size_t length, int flags);
long Receive(int fd, void* buffer, size_t length, int flags);
long ReceiveNoWait(int fd, void* buffer, size_t length); // never blocks
int SetOption(int fd, int level, int option, const void* value, int valueLength);
int GetOption(int fd, int level, int option, void* value, int* valueLength);
int Accept(int fd, void* address, int* addressLength); // close-on-exec
int Shutdown(int fd, int how);
int LocalName(int fd, void* address, int* addressLength);
int PeerName(int fd, void* address, int* addressLength);
int Close(int fd);
int SetNonBlocking(int fd, bool nonBlocking);
int PendingError(int fd);  // SO_ERROR, or errno when that cannot be read
int BytesReadable(int fd); // FIONREAD, or -1
bool IsOutOfBandInline(int fd);

// Host look-up for IPv4. The answer is laid out as a host entry in `image` as if the image lay
// at `finalAddress` (its pointers point there), so it can be copied there as it is.
enum class LookupResult { kFound, kHostNotFound, kTryAgain, kNoRecovery, kNoData, kTooSmall };
LookupResult LookUpHost(const char* name, char* image, int imageCapacity, uintptr_t finalAddress,
                        int* lengthNeeded);

} // namespace trovanda::platform::system_sockets
