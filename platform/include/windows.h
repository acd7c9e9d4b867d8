// The subset of the Win32 interface (USER and KERNEL) that Trovanda's portable code uses, for the
// POSIX build. Written for this project from what its code expects; the Windows build uses the
// system's own <windows.h> instead. Everything here is implemented by the trovanda_platform shared
// library, one copy per process, so the host and every plug-in share one window table.
//
// Only the ANSI forms exist: the plain names (SendMessage, ...) are the ...A functions.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdarg.h>

#if defined(__GNUC__)
#define TROVANDA_PLATFORM_API __attribute__((visibility("default")))
#else
#define TROVANDA_PLATFORM_API
#endif

#ifdef __cplusplus
#define TROVANDA_EXTERN_C_BEGIN extern "C" {
#define TROVANDA_EXTERN_C_END }
#else
#define TROVANDA_EXTERN_C_BEGIN
#define TROVANDA_EXTERN_C_END
#endif

// Calling conventions mean nothing on POSIX.
#define WINAPI
#define WINAPIV
#define CALLBACK
#define APIENTRY
#define PASCAL
#define FAR
#define NEAR

// ---- Basic types (Win32 widths: LONG and DWORD keep 32 bits) ----
typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef unsigned int UINT;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef char CHAR;
typedef WORD ATOM;
typedef uintptr_t WPARAM; // pointer-sized, unsigned
typedef intptr_t LPARAM;  // pointer-sized, signed
typedef intptr_t LRESULT; // pointer-sized, signed
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef BOOL* LPBOOL;
typedef DWORD* LPDWORD;
typedef LONG* LPLONG;

// Opaque handles. A window handle's value is a small number 1..65535, so the 16-bit build can
// keep it in 16 bits; it is never dereferenced.
struct HWND__;
typedef struct HWND__* HWND;
struct HINSTANCE__;
typedef struct HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
typedef void* HANDLE;
struct HICON__;
typedef struct HICON__* HICON;
typedef HICON HCURSOR;
struct HBRUSH__;
typedef struct HBRUSH__* HBRUSH;
struct HMENU__;
typedef struct HMENU__* HMENU;
struct HDC__;
typedef struct HDC__* HDC;
typedef void* HGDIOBJ;
struct HRSRC__;
typedef struct HRSRC__* HRSRC;
typedef DWORD COLORREF;
typedef intptr_t INT_PTR;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef NULL
#define NULL 0
#endif

#define MAX_PATH 260

#define MAKEWORD(low, high) ((WORD)(((BYTE)(low)) | ((WORD)((BYTE)(high))) << 8))
#define MAKELONG(low, high) ((LONG)(((WORD)(low)) | ((DWORD)((WORD)(high))) << 16))
#define LOWORD(value) ((WORD)(((DWORD_PTR)(value)) & 0xffff))
#define HIWORD(value) ((WORD)((((DWORD_PTR)(value)) >> 16) & 0xffff))
#define LOBYTE(value) ((BYTE)(((DWORD_PTR)(value)) & 0xff))
#define HIBYTE(value) ((BYTE)((((DWORD_PTR)(value)) >> 8) & 0xff))
#define MAKEWPARAM(low, high) ((WPARAM)(DWORD)MAKELONG(low, high))
#define MAKELPARAM(low, high) ((LPARAM)(DWORD)MAKELONG(low, high))
#define MAKELRESULT(low, high) ((LRESULT)(DWORD)MAKELONG(low, high))

// ---- Library start-up (the plug-in's LibMain / DllMain reasons) ----
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

// ---- Windows and messages ----
typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT, *LPPOINT;

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time; // milliseconds since the process started, as GetTickCount
    POINT pt;   // always 0,0: there is no pointer
} MSG, *LPMSG, *PMSG;

typedef struct tagWNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
} WNDCLASSA, *LPWNDCLASSA;
typedef WNDCLASSA WNDCLASS;
typedef LPWNDCLASSA LPWNDCLASS;

