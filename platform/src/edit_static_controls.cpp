// The Edit class (single-line fields) and the Static class.
//
// An edit field keeps a text limit that only the user's typing and EM_REPLACESEL obey: WM_SETTEXT
// stores the whole text, as user32 does. Every change notifies the parent with EN_UPDATE and then
// EN_CHANGE; typing that the limit cut short sends EN_MAXTEXT before them. A border (WS_BORDER)
// becomes WS_EX_CLIENTEDGE, as user32 draws it.
#include "layer_state.h"

#include <trovanda_platform.h>

#include <algorithm>

namespace trovanda::platform {

namespace {

constexpr size_t kDefaultEditLimit = 30000;      // a new field's limit
constexpr size_t kLargestEditLimit = 0x7FFFFFFE; // EM_LIMITTEXT 0

struct Selection {
    size_t start = 0, end = 0;
};

// The selection lives in the window's user-invisible control state: items[0] is not used by an
// edit, so it keeps its selection in itemData (start, end).
Selection GetSelectionLocked(const Window& edit) {
    Selection selection;
    if (edit.itemData.size() == 2) {
        selection.start = static_cast<size_t>(edit.itemData[0]);
        selection.end = static_cast<size_t>(edit.itemData[1]);
    }
    selection.start = std::min(selection.start, edit.text.size());
    selection.end = std::min(std::max(selection.end, selection.start), edit.text.size());
    return selection;
}

void SetSelectionLocked(Window& edit, size_t start, size_t end) {
    edit.itemData.assign({static_cast<LPARAM>(start), static_cast<LPARAM>(end)});
}

size_t LimitLocked(const Window& edit) {
    return edit.textLimit ? edit.textLimit : kDefaultEditLimit;
}

void Changed(HWND edit) {
    NotifyPresentation(edit, kPresentText);
    NotifyParent(edit, EN_UPDATE);
    NotifyParent(edit, EN_CHANGE);
}

// Replaces the selection with text as typing does: cut at the limit. Returns false when gone.
bool ReplaceSelection(HWND edit, const char* text) {
    bool cut = false;
    {
        std::lock_guard guard(LayerLock());
        Window* found = FindWindowLocked(edit);
        if (!found)
            return false;
        Selection selection = GetSelectionLocked(*found);
        std::string inserted = text ? text : "";
        size_t kept = found->text.size() - (selection.end - selection.start);
        size_t room = LimitLocked(*found) > kept ? LimitLocked(*found) - kept : 0;
        if (inserted.size() > room) {
            inserted.resize(room);
            cut = true;
        }
        found->text.replace(selection.start, selection.end - selection.start, inserted);
        size_t caret = selection.start + inserted.size();
        SetSelectionLocked(*found, caret, caret);
    }
    if (cut)
        NotifyParent(edit, EN_MAXTEXT);
    Changed(edit);
    return true;
}

// A border is drawn as a client edge; the default procedure still creates the window.
void ShowBorderAsEdge(HWND edit) {
    std::lock_guard guard(LayerLock());
    if (Window* found = FindWindowLocked(edit); found && (found->style & WS_BORDER)) {
        found->style &= ~WS_BORDER;
        found->exStyle |= WS_EX_CLIENTEDGE;
    }
}

// The whole text, past the limit too; the caret goes to the start.
LRESULT SetText(HWND edit, const char* text) {
    {
        std::lock_guard guard(LayerLock());
        Window* found = FindWindowLocked(edit);
        if (!found)
            return FALSE;
        found->text = text ? text : "";
        SetSelectionLocked(*found, 0, 0);
    }
    Changed(edit);
    return TRUE;
}

LRESULT SetLimit(HWND edit, WPARAM limit) {
    std::lock_guard guard(LayerLock());
    if (Window* found = FindWindowLocked(edit))
        found->textLimit = limit ? static_cast<size_t>(limit) : kLargestEditLimit;
    return 0;
}

LRESULT GetLimit(HWND edit) {
    std::lock_guard guard(LayerLock());
    Window* found = FindWindowLocked(edit);
    return found ? static_cast<LRESULT>(LimitLocked(*found)) : 0;
}

// -1 as start removes the selection; an end of -1 means the end of the text.
LRESULT Select(HWND edit, intptr_t start, intptr_t end) {
    std::lock_guard guard(LayerLock());
    Window* found = FindWindowLocked(edit);
    if (!found)
        return 0;
    size_t size = found->text.size();
    if (start < 0) {
        Selection now = GetSelectionLocked(*found);
        SetSelectionLocked(*found, now.end, now.end);
        return 0;
    }
    size_t from = std::min<size_t>(static_cast<size_t>(start), size);
    size_t to = end < 0 ? size : std::min<size_t>(static_cast<size_t>(end), size);
    SetSelectionLocked(*found, std::min(from, to), std::max(from, to));
    return 0;
}

LRESULT GetSelection(HWND edit, DWORD* start, DWORD* end) {
    std::lock_guard guard(LayerLock());
    Window* found = FindWindowLocked(edit);
    if (!found)
        return 0;
    Selection selection = GetSelectionLocked(*found);
    if (start)
        *start = static_cast<DWORD>(selection.start);
    if (end)
        *end = static_cast<DWORD>(selection.end);
    return MAKELRESULT(selection.start, selection.end);
}

// Backspace removes the selection, or without one the character before the caret.
void TypeBackspace(HWND edit) {
    {
        std::lock_guard guard(LayerLock());
        Window* found = FindWindowLocked(edit);
        if (!found)
            return;
        Selection selection = GetSelectionLocked(*found);
        if (selection.start == selection.end) {
            if (selection.start == 0)
                return;
            SetSelectionLocked(*found, selection.start - 1, selection.end);
        }
    }
    ReplaceSelection(edit, "");
}

// A typed character: backspace, or a printable one in place of the selection.
LRESULT TypeCharacter(HWND edit, char c) {
    if (!IsWindowEnabled(edit))
        return 0;
    if (c == VK_BACK) {
        TypeBackspace(edit);
    } else if (static_cast<unsigned char>(c) >= 0x20) {
        char text[2] = {c, 0};
        ReplaceSelection(edit, text);
    }
    return 0;
}

} // namespace

LRESULT CALLBACK EditProcedure(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NCCREATE:
        ShowBorderAsEdge(edit);
        break;
    case WM_SETTEXT:
        return SetText(edit, reinterpret_cast<const char*>(lParam));
    case EM_LIMITTEXT:
        return SetLimit(edit, wParam);
    case EM_GETLIMITTEXT:
        return GetLimit(edit);
    case EM_SETSEL:
        return Select(edit, static_cast<intptr_t>(wParam), static_cast<intptr_t>(lParam));
    case EM_GETSEL:
        return GetSelection(edit, reinterpret_cast<DWORD*>(wParam),
                            reinterpret_cast<DWORD*>(lParam));
    case EM_REPLACESEL:
        ReplaceSelection(edit, reinterpret_cast<const char*>(lParam));
        return 0;
    case WM_CHAR:
        return TypeCharacter(edit, static_cast<char>(wParam));
    case WM_GETDLGCODE:
        return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_SETFOCUS:
        NotifyParent(edit, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        NotifyParent(edit, EN_KILLFOCUS);
        return 0;
    default:
        break;
    }
    return DefWindowProcA(edit, message, wParam, lParam);
}

LRESULT CALLBACK StaticProcedure(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_GETDLGCODE)
        return DLGC_STATIC;
    return DefWindowProcA(control, message, wParam, lParam);
}

int TypeText(HWND edit, const char* text) {
    if (!IsWindowEnabled(edit))
        return 0;
    SendMessageA(edit, EM_SETSEL, 0, -1);
    return ReplaceSelection(edit, text) ? 1 : 0;
}

} // namespace trovanda::platform
