// The dialog manager: dialogs made from the templates of trovanda_resources.h, the default
// dialog procedure, keyboard navigation (IsDialogMessage), focus and the dialog item calls.
#include "layer_state.h"

#include <trovanda_platform.h>
#include <trovanda_resources.h>

#include <cstring>
#include <strings.h>

namespace trovanda::platform {

// Builds dialogs from templates and then runs them by messages. CreateDialogParamA converts dialog
// units to pixels, creates the window and its controls, and lets WM_INITDIALOG decide the first
// focus. From then on IsDialogMessageA turns keys into WM_NEXTDLGCTL, WM_COMMAND or radio button
// clicks, and DefDlgProcA offers each message to the dialog procedure before applying its
// defaults. The default button id and the remembered focus live in the window record under
// LayerLock, while the current focus and shift state belong to the calling thread.
const PlatformDialogTemplate* FindDialogTemplate(HINSTANCE instance, LPCSTR name);

namespace {

// Each thread has its own focus. The handle may outlive its window, so GetFocus tests it before
// handing it out.
thread_local HWND focusWindow = nullptr;
thread_local bool shiftDown = false;

// MulDiv as Win32 rounds it: to the nearest, halves away from zero.
int MulDiv(int value, int numerator, int denominator) {
    // The product is formed in 64 bits so that it cannot overflow. Negative products are negated,
    // rounded and negated back, because integer division truncates towards zero: MulDiv(-3, 6, 4)
    // is -((18 + 2) / 4) = -5, for an exact -4.5.
    long long product = static_cast<long long>(value) * numerator;
    long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : -((-product + half) / denominator));
}

struct DialogUnits {
    int x, y;
};

// The caller holds LayerLock, as MapDialogRect does. units is written only when the result is
// true.
bool IsDialogLocked(HWND window, DialogUnits& units) {
    Window* found = FindWindowLocked(window);
    if (!found || !found->isDialog)
        return false;
    units = {found->baseUnitX, found->baseUnitY};
    return true;
}

// Returns a copy, so callers can send messages while walking it even if a handler creates or
// destroys controls. An unknown dialog gives an empty list.
std::vector<HWND> Children(HWND dialog) {
    std::lock_guard guard(LayerLock());
    Window* found = FindWindowLocked(dialog);
    return found ? found->children : std::vector<HWND>();
}

// Where control stands among a dialog's children; -1 when it is not one of them.
intptr_t PlaceOf(const std::vector<HWND>& children, HWND control) {
    intptr_t at = -1;
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i] == control)
            at = static_cast<intptr_t>(i);
    return at;
}

DWORD StyleOf(HWND window) {
    return static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE));
}