typedef struct tagCREATESTRUCTA {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCTA, *LPCREATESTRUCTA;
typedef CREATESTRUCTA CREATESTRUCT;
typedef LPCREATESTRUCTA LPCREATESTRUCT;

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SYSCOLORCHANGE 0x0015
#define WM_SHOWWINDOW 0x0018
#define WM_GETMINMAXINFO 0x0024
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_TIMER 0x0113
#define WM_CTLCOLOR 0x0019
#define WM_USER 0x0400

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

#define CW_USEDEFAULT ((int)0x80000000)

#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_SYSMENU 0x00080000L
#define WS_OVERLAPPEDWINDOW 0x00CF0000L

#define HWND_MESSAGE ((HWND)(intptr_t)-3)

// Error codes of GetLastError that the layer sets.
#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_CALL_NOT_IMPLEMENTED 120L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_MORE_DATA 234L
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_CLASS_DOES_NOT_EXIST 1411L

TROVANDA_EXTERN_C_BEGIN

// Window classes are process-wide. A class name is matched without regard to case.
TROVANDA_PLATFORM_API ATOM WINAPI RegisterClassA(const WNDCLASSA* windowClass);
TROVANDA_PLATFORM_API BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE instance);

// A window belongs to the thread that creates it: messages posted to it wait in that thread's
// queue. Windows here are never shown; position, size, style and parent are kept but mean nothing.
TROVANDA_PLATFORM_API HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className,
                                                  LPCSTR windowName, DWORD style, int x, int y,
                                                  int width, int height, HWND parent, HMENU menu,
                                                  HINSTANCE instance, LPVOID createParameter);
// Sends WM_DESTROY to the window, then to its children, and WM_NCDESTROY the other way round; then
// the handle is invalid, messages still queued for the window are dropped and its sockets notify
// no more. Any thread may destroy a window (Windows allows only the owner). When a thread ends,
// its windows go without messages.
TROVANDA_PLATFORM_API BOOL WINAPI DestroyWindow(HWND window);
TROVANDA_PLATFORM_API BOOL WINAPI IsWindow(HWND window);
TROVANDA_PLATFORM_API LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam,
                                                    LPARAM lParam);

// Runs the window procedure at once, nested, on the calling thread, and returns its result. For a
// window of another thread the procedure also runs on the calling thread: the host runs one flow
// of control at a time, so the owner is never inside it concurrently.
TROVANDA_PLATFORM_API LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam,
                                                  LPARAM lParam);
// Queues the message on the window owner's queue (any thread may post) and wakes that thread.
// A null window posts to the calling thread's own queue.
TROVANDA_PLATFORM_API BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam,
                                               LPARAM lParam);
TROVANDA_PLATFORM_API BOOL WINAPI PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam,
                                                     LPARAM lParam);
TROVANDA_PLATFORM_API BOOL WINAPI PeekMessageA(LPMSG message, HWND window, UINT first, UINT last,
                                               UINT removeFlags);
// Waits (in poll(), never spinning) for a matching message; returns 0 for WM_QUIT, -1 for a window
// filter that names no window, else nonzero. Watched descriptors (trovanda_platform.h) do not end
// this wait; PlatformWaitForMessage does.
// Filters of both: a window (or its children), (HWND)-1 for thread messages only, 0 for all; a
// range first..last, 0..0 for all, first > last for none. The quit request of PostQuitMessage
// comes after every posted message and passes any window filter.
TROVANDA_PLATFORM_API BOOL WINAPI GetMessageA(LPMSG message, HWND window, UINT first, UINT last);
TROVANDA_PLATFORM_API LRESULT WINAPI DispatchMessageA(const MSG* message);
TROVANDA_PLATFORM_API BOOL WINAPI TranslateMessage(const MSG* message);
TROVANDA_PLATFORM_API void WINAPI PostQuitMessage(int exitCode);
// Waits until a message is queued for the calling thread (or is waiting already).
TROVANDA_PLATFORM_API BOOL WINAPI WaitMessage(void);

