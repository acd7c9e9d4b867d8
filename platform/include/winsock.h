// The subset of Windows Sockets 1.1 that Trovanda's portable code uses, for the POSIX build.
// Written for this project from what its code expects; the Windows build uses the system's own
// <winsock.h> instead.
//
// A SOCKET is a POSIX descriptor. Address records, byte-order helpers and inet_addr are the
// system's own. The calls whose errors or side effects differ from POSIX (socket, connect, send,
// recv, setsockopt, getsockopt, accept, shutdown, getsockname, getpeername) are redirected to this
// library, so that they set the Windows Sockets last error and re-enable asynchronous notifications
// as Windows Sockets does. Those redirections are function-like macros: code that includes this
// header sees them only where a name is followed by "(".
#pragma once

#include <windows.h>

// The system's socket declarations come first, so that the redirections below cannot rename them.
#include <sys/types.h>
#include <sys/ioctl.h> // its FIONBIO and FIONREAD give way to the Windows Sockets ones below
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <netdb.h>

typedef int SOCKET;
// u_char, u_short, u_int and u_long come from <sys/types.h>.

#define INVALID_SOCKET (-1)
#define SOCKET_ERROR (-1)

#ifndef INADDR_NONE
#define INADDR_NONE 0xffffffff
#endif

#define MAXGETHOSTSTRUCT 1024 // buffer size for WSAAsyncGetHostByName

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128

typedef struct WSAData {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
} WSADATA, *LPWSADATA;

// Events of WSAAsyncSelect.
#define FD_READ 0x01
#define FD_WRITE 0x02
#define FD_OOB 0x04
#define FD_ACCEPT 0x08
#define FD_CONNECT 0x10
#define FD_CLOSE 0x20

// The long parameter of the notification messages.
#define WSAMAKEASYNCREPLY(bufferLength, error) MAKELONG(bufferLength, error)
#define WSAMAKESELECTREPLY(event, error) MAKELONG(event, error)
#define WSAGETASYNCBUFLEN(lParam) LOWORD(lParam)
#define WSAGETASYNCERROR(lParam) HIWORD(lParam)
#define WSAGETSELECTEVENT(lParam) LOWORD(lParam)
#define WSAGETSELECTERROR(lParam) HIWORD(lParam)

// ioctlsocket commands.
#define FIONBIO_WINSOCK 0x8004667eL
#define FIONREAD_WINSOCK 0x4004667fL

// Error codes, with their Windows Sockets values.
#define WSABASEERR 10000
#define WSAEINTR 10004
#define WSAEBADF 10009
#define WSAEACCES 10013
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEMFILE 10024
#define WSAEWOULDBLOCK 10035
#define WSAEINPROGRESS 10036
#define WSAEALREADY 10037
#define WSAENOTSOCK 10038
#define WSAEDESTADDRREQ 10039
#define WSAEMSGSIZE 10040
#define WSAEPROTOTYPE 10041
#define WSAENOPROTOOPT 10042
#define WSAEPROTONOSUPPORT 10043
#define WSAESOCKTNOSUPPORT 10044
#define WSAEOPNOTSUPP 10045
#define WSAEPFNOSUPPORT 10046
#define WSAEAFNOSUPPORT 10047
#define WSAEADDRINUSE 10048
#define WSAEADDRNOTAVAIL 10049
#define WSAENETDOWN 10050
#define WSAENETUNREACH 10051
#define WSAENETRESET 10052
#define WSAECONNABORTED 10053
#define WSAECONNRESET 10054
#define WSAENOBUFS 10055
#define WSAEISCONN 10056
#define WSAENOTCONN 10057
#define WSAESHUTDOWN 10058
#define WSAETOOMANYREFS 10059
#define WSAETIMEDOUT 10060
#define WSAECONNREFUSED 10061
#define WSAELOOP 10062
#define WSAENAMETOOLONG 10063
#define WSAEHOSTDOWN 10064
#define WSAEHOSTUNREACH 10065
#define WSAENOTEMPTY 10066
#define WSAEPROCLIM 10067
#define WSAEUSERS 10068
#define WSAEDQUOT 10069
#define WSAESTALE 10070
#define WSAEREMOTE 10071
#define WSASYSNOTREADY 10091
#define WSAVERNOTSUPPORTED 10092
#define WSANOTINITIALISED 10093
#define WSAEDISCON 10101
#define WSAENOMORE 10102
#define WSAECANCELLED 10103
#define WSAEINVALIDPROCTABLE 10104
#define WSAEINVALIDPROVIDER 10105
#define WSAEPROVIDERFAILEDINIT 10106
#define WSASYSCALLFAILURE 10107
#define WSASERVICE_NOT_FOUND 10108
#define WSATYPE_NOT_FOUND 10109
#define WSA_E_NO_MORE 10110
#define WSA_E_CANCELLED 10111
#define WSAEREFUSED 10112
#define WSAHOST_NOT_FOUND 11001
#define WSATRY_AGAIN 11002
#define WSANO_RECOVERY 11003
#define WSANO_DATA 11004
#define WSANO_ADDRESS WSANO_DATA