// Looks at the control's own style bits only, not at those of its parents.
bool Usable(HWND control) {
    DWORD style = StyleOf(control);
    return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

DLGPROC DialogProcOf(HWND dialog) {
    std::lock_guard guard(LayerLock());
    Window* found = FindWindowLocked(dialog);
    // The procedure's pointer lies in the extra bytes just below DWLP_USER, so a window with fewer
    // bytes than that has no room for one. memcpy reads it without relying on the alignment of the
    // byte buffer.
    if (!found || found->extra.size() < DWLP_USER)
        return nullptr;
    DLGPROC procedure;
    memcpy(&procedure, found->extra.data() + DWLP_DLGPROC, sizeof procedure);
    return procedure;
}

// The default button's id is kept in the dialog's record (selection is not used by dialogs).
int DefaultIdOf(HWND dialog) {
    std::lock_guard guard(LayerLock());
    Window* found = FindWindowLocked(dialog);
    return found ? found->selection : -1;
}

void SetDefaultId(HWND dialog, int id) {
    std::lock_guard guard(LayerLock());
    if (Window* found = FindWindowLocked(dialog))
        found->selection = id;
}

// Climbs from the control to the nearest dialog above it and records the control there, for
// DefDlgProcA to restore on WM_SETFOCUS. A dialog that gets the focus itself is not recorded as
// its own focus control.
void RememberFocus(HWND control) {
    std::lock_guard guard(LayerLock());
    for (HWND up = control; up;) {
        Window* found = FindWindowLocked(up);
        if (!found)
            return;
        if (found->isDialog && up != control) {
            found->focus = control;
            return;
        }
        up = found->parent;
    }
}

// Moves the focus to a control as the dialog manager does: an edit field's text is selected.
void FocusControl(HWND control) {
    if (!control)
        return;
    // Controls that report DLGC_HASSETSEL take EM_SETSEL; the range 0 to -1 selects the whole
    // text, so that typing replaces it.
    if (SendMessageA(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
        SendMessageA(control, EM_SETSEL, 0, -1);
    SetFocus(control);
}

} // namespace

void FontBaseUnits(const char* faceName, int pointSize, int& x, int& y) {
    // No font is rasterized here: the base units are those Wine gives the client's faces at
    // 96 dots per inch (6 x 12 for 8 points), scaled for other sizes.
    (void)faceName;
    // For 10 points this gives x = (60 + 4) / 8 = 8 and y = (120 + 4) / 8 = 15. The lower limit of
    // 1 below keeps tiny or zero sizes from collapsing every dialog measure to nothing.
    x = MulDiv(6, pointSize, 8);
    y = MulDiv(12, pointSize, 8);
    if (x < 1)
        x = 1;
    if (y < 1)
        y = 1;
}

} // namespace trovanda::platform

using namespace trovanda::platform;

extern "C" {

LONG WINAPI GetDialogBaseUnits(void) {
    return MAKELONG(7, 16); // the system font's, as Wine reports them
}

HWND WINAPI CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND owner,
                               DLGPROC dialogProc, LPARAM initParam) {
    RegisterSystemClasses();
    const PlatformDialogTemplate* dialog = FindDialogTemplate(instance, templateName);
    if (!dialog) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    int unitX, unitY;
    if (dialog->style & DS_SETFONT)
        FontBaseUnits(dialog->faceName, dialog->pointSize, unitX, unitY);
    else {
        LONG units = GetDialogBaseUnits();
        unitX = LOWORD(units);
        unitY = HIWORD(units);
    }
    DWORD style = dialog->style | DS_3DLOOK;
    DWORD exStyle = dialog->exStyle;
    if (style & DS_MODALFRAME)
        exStyle |= WS_EX_DLGMODALFRAME;
    if (style & DS_CONTROL)
        exStyle |= WS_EX_CONTROLPARENT;
    // Horizontal dialog units are quarters of the base width and vertical ones eighths of the base
    // height: with a 6 x 12 base, 100 x 50 units become 150 x 75 pixels.
    RECT rect{MulDiv(dialog->x, unitX, 4), MulDiv(dialog->y, unitY, 8), 0, 0};
    rect.right = rect.left + MulDiv(dialog->cx, unitX, 4);
    rect.bottom = rect.top + MulDiv(dialog->cy, unitY, 8);
    if (owner && !(style & DS_ABSALIGN) && IsWindow(owner)) {
        // Placed relative to the owner's client area.
        RECT ownerRect;
        GetWindowRect(owner, &ownerRect);
        POINT origin;
        {
            std::lock_guard guard(LayerLock());
            origin = ClientOriginLocked(*FindWindowLocked(owner));
        }
        LONG dx = ownerRect.left + origin.x, dy = ownerRect.top + origin.y;
        rect = RECT{rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
    }
    // The template gives the size of the client area, so the rectangle is widened here by the
    // frame and caption that the styles call for.
    AdjustWindowRectEx(&rect, style, FALSE, exStyle);
    const char* className = dialog->className ? dialog->className : kDialogClassName;
    // Created without WS_VISIBLE, so that the dialog appears only after its controls exist and
    // WM_INITDIALOG has been handled. The original style bit is looked at again at the end.
    HWND window = CreateWindowExA(exStyle, className, dialog->caption, style & ~WS_VISIBLE,
                                  rect.left, rect.top, rect.right - rect.left,
                                  rect.bottom - rect.top, owner, nullptr, instance, nullptr);
    if (!window)
        return nullptr;
    {
        std::lock_guard guard(LayerLock());
        Window* found = FindWindowLocked(window);
        // These fields have to be set before the controls are made: -1 means no default button
        // yet, which the loop below tests. The dialog procedure is stored only now, so DefDlgProcA
        // cannot call it for messages sent while the window was being created.
        found->isDialog = true;
        found->baseUnitX = unitX;
        found->baseUnitY = unitY;
        found->selection = -1;
        if (dialogProc && found->extra.size() >= DWLP_USER)
            memcpy(found->extra.data() + DWLP_DLGPROC, &dialogProc, sizeof dialogProc);
    }
    for (int i = 0; i < dialog->itemCount; ++i) {
        const PlatformDialogItem& item = dialog->items[i];
        HMENU id = reinterpret_cast<HMENU>(static_cast<intptr_t>(item.id));
        HWND control = CreateWindowExA(item.exStyle | WS_EX_NOPARENTNOTIFY, item.className,
                                       item.text, item.style, MulDiv(item.x, unitX, 4),
                                       MulDiv(item.y, unitY, 8), MulDiv(item.cx, unitX, 4),
                                       MulDiv(item.cy, unitY, 8), window, id, instance, nullptr);
        // With DS_NOFAILCREATE a control that cannot be created is left out; otherwise the
        // half-built dialog is destroyed and the call fails.
        if (!control) {
            if (style & DS_NOFAILCREATE)
                continue;
            DestroyWindow(window);
            return nullptr;
        }
        // The first control that reports itself as a default push button supplies the default id;
        // later ones do not replace it.
        if (DefaultIdOf(window) < 0 &&
            (SendMessageA(control, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON))
            SetDefaultId(window, item.id);
    }
    // WM_INITDIALOG goes to a dialog procedure only: a class's own procedure does not get it.
    HWND first = GetNextDlgTabItem(window, nullptr, FALSE);
    // A zero answer to WM_INITDIALOG means that the procedure has placed the focus itself. After a
    // nonzero answer the first tab stop is looked up again, since the handler may have disabled,
    // hidden or removed controls.
    if ((!dialogProc ||
         SendMessageA(window, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), initParam)) &&
        IsWindow(window)) {
        first = GetNextDlgTabItem(window, nullptr, FALSE);
        FocusControl(first);
    }
    // The handler may have destroyed the dialog, in which case the caller gets null instead of a
    // dead handle.
    if (!IsWindow(window))
        return nullptr;
    if (style & WS_VISIBLE)
        ShowWindow(window, SW_SHOWNORMAL);
    return window;
}

LRESULT WINAPI DefDlgProcA(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (DLGPROC procedure = DialogProcOf(dialog)) {
        // Cleared before each call, so that a procedure which handles a message without setting a
        // result yields 0 and not the value left by an earlier message.
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 0);
        INT_PTR result = procedure(dialog, message, wParam, lParam);
        // A procedure that destroyed the dialog also ends here, whatever it returned, so no
        // default handling runs on a dead window.
        if (result || !IsWindow(dialog)) {
            // For these messages the procedure's return value is itself the answer; for others it
            // only says "handled" and the answer is in DWLP_MSGRESULT.
            if (IsControlColourMessage(message) || message == WM_INITDIALOG)
                return result;
            return IsWindow(dialog) ? GetWindowLongPtrA(dialog, DWLP_MSGRESULT) : 0;
        }
    }
    switch (message) {
    case DM_GETDEFID: {
        int id = DefaultIdOf(dialog);
        // The low word carries the id and the high word DC_HASDEFID, so an answer of 0 means that
        // there is no default button.
        return id >= 0 ? MAKELRESULT(id, DC_HASDEFID) : 0;
    }
    case DM_SETDEFID:
        SetDefaultId(dialog, static_cast<int>(wParam));
        return TRUE;
    case WM_NEXTDLGCTL: {
        // With a nonzero lParam, wParam is the control to focus; with zero, wParam is a direction,
        // nonzero for backwards from the current focus.
        HWND next = lParam ? reinterpret_cast<HWND>(wParam)
                           : GetNextDlgTabItem(dialog, GetFocus(), wParam != 0);
        FocusControl(next);
        return 0;
    }
    case WM_CLOSE: {
        // The dialog manager asks for Cancel instead of closing.
        HWND cancel = GetDlgItem(dialog, IDCANCEL);
        // A disabled Cancel button blocks closing. When there is no such button the command is
        // still posted, with a null control handle. Being posted, it is handled after WM_CLOSE has
        // returned.
        if (cancel && !IsWindowEnabled(cancel))
            return 0;
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(cancel));
        return 0;
    }
    case WM_SETFOCUS: {
        // The handle is copied out so that SetFocus, which sends messages, is called after the
        // lock's scope has closed.
        HWND remembered;
        {
            std::lock_guard guard(LayerLock());
            Window* found = FindWindowLocked(dialog);
            remembered = found ? found->focus : nullptr;
        }
        if (remembered && IsWindow(remembered))
            SetFocus(remembered);
        return 0;
    }
    default:
        return DefWindowProcA(dialog, message, wParam, lParam);
    }
}

