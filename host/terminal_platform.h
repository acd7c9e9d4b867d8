// What the scripted terminal does differently on each platform, one source file per platform
// (chosen by CMake): on Windows the caller's input is the messages user32 makes for it and the
// windows are found among the thread's; on POSIX the layer's input calls and presentation
// interface serve.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace trovanda::host {

using MessageBoxRecorder = std::function<void(const std::string& caption, const std::string& text)>;

// Sets the platform part up for the calling thread: from now on every message box is passed to
// recorder (caption and text) and answered with its first button, as a caller clicks OK.
void StartTerminalPlatform(MessageBoxRecorder recorder);

// One of the calling thread's top-level windows of that class (without regard to case) that
// has a control requiredChildId (0: any), or null. Other programs' windows on the same desktop
// (parallel tests under one Wine session) are not seen.
HWND FindThreadWindow(const char* className, int requiredChildId);

// The control's rectangle in its parent's client coordinates.
bool ControlRectInParent(HWND control, RECT& rect);

// The caller's input: a field's whole new text, a click on a button, the choice of a drop-down
// list's entry, sizing a window to width x height (within its tracking sizes), its close box.
// The text is set whole (WM_SETTEXT), past the field's limit too, so that a script shows what
// the client does with a text longer than its request takes; typing held to the limit (and,
// under user32, to the width of a field without ES_AUTOHSCROLL) is shown by real keys
// (tests/term/term_gui_keys.sh).
bool TypeAsCaller(HWND edit, const char* text);
bool ClickAsCaller(HWND button);
bool PickAsCaller(HWND comboBox, int index);
bool ResizeAsCaller(HWND window, int width, int height);
bool CloseAsCaller(HWND window);

} // namespace trovanda::host
