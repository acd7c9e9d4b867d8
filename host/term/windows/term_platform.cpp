// The terminal on Windows: the real user32 shows the client's windows; one GetMessage loop
// serves them and the board's socket notifications, which come to the terminal's host window.
#include "term_platform.h"

#include "board_session.h"
#include "terminal_messages.h"
#include "window_classes.h"

namespace trovanda::term {

namespace {

BOOL CALLBACK MatchSearchWindow(HWND window, LPARAM found) {
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    if (!IsClassName(name, kSearchWindowClass))
        return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

} // namespace

HWND FindSearchWindow() {
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), MatchSearchWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

void ReportGeometryOnShow(bool) {}

void ReportLabelInkOnShow(bool) {}

bool DisplayAvailable(std::string&) {
    return true;
}

void RunTerminalLoop(BoardSession& session, bool, int offerSeconds) {
    UINT_PTR offerTimer = SetTimer(nullptr, 0, static_cast<UINT>(offerSeconds) * 1000, nullptr);
    MSG message;
    while (!session.done() && GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER && message.hwnd == nullptr &&
            message.wParam == offerTimer) {
            KillTimer(nullptr, offerTimer);
            session.OfferTimeUp();
            continue;
        }
        DispatchTerminalMessage(message);
    }
    KillTimer(nullptr, offerTimer);
}

} // namespace trovanda::term