HWND WINAPI GetDlgItem(HWND dialog, int id) {
    std::lock_guard guard(LayerLock());
    Window* found = FindWindowLocked(dialog);
    if (!found) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // Searches direct children only, in list order, so the first of several controls sharing an id
    // is the one found.
    for (HWND child : found->children)
        if (Window* entry = FindWindowLocked(child); entry && entry->id == id)
            return child;
    return nullptr; // user32 leaves the last error as it was
}

int WINAPI GetDlgCtrlID(HWND control) {
    std::lock_guard guard(LayerLock());
    Window* found = FindWindowLocked(control);
    if (!found) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return found->id;
}

BOOL WINAPI SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
    HWND control = GetDlgItem(dialog, id);
    return control ? SetWindowTextA(control, text) : FALSE;
}

UINT WINAPI GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size) {
    HWND control = GetDlgItem(dialog, id);
    if (!control) {
        // A missing control leaves an empty string in the buffer, provided that there is room for
        // the terminator.
        if (buffer && size > 0)
            buffer[0] = 0;
        return 0;
    }
    return static_cast<UINT>(GetWindowTextA(control, buffer, size));
}

LRESULT WINAPI SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam,
                                   LPARAM lParam) {
    HWND control = GetDlgItem(dialog, id);
    return control ? SendMessageA(control, message, wParam, lParam) : 0;
}