// The resolver names of Windows Sockets replace <netdb.h>'s h_errno values.
#undef HOST_NOT_FOUND
#undef TRY_AGAIN
#undef NO_RECOVERY
#undef NO_DATA
#undef NO_ADDRESS
#define HOST_NOT_FOUND WSAHOST_NOT_FOUND
#define TRY_AGAIN WSATRY_AGAIN
#define NO_RECOVERY WSANO_RECOVERY
#define NO_DATA WSANO_DATA
#define NO_ADDRESS WSANO_ADDRESS

TROVANDA_EXTERN_C_BEGIN

// Start-up is counted per process: every successful WSAStartup needs one WSACleanup. Returns 0 or
// the error code (it does not set the last error); the version asked for must be 1.1 or above.
TROVANDA_PLATFORM_API int PASCAL WSAStartup(WORD versionRequested, LPWSADATA data);
// SOCKET_ERROR with WSANOTINITIALISED when no start-up is left to clean up.
TROVANDA_PLATFORM_API int PASCAL WSACleanup(void);
TROVANDA_PLATFORM_API BOOL PASCAL WSAIsBlocking(void); // always FALSE: no call here blocks
TROVANDA_PLATFORM_API int PASCAL WSACancelBlockingCall(void);
TROVANDA_PLATFORM_API int PASCAL WSAGetLastError(void); // the thread's GetLastError
TROVANDA_PLATFORM_API void PASCAL WSASetLastError(int error);

// Looks the name up on a thread of its own and posts message to window when done: the host entry
// is laid out inside buffer (pointers point into it), the long parameter carries the needed
// length in its low word and the error (0 = found) in its high word. Returns a nonzero small task
// handle, or 0 with the last error set when the look-up cannot start. buffer must stay valid until
// the message arrives or the request is cancelled.
TROVANDA_PLATFORM_API HANDLE PASCAL WSAAsyncGetHostByName(HWND window, u_int message,
                                                          const char* name, char* buffer,
                                                          int bufferLength);
// After a successful cancel no message is posted and the buffer is no longer written.
TROVANDA_PLATFORM_API int PASCAL WSACancelAsyncRequest(HANDLE task);
// Makes the socket non-blocking and posts message to window for the chosen events (0 = none).
TROVANDA_PLATFORM_API int PASCAL WSAAsyncSelect(SOCKET socket, HWND window, u_int message,
                                                LONG events);

TROVANDA_PLATFORM_API int PASCAL closesocket(SOCKET socket);
TROVANDA_PLATFORM_API int PASCAL ioctlsocket(SOCKET socket, LONG command, u_long* argument);

// The redirected BSD calls (see the top of this file).
TROVANDA_PLATFORM_API SOCKET PASCAL PlatformSocket(int family, int type, int protocol);
TROVANDA_PLATFORM_API int PASCAL PlatformConnect(SOCKET socket, const struct sockaddr* address,
                                                 int addressLength);
TROVANDA_PLATFORM_API int PASCAL PlatformSend(SOCKET socket, const char* bytes, int length,
                                              int flags);
TROVANDA_PLATFORM_API int PASCAL PlatformRecv(SOCKET socket, char* buffer, int length, int flags);
TROVANDA_PLATFORM_API int PASCAL PlatformSetSockOpt(SOCKET socket, int level, int option,
                                                    const char* value, int valueLength);
TROVANDA_PLATFORM_API int PASCAL PlatformGetSockOpt(SOCKET socket, int level, int option,
                                                    char* value, int* valueLength);
TROVANDA_PLATFORM_API SOCKET PASCAL PlatformAccept(SOCKET socket, struct sockaddr* address,
                                                   int* addressLength);
TROVANDA_PLATFORM_API int PASCAL PlatformShutdown(SOCKET socket, int how);
TROVANDA_PLATFORM_API int PASCAL PlatformGetSockName(SOCKET socket, struct sockaddr* address,
                                                     int* addressLength);
TROVANDA_PLATFORM_API int PASCAL PlatformGetPeerName(SOCKET socket, struct sockaddr* address,
                                                     int* addressLength);

TROVANDA_EXTERN_C_END

#define SD_RECEIVE 0
#define SD_SEND 1
#define SD_BOTH 2

#undef FIONBIO
#undef FIONREAD
#define FIONBIO FIONBIO_WINSOCK
#define FIONREAD FIONREAD_WINSOCK

#define socket(family, type, protocol) PlatformSocket(family, type, protocol)
#define connect(s, address, length) PlatformConnect(s, address, length)
#define send(s, bytes, length, flags) PlatformSend(s, (const char*)(bytes), length, flags)
#define recv(s, buffer, length, flags) PlatformRecv(s, (char*)(buffer), length, flags)
#define setsockopt(s, level, option, value, length)                                                \
    PlatformSetSockOpt(s, level, option, (const char*)(value), length)
#define getsockopt(s, level, option, value, length)                                                \
    PlatformGetSockOpt(s, level, option, (char*)(value), length)
#define accept(s, address, length) PlatformAccept(s, address, length)
#define shutdown(s, how) PlatformShutdown(s, how)
#define getsockname(s, address, length) PlatformGetSockName(s, address, length)
#define getpeername(s, address, length) PlatformGetPeerName(s, address, length)
