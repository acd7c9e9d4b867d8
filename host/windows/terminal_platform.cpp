#include "terminal_platform.h"
#include "window_classes.h"

#include <algorithm>
#include <set>

namespace trovanda::host {

namespace {

MessageBoxRecorder recorder;
HHOOK hook = nullptr;
std::set<HWND> answered;

std::string TextOf(HWND window) {
    char text[1024];
    int length = GetWindowTextA(window, text, sizeof text);
    return std::string(text, length > 0 ? static_cast<size_t>(length) : 0);
}

bool HasClass(HWND window, const char* className) {
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    return lstrcmpiA(name, className) == 0;
}

// The message text: the box's first static control with a text (the icon has none).
BOOL CALLBACK FindMessageText(HWND child, LPARAM found) {
    if (!HasClass(child, kStaticClass))
        return TRUE;
    std::string text = TextOf(child);
    if (text.empty())
        return TRUE;
    *reinterpret_cast<std::string*>(found) = text;
    return FALSE;
}

// A message box is a dialog with an OK button; the plug-in's other dialogs have none.
bool IsMessageBox(HWND window) {
    return HasClass(window, kDialogClass) && GetDlgItem(window, IDOK) != nullptr;
}

LRESULT CALLBACK WatchActivations(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        HWND window = reinterpret_cast<HWND>(wParam);
        if (IsMessageBox(window) && answered.insert(window).second) {
            std::string text;
            EnumChildWindows(window, FindMessageText, reinterpret_cast<LPARAM>(&text));
            if (recorder)
                recorder(TextOf(window), text);
            // Answered once its modal loop runs, as a click on OK would be.
            PostMessageA(window, WM_COMMAND, IDOK, 0);
        }
    }
    return CallNextHookEx(hook, code, wParam, lParam);
}

struct WindowSearch {
    const char* className;
    int requiredChildId;
    HWND found;
};

BOOL CALLBACK MatchThreadWindow(HWND window, LPARAM parameter) {
    WindowSearch* search = reinterpret_cast<WindowSearch*>(parameter);
    if (!HasClass(window, search->className))
        return TRUE;
    if (search->requiredChildId != 0 && GetDlgItem(window, search->requiredChildId) == nullptr)
        return TRUE;
    search->found = window;
    return FALSE;
}

} // namespace

void StartTerminalPlatform(MessageBoxRecorder newRecorder) {
    recorder = std::move(newRecorder);
    if (hook == nullptr)
        hook = SetWindowsHookExA(WH_CBT, WatchActivations, nullptr, GetCurrentThreadId());
}

HWND FindThreadWindow(const char* className, int requiredChildId) {
    WindowSearch search = {className, requiredChildId, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), MatchThreadWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool ControlRectInParent(HWND control, RECT& rect) {
    if (!GetWindowRect(control, &rect))
        return false;
    POINT topLeft = {rect.left, rect.top}, bottomRight = {rect.right, rect.bottom};
    ScreenToClient(GetParent(control), &topLeft);
    ScreenToClient(GetParent(control), &bottomRight);
    rect = RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    return true;
}

bool TypeAsCaller(HWND edit, const char* text) {
    return SetWindowTextA(edit, text); // the edit control tells its dialog EN_CHANGE
}

bool ClickAsCaller(HWND button) {
    SendMessageA(button, BM_CLICK, 0, 0);
    return true;
}

bool PickAsCaller(HWND comboBox, int index) {
    if (SendMessageA(comboBox, CB_SETCURSEL, static_cast<WPARAM>(index), 0) == CB_ERR)
        return false;
    // What the drop-down list tells its dialog when the caller chooses an entry.
    SendMessageA(GetParent(comboBox), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(comboBox), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(comboBox));
    return true;
}

bool ResizeAsCaller(HWND window, int width, int height) {
    // The sizing loop asks for the tracking sizes first and keeps the frame within them.
    MINMAXINFO sizes = {};
    SendMessageA(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&sizes));
    width = std::max(width, static_cast<int>(sizes.ptMinTrackSize.x));
    height = std::max(height, static_cast<int>(sizes.ptMinTrackSize.y));
    return SetWindowPos(window, nullptr, 0, 0, width, height,
                        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool CloseAsCaller(HWND window) {
    SendMessageA(window, WM_CLOSE, 0, 0);
    return true;
}

} // namespace trovanda::host