BOOL WINAPI CheckDlgButton(HWND dialog, int id, UINT check) {
    SendDlgItemMessageA(dialog, id, BM_SETCHECK, check, 0);
    return TRUE; // also for an id that names no control, as user32 answers
}

UINT WINAPI IsDlgButtonChecked(HWND dialog, int id) {
    // An id that names no control gives 0, the same as an unchecked button.
    return static_cast<UINT>(SendDlgItemMessageA(dialog, id, BM_GETCHECK, 0, 0));
}

BOOL WINAPI CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId) {
    if (!IsWindow(dialog))
        return FALSE;
    // Both ends of the id range are included. For ids 10 to 12 and checkId 11, button 11 is
    // checked while 10 and 12 are unchecked; a checkId outside the range clears them all.
    for (HWND child : Children(dialog)) {
        int id = GetDlgCtrlID(child);
        if (id >= firstId && id <= lastId)
            SendMessageA(child, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    return TRUE;
}

HWND WINAPI GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    std::vector<HWND> children = Children(dialog);
    if (children.empty())
        return nullptr;
    auto count = static_cast<intptr_t>(children.size());
    intptr_t at = PlaceOf(children, control);
    if (at < 0)
        at = previous ? 0 : count - 1; // so that the first step reaches the first (last) one
    for (intptr_t step = 1; step <= count; ++step) {
        // Adding count * 2 keeps the dividend from going negative, where % would give a negative
        // index. With three children and no starting control, backwards begins at (0 - 1 + 6) % 3
        // = 2 and forwards at (2 + 1) % 3 = 0. The last step comes back to the starting control
        // itself.
        intptr_t index = previous ? (at - step + count * 2) % count : (at + step) % count;
        HWND candidate = children[static_cast<size_t>(index)];
        if ((StyleOf(candidate) & WS_TABSTOP) && Usable(candidate))
            return candidate;
    }
    return control ? control : children.front(); // no tab stop: the first control
}

HWND WINAPI GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
    std::vector<HWND> children = Children(dialog);
    auto count = static_cast<intptr_t>(children.size());
    intptr_t at = PlaceOf(children, control);
    if (at < 0)
        return count ? children.front() : nullptr;
    // The group: from the WS_GROUP control at or before this one up to the next WS_GROUP.
    intptr_t first = at;
    while (first > 0 && !(StyleOf(children[static_cast<size_t>(first)]) & WS_GROUP))
        --first;
    intptr_t last = at + 1;
    while (last < count && !(StyleOf(children[static_cast<size_t>(last)]) & WS_GROUP))
        ++last;
    intptr_t size = last - first;
    for (intptr_t step = 1; step < size; ++step) {
        // Wraps within the group. With WS_GROUP on children 2 and 5 and the control at 4, the
        // group is 2 to 4: forwards gives 2 + (2 + 1) % 3 = 2, backwards 2 + (2 - 1 + 6) % 3 = 3.
        // If no other member is usable, the control itself is returned.
        intptr_t index =
            first + (previous ? (at - first - step + size * 2) % size : (at - first + step) % size);
        HWND candidate = children[static_cast<size_t>(index)];
        if (Usable(candidate))
            return candidate;
    }
    return control;
}

