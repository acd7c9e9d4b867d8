#include "message_box_answers.h"

#include <windows.h>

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

// The message text: the box's first static control with a text (the icon has none).
BOOL CALLBACK FindMessageText(HWND child, LPARAM found) {
    char className[32];
    GetClassNameA(child, className, sizeof className);
    if (lstrcmpiA(className, "Static") != 0)
        return TRUE;
    std::string text = TextOf(child);
    if (text.empty())
        return TRUE;
    *reinterpret_cast<std::string*>(found) = text;
    return FALSE;
}

// A message box is a dialog with an OK button; the plug-in's other dialogs have none.
bool IsMessageBox(HWND window) {
    char className[32];
    GetClassNameA(window, className, sizeof className);
    return lstrcmpA(className, "#32770") == 0 && GetDlgItem(window, IDOK) != nullptr;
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

} // namespace

void AnswerMessageBoxes(MessageBoxRecorder newRecorder) {
    recorder = std::move(newRecorder);
    if (hook == nullptr)
        hook = SetWindowsHookExA(WH_CBT, WatchActivations, nullptr, GetCurrentThreadId());
}

} // namespace trovanda::host
