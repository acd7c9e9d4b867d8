#include "fltk_keyboard.h"

#include <FL/Fl.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>

#include <trovanda_platform.h>

namespace trovanda::term {

namespace {

ShownWindows shown{};

constexpr UINT kVirtualKeyEnd = 0x23;    // VK_END
constexpr UINT kVirtualKeyHome = 0x24;   // VK_HOME
constexpr UINT kVirtualKeyDelete = 0x2E; // VK_DELETE
constexpr UINT kVirtualKeyF1 = 0x70;     // VK_F1; F2 .. F12 follow

// FLTK's key numbers (X key symbols) and the virtual keys user32 gives the same keys.
constexpr struct {
    int flKey;
    UINT virtualKey;
} kNamedKeys[] = {
    {FL_BackSpace, VK_BACK},         {FL_Tab, VK_TAB},
    {FL_Enter, VK_RETURN},           {FL_KP_Enter, VK_RETURN},
    {FL_Escape, VK_ESCAPE},          {' ', VK_SPACE},
    {FL_Left, VK_LEFT},              {FL_Up, VK_UP},
    {FL_Right, VK_RIGHT},            {FL_Down, VK_DOWN},
    {FL_Home, kVirtualKeyHome},      {FL_End, kVirtualKeyEnd},
    {FL_Delete, kVirtualKeyDelete},  {FL_Shift_L, VK_SHIFT},
    {FL_Shift_R, VK_SHIFT},          {FL_Control_L, VK_CONTROL},
    {FL_Control_R, VK_CONTROL},      {FL_Alt_L, VK_MENU},
    {FL_Alt_R, VK_MENU},
};

// The virtual key of an FLTK key; 0 for one this table does not know (punctuation, whose
// virtual keys depend on the keyboard's layout).
UINT VirtualKeyOf(int flKey) {
    if (flKey >= 'a' && flKey <= 'z')
        return static_cast<UINT>(flKey - 'a' + 'A');
    if (flKey >= '0' && flKey <= '9')
        return static_cast<UINT>(flKey);
    if (flKey > FL_F && flKey <= FL_F + 12)
        return kVirtualKeyF1 + static_cast<UINT>(flKey - FL_F - 1);
    for (const auto& row : kNamedKeys)
        if (row.flKey == flKey)
            return row.virtualKey;
    return 0;
}

LRESULT DialogCodeOf(HWND control) {
    return control ? SendMessageA(control, WM_GETDLGCODE, 0, 0) : 0;
}

// A key pressed in a window of the layer: true when the layer (or the widget of its focus,
// reached directly) took it, so that FLTK's own handling never sees it.
bool PressKey(HWND top, UINT virtualKey) {
    HWND focus = GetFocus();
    int state = Fl::event_state();
    if (shown.ownKey && shown.ownKey(focus, Fl::event_key(), state))
        return true;
    if (virtualKey == kVirtualKeyF1 + 3 && (state & FL_ALT)) {
        PlatformClose(top); // what user32's default handling of Alt+F4 ends in
        return true;
    }
    switch (virtualKey) {
    case VK_TAB:
    case VK_RETURN:
    case VK_ESCAPE:
        PlatformPressKey(virtualKey, (state & FL_SHIFT) ? 1 : 0);
        return true;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        if (DialogCodeOf(focus) & DLGC_WANTARROWS) {
            // The caret or the selection moves in the widget; never FLTK's moving the focus.
            if (Fl_Widget* widget = shown.widgetOf(focus))
                widget->handle(FL_KEYBOARD);
            return true;
        }
        PlatformPressKey(virtualKey, 0);
        return true;
    case VK_SPACE:
        // A field types it; anywhere else it is the layer's (a button clicks, the server list
        // ignores it where FLTK's choice would open its menu).
        if (DialogCodeOf(focus) & DLGC_HASSETSEL)
            return false;
        PlatformPressKey(virtualKey, 0);
        return true;
    default:
        return false;
    }
}

int Dispatch(int event, Fl_Window* window) {
    HWND top = window ? shown.windowOf(window) : nullptr;
    if (top && event == FL_KEYBOARD) {
        UINT virtualKey = VirtualKeyOf(Fl::event_key());
        if (virtualKey && PressKey(top, virtualKey))
            return 1;
    }
    int handled = Fl::handle_(event, window);
    if (top && event == FL_KEYUP) {
        if (UINT virtualKey = VirtualKeyOf(Fl::event_key()))
            PlatformReleaseKey(virtualKey);
    }
    if (top && event == FL_PUSH) {
        // A click that a control's widget took puts the focus on that control, as in user32.
        HWND clicked = Fl::pushed() ? shown.windowOf(Fl::pushed()) : nullptr;
        if (clicked && clicked != top && clicked != GetFocus() && IsWindowEnabled(clicked))
            SetFocus(clicked);
    }
    return handled;
}

} // namespace

void TakeKeysLikeUser32(const ShownWindows& windows) {
    shown = windows;
    Fl::event_dispatch(Dispatch);
}

} // namespace trovanda::term