BOOL WINAPI IsDialogMessageA(HWND dialog, LPMSG message) {
    if (!message || !IsWindow(dialog))
        return FALSE;
    if (message->hwnd != dialog) {
        std::lock_guard guard(LayerLock());
        // Messages for windows outside the dialog are refused, so that the caller's message loop
        // dispatches them itself.
        if (!IsDescendantLocked(message->hwnd, dialog))
            return FALSE;
    }
    if (message->message == WM_KEYDOWN) {
        LRESULT code = SendMessageA(message->hwnd, WM_GETDLGCODE, message->wParam,
                                    reinterpret_cast<LPARAM>(message));
        // A control that asks for the message gets the key undisturbed through the dispatch at the
        // end. The break statements below lead to the same place.
        if (!(code & DLGC_WANTMESSAGE)) {
            switch (message->wParam) {
            case VK_TAB:
                if (code & DLGC_WANTTAB)
                    break;
                SendMessageA(dialog, WM_NEXTDLGCTL, (GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0, 0);
                return TRUE;
            case VK_LEFT:
            case VK_UP:
            case VK_RIGHT:
            case VK_DOWN: {
                if (code & DLGC_WANTARROWS)
                    break;
                bool back = message->wParam == VK_LEFT || message->wParam == VK_UP;
                HWND next = GetNextDlgGroupItem(dialog, message->hwnd, back);
                // The low style bits mean something else in other window classes, so the control's
                // own dialog code must confirm that it is a radio button.
                if (next && (StyleOf(next) & BS_TYPEMASK) == BS_AUTORADIOBUTTON &&
                    (SendMessageA(next, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON)) {
                    SetFocus(next);
                    // BM_CLICK checks the button, unchecks the rest of its group and notifies the
                    // dialog; a button already checked only takes the focus.
                    if (SendMessageA(next, BM_GETCHECK, 0, 0) != BST_CHECKED)
                        SendMessageA(next, BM_CLICK, 0, 0);
                } else {
                    SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), 1);
                }
                return TRUE;
            }
            case VK_RETURN: {
                HWND focus = GetFocus();
                LRESULT focusCode = focus ? SendMessageA(focus, WM_GETDLGCODE, 0, 0) : 0;
                // A focused default push button answers Enter with its own id, ahead of the id
                // kept by the dialog.
                if (focus && (focusCode & DLGC_DEFPUSHBUTTON)) {
                    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(focus), BN_CLICKED),
                                 reinterpret_cast<LPARAM>(focus));
                    return TRUE;
                }
                LRESULT defaultId = SendMessageA(dialog, DM_GETDEFID, 0, 0);
                if (HIWORD(defaultId) == DC_HASDEFID) {
                    HWND button = GetDlgItem(dialog, LOWORD(defaultId));
                    // A disabled default button uses up the key without sending a command; an id
                    // with no control behind it still sends one.
                    if (!button || IsWindowEnabled(button))
                        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(LOWORD(defaultId), BN_CLICKED),
                                     reinterpret_cast<LPARAM>(button));
                } else {
                    SendMessageA(dialog, WM_COMMAND, IDOK,
                                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
                }
                return TRUE;
            }
            case VK_ESCAPE:
                SendMessageA(dialog, WM_COMMAND, IDCANCEL,
                             reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
                return TRUE;
            default:
                break;
            }
        }
    } else if (message->message == WM_CHAR) {
        LRESULT code = SendMessageA(message->hwnd, WM_GETDLGCODE, message->wParam,
                                    reinterpret_cast<LPARAM>(message));
        // Tab and Enter characters stop here unless the control asked for them, so they do not
        // reach it as text.
        if ((message->wParam == '\t' && !(code & DLGC_WANTTAB)) ||
            (message->wParam == '\r' && !(code & DLGC_WANTALLKEYS)))
            return TRUE;
    }
    TranslateMessage(message);
    DispatchMessageA(message);
    return TRUE;
}

