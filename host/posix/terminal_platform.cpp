/*
 * Lets a program find and work windows through the platform layer. StartTerminalPlatform installs
 * the message box and window-change hooks, and from then on the change hook keeps the list of
 * top-level windows that FindThreadWindow searches, so it has to run before the windows of
 * interest are made. The remaining functions act on a handle given to them.
 */
#include "terminal_platform.h"

#include <trovanda_platform.h>

#include <vector>

namespace trovanda::host {

namespace {

MessageBoxRecorder recorder;
std::vector<HWND> topLevelWindows; // not children; in creation order, as the presentation saw them

int RecordAndAnswer(HWND, const char* text, const char* caption, UINT) {
    if (recorder)
        recorder(caption ? caption : "", text ? text : "");
    return IDOK;
}

void WindowChanged(void*, HWND window, int change) {
    // Top-level windows, owned pop-ups (the wait box, message boxes) included.
    if (change == kPresentCreated && (GetWindowLongA(window, GWL_STYLE) & WS_CHILD) == 0)
        topLevelWindows.push_back(window);
    // No style check here: erasing a handle that was never listed, such as a child's, changes
    // nothing.
    if (change == kPresentDestroyed)
        std::erase(topLevelWindows, window);
}

bool HasClass(HWND window, const char* className) {
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    return lstrcmpiA(name, className) == 0;
}

} // namespace

void StartTerminalPlatform(MessageBoxRecorder newRecorder) {
    recorder = std::move(newRecorder);
    PlatformSetMessageBoxHook(RecordAndAnswer);
    PlatformPresentation presentation = {};
    presentation.changed = WindowChanged;
    PlatformSetPresentation(&presentation);
}

// Gives the oldest live match, as the list is in creation order. A requiredChildId of 0 asks for
// no child; otherwise it tells apart windows that share a class.
HWND FindThreadWindow(const char* className, int requiredChildId) {
    for (HWND window : topLevelWindows) {
        if (!IsWindow(window) || !HasClass(window, className))
            continue;
        if (requiredChildId != 0 && GetDlgItem(window, requiredChildId) == nullptr)
            continue;
        return window;
    }
    return nullptr;
}

bool ControlRectInParent(HWND control, RECT& rect) {
    HWND parent = GetParent(control);
    RECT parentRect, frame = {0, 0, 0, 0};
    if (!GetWindowRect(control, &rect) || !GetWindowRect(parent, &parentRect))
        return false;
    // The client area's origin lies inside the parent's frame.
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongA(parent, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongA(parent, GWL_EXSTYLE)));
    // frame grew outwards from an empty rectangle, so its left and top are zero or negative. A
    // parent at left 100 with frame.left -4 has its client area at 104; a control at 110 gets left
    // 6.
    LONG dx = parentRect.left - frame.left, dy = parentRect.top - frame.top;
    rect = RECT{rect.left - dx, rect.top - dy, rect.right - dx, rect.bottom - dy};
    return true;
}

bool TypeAsCaller(HWND edit, const char* text) {
    return SetWindowTextA(edit, text); // as the Windows build sets it: the edit tells EN_CHANGE
}

bool ClickAsCaller(HWND button) {
    return PlatformClick(button, -1, 0);
}

bool PickAsCaller(HWND comboBox, int index) {
    return PlatformClick(comboBox, index, 0);
}

bool ResizeAsCaller(HWND window, int width, int height) {
    return PlatformResize(window, width, height);
}

bool CloseAsCaller(HWND window) {
    return PlatformClose(window);
}

} // namespace trovanda::host
