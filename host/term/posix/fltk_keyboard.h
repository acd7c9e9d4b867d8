// The keyboard of the FLTK windows given to the layer as user32 would take it: Tab, Shift+Tab,
// Enter, Escape, the arrow keys outside fields and lists, and Space on buttons become the
// layer's key messages for its dialog manager; Alt+F4 closes the window (WM_CLOSE); each key let
// go is let go in the layer too. FLTK's own reactions to these keys (moving the focus, closing
// on Escape) never run. What a field or list does with a key (typing, moving the caret or the
// selection) stays with its FLTK widget. A click that gives a widget the focus gives its control
// the layer's focus.
#pragma once

#include <windows.h>

class Fl_Widget;

namespace trovanda::term {

// How the keyboard finds the layer's windows among the FLTK widgets and back.
struct ShownWindows {
    HWND (*windowOf)(Fl_Widget* widget); // the layer window a widget shows, or null
    Fl_Widget* (*widgetOf)(HWND window); // the widget that shows a layer window, or null
    // A key the terminal adds of its own before the layer sees it (the list's Ctrl+C): true
    // when taken. May be null.
    bool (*ownKey)(HWND focus, int flKey, int flState);
};

// Installs the keyboard as FLTK's event dispatch; the functions stay in use until the end.
void TakeKeysLikeUser32(const ShownWindows& shown);

} // namespace trovanda::term
