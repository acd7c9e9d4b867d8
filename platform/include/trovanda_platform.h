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

// Called by every PeekMessage, on the calling thread and before it looks at the queue, with the
// call's arguments; no layer lock is held. Lets a host see the peeks of the code it runs (a door
// that peeks without removing, to let others run). Null: none. One observer per process.
typedef void (*PlatformPeekObserver)(HWND window, UINT first, UINT last, UINT removeFlags);
TROVANDA_PLATFORM_API void PlatformSetPeekObserver(PlatformPeekObserver observer);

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

// ---- Presentation: showing the dialog model and feeding user input back ----
//
// Windows and controls are a model (headless): nothing is drawn and tests drive them with the
// usual messages. A presentation (an FLTK window, a test recorder) attaches to see them:
//
//   PlatformPresentation shown = {};
//   shown.context = &myState;
//   shown.changed = OnChanged;            // window created, text changed, ... (see below)
//   shown.messageBox = OnMessageBox;      // a MessageBox opened
//   PlatformSetPresentation(&shown);
//
// On a change the presentation reads the state with the ordinary calls (GetWindowText,
// GetWindowLong GWL_STYLE, IsWindowVisible, IsWindowEnabled, GetWindowRect, GetClientRect,
// GetParent, GetWindow GW_CHILD / GW_HWNDNEXT, GetClassName, BM_GETCHECK, LB_GETCOUNT,
// LB_GETTEXT, LB_GETCURSEL, CB_GETCOUNT, CB_GETLBTEXT, CB_GETCURSEL) and its colours with
// PlatformQueryColours; it gives input back with the Platform... input calls, which make the
// messages user32 would make for that input. Everything runs on the thread that owns the
// windows: call the input functions from there (from the toolkit's callbacks). To wait on both
// event loops, watch the toolkit's descriptors with PlatformWatchDescriptor and wake the toolkit
// on PlatformWakeDescriptor.
enum PlatformPresentChange {
    kPresentCreated = 1,      // after WM_CREATE (a dialog's controls: before its WM_INITDIALOG)
    kPresentDestroyed = 2,    // before WM_DESTROY; the window still answers
    kPresentShown = 3,        // WS_VISIBLE changed
    kPresentText = 4,         // the window's text changed
    kPresentEnabled = 5,      // WS_DISABLED changed
    kPresentCheck = 6,        // a button's check state changed
    kPresentItems = 7,        // a list or combo box's items changed
    kPresentSelection = 8,    // a list or combo box's selection changed
    kPresentGeometry = 9,     // position or size changed (GetWindowRect, GetClientRect)
    kPresentInvalidated = 10, // InvalidateRect: draw it again (and ask the colours again)
    kPresentFocus = 11,       // the window got the keyboard focus
};

// The colours a parent gave for drawing a control (or a dialog itself) in answer to WM_CTLCOLOR*.
typedef struct PlatformColours {
    COLORREF text;       // SetTextColor on the message's device context
    COLORREF background; // SetBkColor
    int backgroundMode;  // SetBkMode: OPAQUE or TRANSPARENT
    COLORREF brush;      // the colour of the brush returned (of the default one when none)
} PlatformColours;

typedef struct PlatformPresentation {
    void* context;
    void (*changed)(void* context, HWND window, int change); // PlatformPresentChange
    // Told after a window asked its colours: in PlatformQueryColours, and when UpdateWindow
    // paints what was invalidated (a recorder logs them; a toolkit may draw with them).
    void (*coloursAsked)(void* context, HWND window, const PlatformColours* colours);
    // A MessageBox opened; box names it for PlatformAnswerMessageBox. Return the answer (IDOK,
    // IDYES, ...) to close it at once, or 0 to leave it open: MessageBox then runs its nested
    // message loop (calling pump whenever a watched descriptor is readable) until answered.
    int (*messageBox)(void* context, int box, HWND owner, const char* text, const char* caption,
                      UINT type);
    void (*pump)(void* context); // may be null
} PlatformPresentation;

// Attaches a presentation (the struct is copied); null detaches. One at a time per process.
TROVANDA_PLATFORM_API void PlatformSetPresentation(const PlatformPresentation* presentation);

// Sends WM_CTLCOLOR* for window (to its parent; a dialog asks itself) as painting would, and
// reports the result. Returns 0 for a window that does not exist.
TROVANDA_PLATFORM_API int PlatformQueryColours(HWND window, PlatformColours* colours);

// Input, as user32 turns it into messages:
// A click on a button (BM_CLICK's effect: check changes, BN_CLICKED); on a list or combo box's
// item index (selection, then LBN_SELCHANGE with LBS_NOTIFY, CBN_SELCHANGE); doubleClick adds
// LBN_DBLCLK. Disabled windows ignore input. Returns 1 when the input was taken.
TROVANDA_PLATFORM_API int PlatformClick(HWND window, int index, int doubleClick);
// The user's edit of a field: its whole new text, cut at the text limit; EN_UPDATE, EN_CHANGE.
TROVANDA_PLATFORM_API int PlatformTypeText(HWND edit, const char* text);
// A key pressed with the focus where it is: WM_KEYDOWN (and WM_CHAR for printable keys) posted
// to the focus window, so that the program's loop and IsDialogMessage see it. shift holds Shift.
TROVANDA_PLATFORM_API int PlatformPressKey(UINT virtualKey, int shift);
// The key let go: WM_KEYUP posted to the focus window (after whatever its press posted). A key
// whose press the toolkit's own widget took (typing in a field) is still let go here.
TROVANDA_PLATFORM_API int PlatformReleaseKey(UINT virtualKey);
// The user resizes a top-level window to width x height (window rectangle): WM_GETMINMAXINFO is
// asked first and the size kept within its tracking sizes, then WM_SIZE.
TROVANDA_PLATFORM_API int PlatformResize(HWND window, int width, int height);
// The close box: WM_CLOSE.
TROVANDA_PLATFORM_API int PlatformClose(HWND window);
// Answers an open message box (see messageBox above).
TROVANDA_PLATFORM_API int PlatformAnswerMessageBox(int box, int answer);

// Headless message boxes are answered by this hook (box text, caption and type as given); the
// default answers with the box's first button (IDOK, IDOK, IDABORT, IDYES, IDYES, IDRETRY).
typedef int (*PlatformMessageBoxHook)(HWND owner, const char* text, const char* caption, UINT type);
TROVANDA_PLATFORM_API void PlatformSetMessageBoxHook(PlatformMessageBoxHook hook);

// A small module handle (fits 16 bits) for the module that holds address: what a plug-in's
// start-up may pass for its instance instead of an address. CreateDialog, FindResource and
// LoadIcon take either. Returns null for an address in no module.
TROVANDA_PLATFORM_API HINSTANCE PlatformModuleInstance(const void* address);

// The icon of window's class (the hIcon it was registered with, from LoadIcon) as the .ico
// file's bytes, which stay valid while the module that holds them is loaded. Returns 0 when the
// class has no icon of a module's own.
TROVANDA_PLATFORM_API int PlatformWindowIcon(HWND window, const void** data, DWORD* size);

// A descriptor that becomes readable when a message is posted to the calling thread (or a
// socket notification may be due): another event loop polls it and then runs the thread's
// messages (PeekMessage with PM_REMOVE and DispatchMessage) until PeekMessage finds none, which
// also empties the descriptor. Owned by the layer; never close or read it.
TROVANDA_PLATFORM_API int PlatformWakeDescriptor(void);

TROVANDA_EXTERN_C_END
