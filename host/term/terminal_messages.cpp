#include "terminal_messages.h"

#include <cstdio>
#include <string>

#include "resource_ids.h"
#include "term_platform.h"
#include "window_text.h"

namespace trovanda::term {

namespace {

bool printing = false;

// The client's controls a key can change.
constexpr int kCheckedButtons[] = {TROVAN2_SUBSTRING_BUTTON, TROVAN2_SUBCASE_BUTTON,
                                   TROVAN2_REGEX_BUTTON, TROVAN2_EXACT_BUTTON,
                                   TROVAN2_EXACT_FIRST_BOX};
constexpr struct {
    int id;
    const char* name;
} kFields[] = {{TROVAN2_FIND_EDIT, "find"},
               {TROVAN2_DOMAIN_EDIT, "domain"},
               {TROVAN2_PATH_EDIT, "path"}};

bool IsKeyRelease(const MSG& message) {
    return message.message == WM_KEYUP || message.message == WM_SYSKEYUP;
}

// Shift, Ctrl and Alt alone say nothing of their own: the key they modify is printed.
bool IsModifier(WPARAM key) {
    return key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU;
}

// "key VK focus ID checks ... search on|off find "..." domain "..." path "..."".
void PrintSearchWindowAfter(WPARAM key) {
    HWND window = FindSearchWindow();
    if (!window)
        return; // gone: the transcript reads that from the window's absence
    HWND focus = GetFocus();
    int focusId = focus == window ? 0 : focus ? GetDlgCtrlID(focus) : -1;
    // Built by appends: mingw's GCC 12 warns falsely on a chain of concatenations.
    std::string line = "key ";
    line += std::to_string(key);
    line += " focus ";
    line += std::to_string(focusId);
    line += " checks";
    for (int id : kCheckedButtons) {
        line += ' ';
        line += std::to_string(id);
        line += IsDlgButtonChecked(window, id) == BST_CHECKED ? ":1" : ":0";
    }
    line += IsWindowEnabled(GetDlgItem(window, TROVAN2_SEARCH_BUTTON)) ? " search on" : " search off";
    for (const auto& field : kFields) {
        line += ' ';
        line += field.name;
        line += " \"";
        line += host::WindowText(GetDlgItem(window, field.id));
        line += '"';
    }
    printf("%s\n", line.c_str());
    fflush(stdout);
}

} // namespace

void DispatchTerminalMessage(MSG& message) {
    HWND search = FindSearchWindow();
    if (!search || !IsDialogMessageA(search, &message)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    if (printing && IsKeyRelease(message) && !IsModifier(message.wParam))
        PrintSearchWindowAfter(message.wParam);
}

void PrintKeysAndFrames(bool print) {
    printing = print;
}

void NoteFrameToBoard(const char* frame) {
    if (!printing)
        return;
    printf("frame %s\n", frame);
    fflush(stdout);
}

} // namespace trovanda::term
