// The Button class: push buttons, check boxes, radio buttons and group boxes.
//
// Automatic radio buttons uncheck the others of their group when clicked; a radio button's
// WS_TABSTOP follows its check mark, so that Tab stops on the chosen one of a group.
#include "layer_state.h"

#include <trovanda_platform.h>

namespace trovanda::platform {

namespace {

// Runs push buttons, check boxes, radio buttons and group boxes through one window procedure, with
// style and check state kept in the shared window record under LayerLock. BM_CLICK and the space
// key both lead to Click, which changes the state by sending BM_SETCHECK to the button itself and
// only then notifies the parent. A parent handling BN_CLICKED therefore reads the new state. The
// WM_GETDLGCODE answers tell the dialog manager what kind of button it is dealing with.
DWORD ButtonType(HWND button) {
    return static_cast<DWORD>(GetWindowLongA(button, GWL_STYLE)) & BS_TYPEMASK;
}

bool IsRadio(DWORD type) {
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

bool HasCheck(DWORD type) {
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE ||
           type == BS_AUTO3STATE || IsRadio(type);
}

// Unchecks every other automatic radio button of the button's group.
void UncheckGroup(HWND button) {
    HWND dialog = GetParent(button);
    if (!dialog)
        return;
    HWND other = GetNextDlgGroupItem(dialog, button, FALSE);
    // The walk normally ends on coming back to the button. GetNextDlgGroupItem passes over
    // disabled controls, though, and BM_CLICK works on a disabled button too, so the step limit is
    // what ends the walk when the button is not met again.
    for (int guard = 0; other && other != button && guard < 1000; ++guard) {
        if (ButtonType(other) == BS_AUTORADIOBUTTON)
            SendMessageA(other, BM_SETCHECK, BST_UNCHECKED, 0);
        other = GetNextDlgGroupItem(dialog, other, FALSE);
    }
}

void Click(HWND button) {
    DWORD type = ButtonType(button);
    if (type == BS_AUTOCHECKBOX) {
        LRESULT check = SendMessageA(button, BM_GETCHECK, 0, 0);
        SendMessageA(button, BM_SETCHECK, check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
    } else if (type == BS_AUTO3STATE) {
        LRESULT check = SendMessageA(button, BM_GETCHECK, 0, 0);
        // Steps 0 to 1 and 1 to 2, then back to 0, since (2 + 1) % 3 is 0.
        SendMessageA(button, BM_SETCHECK, (check + 1) % 3, 0);
    } else if (type == BS_AUTORADIOBUTTON) {
        SendMessageA(button, BM_SETCHECK, BST_CHECKED, 0);
        UncheckGroup(button);
    }
    // For the types without automatic behaviour this notice is all a click does; their check mark
    // is left to the parent.
    NotifyParent(button, BN_CLICKED);
}

} // namespace

LRESULT CALLBACK ButtonProcedure(HWND button, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case BM_GETCHECK: {
        std::lock_guard guard(LayerLock());
        Window* found = FindWindowLocked(button);
        return found && HasCheck(found->style & BS_TYPEMASK) ? found->check : 0;
    }
    case BM_SETCHECK: {
        bool changed = false;
        {
            std::lock_guard guard(LayerLock());
            Window* found = FindWindowLocked(button);
            if (!found)
                return 0;
            DWORD type = found->style & BS_TYPEMASK;
            if (!HasCheck(type))
                return 0;
            int check = static_cast<int>(wParam) & 3;
            // Only the three-state types hold an indeterminate mark; on the others a wParam of 2
            // is stored as 1.
            if (check == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE)
                check = BST_CHECKED;
            changed = check != found->check;
            found->check = check;
            if (IsRadio(type))
                found->style = check ? found->style | WS_TABSTOP : found->style & ~WS_TABSTOP;
        }
        // Runs after the lock's scope has closed, and not at all when the same value is set again.
        if (changed)
            NotifyPresentation(button, kPresentCheck);
        return 0;
    }
    case BM_CLICK: // also on a disabled button, as user32 does
        SetFocus(button);
        Click(button);
        return 0;
    case WM_GETDLGCODE: {
        DWORD type = ButtonType(button);
        if (type == BS_DEFPUSHBUTTON)
            return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        if (type == BS_PUSHBUTTON)
            return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        if (IsRadio(type))
            return DLGC_BUTTON | DLGC_RADIOBUTTON;
        if (type == BS_GROUPBOX)
            return DLGC_STATIC;
        return DLGC_BUTTON;
    }
    case WM_KEYDOWN:
        if (wParam == VK_SPACE)
            Click(button);
        return 0;
    default:
        return DefWindowProcA(button, message, wParam, lParam);
    }
}

} // namespace trovanda::platform