// ---- Kernel ----
TROVANDA_PLATFORM_API void WINAPI Sleep(DWORD milliseconds);
TROVANDA_PLATFORM_API DWORD WINAPI GetTickCount(void);
TROVANDA_PLATFORM_API DWORD WINAPI GetLastError(void);           // per thread
TROVANDA_PLATFORM_API void WINAPI SetLastError(DWORD errorCode); // per thread
TROVANDA_PLATFORM_API DWORD WINAPI GetCurrentThreadId(void);     // small nonzero number
TROVANDA_PLATFORM_API DWORD WINAPI GetCurrentProcessId(void);

// Profile strings with Windows semantics. A bare file name is looked up in the Windows directory
// (see PlatformSetWindowsDirectory); a name with a directory part is used as given.
TROVANDA_PLATFORM_API DWORD WINAPI GetPrivateProfileStringA(LPCSTR section, LPCSTR key,
                                                            LPCSTR defaultValue, LPSTR buffer,
                                                            DWORD bufferSize, LPCSTR fileName);
TROVANDA_PLATFORM_API UINT WINAPI GetPrivateProfileIntA(LPCSTR section, LPCSTR key,
                                                        int defaultValue, LPCSTR fileName);
TROVANDA_PLATFORM_API BOOL WINAPI WritePrivateProfileStringA(LPCSTR section, LPCSTR key,
                                                             LPCSTR value, LPCSTR fileName);
TROVANDA_PLATFORM_API UINT WINAPI GetWindowsDirectoryA(LPSTR buffer, UINT bufferSize);

// wsprintf: %c %d %i %u %x %X %s with flags - 0 #, width and precision; "l" and "h" prefixes as on
// Windows (l = 32 bits). Writes at most 1024 characters and the terminator; returns the count.
TROVANDA_PLATFORM_API int WINAPIV wsprintfA(LPSTR buffer, LPCSTR format, ...);
TROVANDA_PLATFORM_API int WINAPI wvsprintfA(LPSTR buffer, LPCSTR format, va_list arguments);

TROVANDA_PLATFORM_API LPSTR WINAPI lstrcpyA(LPSTR destination, LPCSTR source);
TROVANDA_PLATFORM_API LPSTR WINAPI lstrcpynA(LPSTR destination, LPCSTR source, int size);
TROVANDA_PLATFORM_API LPSTR WINAPI lstrcatA(LPSTR destination, LPCSTR source);
TROVANDA_PLATFORM_API int WINAPI lstrlenA(LPCSTR text);
TROVANDA_PLATFORM_API int WINAPI lstrcmpA(LPCSTR a, LPCSTR b);
TROVANDA_PLATFORM_API int WINAPI lstrcmpiA(LPCSTR a, LPCSTR b);

TROVANDA_EXTERN_C_END

#define RegisterClass RegisterClassA
#define UnregisterClass UnregisterClassA
#define CreateWindowEx CreateWindowExA
#define CreateWindowA(className, windowName, style, x, y, width, height, parent, menu, instance,   \
                      parameter)                                                                   \
    CreateWindowExA(0, className, windowName, style, x, y, width, height, parent, menu, instance,  \
                    parameter)
#define CreateWindow CreateWindowA
#define DefWindowProc DefWindowProcA
#define SendMessage SendMessageA
#define PostMessage PostMessageA
#define PostThreadMessage PostThreadMessageA
#define PeekMessage PeekMessageA
#define GetMessage GetMessageA
#define DispatchMessage DispatchMessageA
#define GetPrivateProfileString GetPrivateProfileStringA
#define GetPrivateProfileInt GetPrivateProfileIntA
#define WritePrivateProfileString WritePrivateProfileStringA
#define GetWindowsDirectory GetWindowsDirectoryA
#define wsprintf wsprintfA
#define wvsprintf wvsprintfA
#define lstrcpy lstrcpyA
#define lstrcpyn lstrcpynA
#define lstrcat lstrcatA
#define lstrlen lstrlenA
#define lstrcmp lstrcmpA
#define lstrcmpi lstrcmpiA

#include "windows_dialogs.h"
