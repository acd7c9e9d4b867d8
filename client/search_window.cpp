#include "client_frames.h"
#include "client_state.h"
#include "ctl3d.h"
#include "search_window.h"
#include "method_tokens.h"
#include "server_list.h"

static HWND Control(DoorInt id) {
    return GetDlgItem(clientState.searchWindow, id);
}

static DoorInt IsChecked(DoorInt id) {
    return IsDlgButtonChecked(clientState.searchWindow, id) == BST_CHECKED;
}

// Search is offered only when there is a text to find and no search is running: a second
// Search during a running one would open a second wait box that nothing closes.
void UpdateSearchButton() {
    DoorInt hasText = GetWindowTextLength(Control(kFindEdit)) > 0;
    EnableWindow(Control(kSearchButton), hasText && clientState.waitBox == 0);
}

// The token of the chosen method (method_tokens.h), or 0 for Exact, which has none.
// The exact-first forms are the plain ones moved by one step, in the same order.
static_assert(kMethodExactSub - kMethodSub == kMethodExactSubcase - kMethodSubcase &&
                  kMethodExactSub - kMethodSub == kMethodExactRegex - kMethodRegex,
              "each exact-first method lies as far from its plain form");

static const char* SelectedMethodToken() {
    if (IsChecked(kExactButton))
        return 0;
    DoorInt method = kMethodSub;
    if (IsChecked(kSubcaseButton))
        method = kMethodSubcase;
    else if (IsChecked(kRegexButton))
        method = kMethodRegex;
    if (IsChecked(kExactFirstBox))
        method += kMethodExactSub - kMethodSub; // the exact-first forms follow the plain ones
    return kMethodTokens[method];
}

// The selected server's name into buffer (kFrameBufferSize bytes); 0 when none is selected.
static DoorInt SelectedServer(char DOOR_FAR* buffer) {
    HWND list = Control(kServerList);
    LRESULT selected = SendMessage(list, CB_GETCURSEL, 0, 0);
    if (selected == CB_ERR)
        return 0;
    LRESULT length = SendMessage(list, CB_GETLBTEXTLEN, (WPARAM)selected, 0);
    if (length == CB_ERR || length >= kFrameBufferSize)
        return 0;
    return SendMessage(list, CB_GETLBTEXT, (WPARAM)selected, (LPARAM)buffer) != CB_ERR;
}

void StartSearch() {
    HWND window = clientState.searchWindow;
    char server[kFrameBufferSize];
    char field[kFieldTextSize];
    // Without a server there is nothing to ask: say so and leave the form as it is.
    if (!SelectedServer(server)) {
        SetDlgItemText(window, kStatusLine, "Please choose an Archie server first");
        return;
    }
    EnableWindow(Control(kSearchButton), FALSE);
    clientState.waitBox = CreateDialog(clientState.instance, MAKEINTRESOURCE(kWaitDialog), window,
                                       clientState.waitBoxProc);
    clientState.result.lineLength = 0;
    SendFrame(kRequestServerDigits, server);
    SendDlgItemMessage(window, kResultList, LB_RESETCONTENT, 0, 0);
    GetDlgItemText(window, kDomainEdit, field, kFieldTextSize);
    if (field[0])
        SendFrame(kRequestDomainDigits, field);
    GetDlgItemText(window, kPathEdit, field, kFieldTextSize);
    if (field[0])
        SendFrame(kRequestPathDigits, field);
    const char* token = SelectedMethodToken();
    if (token != 0)
        SendFrame(kRequestMethodDigits, token);
    GetDlgItemText(window, kFindEdit, field, kFieldTextSize);
    SendFrame(kRequestFindTextDigits, field);
}

static void OnCommand(DoorInt id, DoorInt notification) {
    switch (id) {
    case kSearchButton:
        StartSearch();
        break;
    case kFindEdit:
        if (notification == EN_CHANGE)
            UpdateSearchButton();
        break;
    case kSubstringButton:
    case kSubcaseButton:
    case kRegexButton:
    case kExactButton:
        EnableWindow(Control(kExactFirstBox), !IsChecked(kExactButton));
        break;
    default:
        break;
    }
}

static void OnSize(HWND window, DoorInt width, DoorInt height) {
    MoveWindow(GetDlgItem(window, kResultList), 9, 165, width - 19, height - 189, FALSE);
    MoveWindow(GetDlgItem(window, kStatusLine), 11, height - 17, width - 22, 16, FALSE);
    InvalidateRect(window, 0, TRUE);
}

LRESULT WINAPI WINDOWPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (IsControlColourMessage(message))
        return (LRESULT)PaintControlColours((HDC)wParam);
    switch (message) {
    case WM_SIZE:
        OnSize(window, LOWORD(lParam), HIWORD(lParam));
        break;
    case WM_GETMINMAXINFO: {
        MINMAXINFO DOOR_FAR* sizes = (MINMAXINFO DOOR_FAR*)lParam;
        sizes->ptMinTrackSize.x = kMinTrackWidth;
        sizes->ptMinTrackSize.y = kMinTrackHeight;
        return 0;
    }
    case WM_SYSCOLORCHANGE:
        Ctl3dColorsChanged();
        break;
    case WM_CLOSE:
        if (clientState.waitBox != 0) {
            DestroyWindow(clientState.waitBox);
            clientState.waitBox = 0;
        }
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        SaveServerList();
        SendFrame(kRequestWindowClosingDigits, " ");
        clientState.searchWindow = 0;
        clientState.waitBox = 0; // an owned wait box goes with its owner
        break;
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return 1;
    default:
        break;
    }
    return DefDlgProc(window, message, wParam, lParam);
}