BOOL WINAPI MapDialogRect(HWND dialog, LPRECT rect) {
    DialogUnits units;
    {
        std::lock_guard guard(LayerLock());
        if (!IsDialogLocked(dialog, units)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
    }
    if (!rect)
        return FALSE;
    // Converted in place by the same rule as templates: with a 6 x 12 base, a left of 7 becomes 11
    // (10.5 rounded up) and a bottom of 14 becomes 21.
    rect->left = MulDiv(rect->left, units.x, 4);
    rect->right = MulDiv(rect->right, units.x, 4);
    rect->top = MulDiv(rect->top, units.y, 8);
    rect->bottom = MulDiv(rect->bottom, units.y, 8);
    return TRUE;
}

HWND WINAPI SetFocus(HWND window) {
    HWND previous = focusWindow;
    if (window && !IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (window == previous)
        return previous;
    // Changed before any message goes out, so that a WM_KILLFOCUS handler calling GetFocus already
    // sees the new window.
    focusWindow = window;
    if (previous && IsWindow(previous))
        SendMessageA(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    // The WM_KILLFOCUS handler may have moved the focus again. That nested call has then done its
    // own notifying, and the window asked for here must not be told that it has the focus.
    if (window && focusWindow == window) {
        RememberFocus(window);
        SendMessageA(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
        NotifyPresentation(window, kPresentFocus);
    }
    return previous;
}

HWND WINAPI GetFocus(void) {
    if (focusWindow && !IsWindow(focusWindow))
        focusWindow = nullptr;
    return focusWindow;
}

SHORT WINAPI GetKeyState(int virtualKey) {
    if (virtualKey == VK_SHIFT && shiftDown)
        return static_cast<SHORT>(0x8000);
    return 0;
}

} // extern "C"

namespace trovanda::platform {

// Affects the calling thread only, so it has to be called on the thread whose IsDialogMessageA is
// to see Shift+Tab as backwards.
void SetShiftState(bool down) {
    shiftDown = down;
}

LRESULT CALLBACK DialogClassProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefDlgProcA(dialog, message, wParam, lParam);
}

} // namespace trovanda::platform
