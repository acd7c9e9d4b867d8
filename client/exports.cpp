/*
 * Turns the terminal's calls into the life of a session: one call builds the search window and
 * what it needs, frames then drive it, and a last call takes it down again. Result text passes
 * through the line joiner, and each completed line goes on to the result list. The wait box handle
 * in clientState marks a running search: the end message, progress texts and the Search button
 * depend on it.
 */
#include "exports.h"

#include "client_frames.h"
#include "client_state.h"
#include "ctl3d.h"
#include "result_list.h"
#include "search_window.h"
#include "wait_box.h"
#include "server_list.h"
#include "trovanda_version.h"
#include "window_classes.h"

static void RegisterSearchWindowClass() {
    WNDCLASS windowClass;
    windowClass.style = 0;
    windowClass.lpfnWndProc = WINDOWPROC;
    windowClass.cbClsExtra = 0;
    // DefDlgProc, which handles what WINDOWPROC passes on, keeps its dialog data in these extra
    // bytes.
    windowClass.cbWndExtra = DLGWINDOWEXTRA;
    windowClass.hInstance = clientState.instance;
    windowClass.hIcon = LoadIcon(clientState.instance, MAKEINTRESOURCE(kClientIcon));
    windowClass.hCursor = LoadCursor(0, IDC_ARROW);
    windowClass.hbrBackground = 0;
    windowClass.lpszMenuName = 0;
    windowClass.lpszClassName = kSearchWindowClass;
    RegisterClass(&windowClass); // fails when a former session registered it: that one serves
}

// The three fields take no more than the request carries (kFieldTextSize less its terminator),
// so the caller sees exactly the text that is searched.
static void LimitFieldTexts(HWND window) {
    SendDlgItemMessage(window, kFindEdit, EM_LIMITTEXT, kFieldTextSize - 1, 0);
    SendDlgItemMessage(window, kDomainEdit, EM_LIMITTEXT, kFieldTextSize - 1, 0);
    SendDlgItemMessage(window, kPathEdit, EM_LIMITTEXT, kFieldTextSize - 1, 0);
}

LRESULT WINAPI POWERBBS_DLLGUI(HWND hostWindow, DoorLong DOOR_FAR* firstCode,
                               DoorLong DOOR_FAR* lastCode, DoorInt) {
    *firstCode = kFirstFrameCode;
    *lastCode = kLastFrameCode;
    clientState.hostWindow = hostWindow;
    // The terminal keeps the plug-in loaded from one session to the next: each session shows
    // its window on its own first session-open frame.
    clientState.sessionOpened = 0;
    // Made before the window, whose colour requests are answered with this brush.
    clientState.backgroundBrush = CreateSolidBrush(CLIENT_BACKGROUND);
    StartCtl3d();
    RegisterSearchWindowClass();
    clientState.searchWindow =
        CreateDialog(clientState.instance, MAKEINTRESOURCE(kSearchDialog), 0, 0);
    Ctl3dSubclassSearchWindow();
    LimitFieldTexts(clientState.searchWindow);
    CheckDlgButton(clientState.searchWindow, kExactButton, BST_CHECKED);
    LoadServerList();
    clientState.waitBoxProc = (DLGPROC)MakeProcInstance((FARPROC)WAITDLGPROC, clientState.instance);
    return 0;
}

static void OpenSession(const char DOOR_FAR* text) {
    // A repeated session-open frame must not put the caller's chosen method back to substring.
    if (clientState.sessionOpened)
        return;
    HWND window = clientState.searchWindow;
    SetDlgItemText(window, kStatusLine, text);
    CheckDlgButton(window, kExactButton, BST_UNCHECKED);
    CheckDlgButton(window, kSubstringButton, BST_CHECKED);
    // CheckDlgButton sends no click notification, so OnCommand does not enable this box here.
    EnableWindow(GetDlgItem(window, kExactFirstBox), TRUE);
    clientState.sessionOpened = 1;
    ShowWindow(window, SW_SHOWNORMAL);
}

static void EndSearch(const char DOOR_FAR* text) {
    if (clientState.waitBox != 0) {
        DestroyWindow(clientState.waitBox);
        // Cleared before MessageBox, which dispatches messages while it is open, and before
        // UpdateSearchButton, which keeps Search disabled while the handle is set.
        clientState.waitBox = 0;
        if (lstrlen(text) > 1)
            MessageBox(clientState.searchWindow, text, TROVANDA_TITLE, MB_OK);
    }
    UpdateSearchButton();
}

static void JoinResultText(const char DOOR_FAR* text) {
    // A line may span frames, since the partial line stays in clientState.result: "file a" and
    // then "bc\r\n" give one line, "file abc". The CR completes it; the LF finds an empty line and
    // adds nothing.
    for (; *text; ++text) {
        if (JoinResultChar(&clientState.result, *text))
            AddResultLine();
    }
}

LRESULT WINAPI POWERBBS_FRAME(HWND, DoorLong code, LPSTR text, DoorInt) {
    switch (code) {
    case kFrameSessionOpen:
        OpenSession(text);
        break;
    case kFrameResultText:
        JoinResultText(text);
        break;
    case kFrameSearchEnd:
        EndSearch(text);
        break;
    case kFrameProgress:
        if (clientState.waitBox != 0)
            SetDlgItemText(clientState.waitBox, kWaitText, text);
        break;
    default:
        break;
    }
    return 0;
}

// The windows go first, as they use the procedure instance, library and brush released after them.
// A search window the caller has already closed left a zero handle, so its closing work is not
// repeated.
LRESULT WINAPI POWERBBS_END(HWND, DoorInt) {
    if (clientState.waitBox != 0) {
        DestroyWindow(clientState.waitBox);
        clientState.waitBox = 0;
    }
    if (clientState.searchWindow != 0)
        DestroyWindow(clientState.searchWindow); // its WM_DESTROY saves and says goodbye
    (void)FreeProcInstance((FARPROC)clientState.waitBoxProc);
    clientState.waitBoxProc = 0;
    StopCtl3d();
    if (clientState.backgroundBrush != 0)
        DeleteObject(clientState.backgroundBrush);
    clientState.backgroundBrush = 0;
    return 0;
}

BOOL WINAPI POWERBBS_INFO(LPSTR version, LPSTR product) {
    lstrcpy(version, TROVANDA_VERSION);
    lstrcpy(product, "Trovanda");
    return 0;
}
