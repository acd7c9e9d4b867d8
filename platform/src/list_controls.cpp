// The ListBox and ComboBox classes: a list of texts with one selection. A combo box here is the
// drop-down list kind: its text is the selected item's and it cannot be typed into.
//
// Sorted lists (LBS_SORT, CBS_SORT) insert without regard to case, in the order user32's
// comparison gives under Wine: hyphens and apostrophes count only when the texts are otherwise
// equal (and then put the text after), other punctuation comes before digits, digits before
// letters. A new text goes before the ones equal to it.
#include "layer_state.h"

#include <trovanda_platform.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace trovanda::platform {

namespace {

// A drop-down combo box's window is as high as its closed field (the template's height is the
// dropped list's); what Wine gives for the dialog font.
constexpr LONG kClosedComboHeight = 20;

int Weight(unsigned char c) {
    if (isdigit(c))
        return 0x100 + c;
    if (isalpha(c))
        return 0x200 + tolower(c);
    return c;
}

bool Ignored(unsigned char c) {
    return c == '-' || c == '\'';
}

int CompareItems(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    for (;;) {
        while (i < a.size() && Ignored(static_cast<unsigned char>(a[i])))
            ++i;
        while (j < b.size() && Ignored(static_cast<unsigned char>(b[j])))
            ++j;
        if (i == a.size() || j == b.size())
            break;
        int wa = Weight(static_cast<unsigned char>(a[i])),
            wb = Weight(static_cast<unsigned char>(b[j]));
        if (wa != wb)
            return wa < wb ? -1 : 1;
        ++i;
        ++j;
    }
    while (i < a.size() && Ignored(static_cast<unsigned char>(a[i])))
        ++i;
    while (j < b.size() && Ignored(static_cast<unsigned char>(b[j])))
        ++j;
    if (i != a.size() || j != b.size())
        return i == a.size() ? -1 : 1;
    // Equal but for hyphens and apostrophes: the text with fewer of them comes first (ftpa before
    // ftp-a, as under Wine); texts that differ only in case are equal.
    auto ignoredCount = [](const std::string& text) {
        return std::count_if(text.begin(), text.end(),
                             [](char c) { return Ignored(static_cast<unsigned char>(c)); });
    };
    auto ca = ignoredCount(a), cb = ignoredCount(b);
    if (ca != cb)
        return ca < cb ? -1 : 1;
    int folded = strcasecmp(a.c_str(), b.c_str());
    return folded < 0 ? -1 : (folded > 0 ? 1 : 0);
}

bool StartsWith(const std::string& item, const char* prefix) {
    size_t length = strlen(prefix);
    return item.size() >= length && strncasecmp(item.c_str(), prefix, length) == 0;
}

bool Sorted(const Window& list, bool combo) {
    return combo ? (list.style & CBS_SORT) != 0 : (list.style & LBS_SORT) != 0;
}

LRESULT Insert(HWND list, bool combo, intptr_t index, const char* text, bool sorted) {
    const int error = combo ? CB_ERR : LB_ERR;
    LRESULT at;
    {
        std::lock_guard guard(LayerLock());
        Window* found = FindWindowLocked(list);
        if (!found)
            return error;
        std::string item = text ? text : "";
        auto& items = found->items;
        size_t position;
        if (sorted) {
            // Before the items that compare equal, as user32 places it.
            position = static_cast<size_t>(
                std::lower_bound(items.begin(), items.end(), item,
                                 [](const std::string& a, const std::string& b) {
                                     return CompareItems(a, b) < 0;
                                 }) -
                items.begin());
        } else if (index == -1) {
            position = items.size();
        } else if (index < 0 || static_cast<size_t>(index) > items.size()) {
            return error;
        } else {
            position = static_cast<size_t>(index);
        }
        items.insert(items.begin() + static_cast<ptrdiff_t>(position), item);
        found->itemData.insert(found->itemData.begin() + static_cast<ptrdiff_t>(position), 0);
        if (found->selection >= static_cast<int>(position))
            ++found->selection;
        at = static_cast<LRESULT>(position);
    }
    NotifyPresentation(list, kPresentItems);
    return at;
}

// Prefix search after start, wrapping; -1 as start searches from the first item.
int Find(const Window& list, intptr_t start, const char* prefix) {
    const auto count = static_cast<intptr_t>(list.items.size());
    if (!prefix || !*prefix || count == 0)
        return -1; // an empty prefix finds nothing
    if (start < -1 || start >= count)
        start = -1;
    for (intptr_t step = 1; step <= count; ++step) {
        intptr_t index = (start + step) % count;
        if (StartsWith(list.items[static_cast<size_t>(index)], prefix))
            return static_cast<int>(index);
    }
    return -1;
}

// One message to a list or combo box, as every step that answers it reads it.
struct ListCall {
    bool combo;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    intptr_t index; // wParam as an item index
    int error;      // LB_ERR or CB_ERR

    bool Is(UINT listMessage, UINT comboMessage) const {
        return message == (combo ? comboMessage : listMessage);
    }
    bool IsCombo(UINT comboMessage) const { return combo && message == comboMessage; }
};

// What a message returns, what of the control it changed on screen, and whether the default
// procedure is still to see it.
struct ListAnswer {
    LRESULT result = 0;
    int change = 0;
    bool handled = true;
};

ListAnswer Changed(LRESULT result, int change) {
    return ListAnswer{result, change, true};
}

ListAnswer Returned(LRESULT result) {
    return ListAnswer{result, 0, true};
}

bool ValidIndex(const Window& list, intptr_t index) {
    return index >= 0 && index < static_cast<intptr_t>(list.items.size());
}

LRESULT AddOrInsert(HWND list, const ListCall& call) {
    bool add = call.Is(LB_ADDSTRING, CB_ADDSTRING);
    bool sorted;
    {
        std::lock_guard guard(LayerLock());
        Window* found = FindWindowLocked(list);
        if (!found)
            return call.error;
        sorted = add && Sorted(*found, call.combo);
    }
    return Insert(list, call.combo, add ? -1 : call.index,
                  reinterpret_cast<const char*>(call.lParam), sorted);
}

ListAnswer DeleteItem(Window& list, const ListCall& call) {
    if (!ValidIndex(list, call.index))
        return Returned(call.error);
    list.items.erase(list.items.begin() + call.index);
    list.itemData.erase(list.itemData.begin() + call.index);
    if (list.selection == call.index)
        list.selection = -1;
    else if (list.selection > call.index)
        --list.selection;
    return Changed(static_cast<LRESULT>(list.items.size()), kPresentItems);
}

ListAnswer ResetContent(Window& list, const ListCall& call) {
    list.items.clear();
    list.itemData.clear();
    list.selection = -1;
    return Changed(call.combo ? TRUE : LB_OKAY, kPresentItems);
}

// -1 clears the selection; any other bad index leaves it as it was (Wine's answer, where the
// documentation says it is cleared too).
ListAnswer SetSelection(Window& list, const ListCall& call) {
    bool valid = ValidIndex(list, call.index);
    if (!valid && call.index != -1)
        return Returned(call.error);
    int previous = list.selection;
    list.selection = valid ? static_cast<int>(call.index) : -1;
    return Changed(valid ? call.index : call.error,
                   previous != list.selection ? kPresentSelection : 0);
}

LRESULT GetItemText(const Window& list, const ListCall& call) {
    auto* buffer = reinterpret_cast<char*>(call.lParam);
    if (!ValidIndex(list, call.index))
        return call.error;
    const std::string& item = list.items[static_cast<size_t>(call.index)];
    if (buffer) // a null buffer only asks the length, as under Wine
        memcpy(buffer, item.c_str(), item.size() + 1);
    return static_cast<LRESULT>(item.size());
}

LRESULT GetItemTextLength(const Window& list, const ListCall& call) {
    if (!ValidIndex(list, call.index))
        return call.error;
    return static_cast<LRESULT>(list.items[static_cast<size_t>(call.index)].size());
}

LRESULT GetItemData(const Window& list, const ListCall& call) {
    return ValidIndex(list, call.index) ? list.itemData[static_cast<size_t>(call.index)]
                                        : call.error;
}

LRESULT SetItemData(Window& list, const ListCall& call) {
    if (!ValidIndex(list, call.index))
        return call.error;
    list.itemData[static_cast<size_t>(call.index)] = call.lParam;
    return TRUE;
}

ListAnswer SelectString(Window& list, const ListCall& call) {
    int at = Find(list, call.index, reinterpret_cast<const char*>(call.lParam));
    if (at < 0)
        return Returned(CB_ERR); // the selection stays as it was
    int change = list.selection != at ? kPresentSelection : 0;
    list.selection = at;
    return Changed(at, change);
}

// A combo box's text is its selected item's.
const std::string* SelectedItem(const Window& combo) {
    return combo.selection >= 0 ? &combo.items[static_cast<size_t>(combo.selection)] : nullptr;
}

LRESULT GetComboText(const Window& combo, const ListCall& call) {
    auto* buffer = reinterpret_cast<char*>(call.lParam);
    if (!buffer || call.wParam == 0)
        return 0;
    const std::string* selected = SelectedItem(combo);
    std::string text = selected ? *selected : std::string();
    size_t n = std::min<size_t>(text.size(), call.wParam - 1);
    memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return static_cast<LRESULT>(n);
}

LRESULT GetComboTextLength(const Window& combo) {
    const std::string* selected = SelectedItem(combo);
    return selected ? static_cast<LRESULT>(selected->size()) : 0;
}

// On screen, from the closed field's top-left corner (as Wine reports it).
LRESULT GetDroppedRect(const Window& combo, RECT* rect) {
    if (!rect)
        return CB_ERR;
    LONG width = combo.rect.right - combo.rect.left;
    LONG dropped = combo.droppedHeight;
    RECT on{combo.rect.left, combo.rect.top, 0, 0};
    for (HWND up = combo.parent; up;) {
        Window* parent = FindWindowLocked(up);
        if (!parent)
            break;
        POINT origin = ClientOriginLocked(*parent);
        on.left += parent->rect.left + origin.x;
        on.top += parent->rect.top + origin.y;
        up = parent->parent;
    }
    *rect = RECT{on.left, on.top, on.left + width, on.top + dropped};
    return TRUE;
}

// A border is drawn as a client edge; the scroll bar shows only when needed. A drop-down combo
// box keeps its dropped list's height apart from its window's. The default procedure still
// creates the window.
ListAnswer NonClientCreate(Window& list, const ListCall& call) {
    if (list.style & WS_BORDER) {
        list.style &= ~WS_BORDER;
        list.exStyle |= WS_EX_CLIENTEDGE;
    }
    list.style &= ~WS_VSCROLL;
    if (call.combo && (list.style & CBS_DROPDOWNLIST) != CBS_SIMPLE) {
        LONG height = list.rect.bottom - list.rect.top;
        list.droppedHeight = std::max<LONG>(0, height - kClosedComboHeight - 4);
        list.rect.bottom = list.rect.top + kClosedComboHeight;
    }
    return ListAnswer{0, 0, false};
}

// Every message but adding and inserting, which sort and notify on their own.
ListAnswer AnswerLocked(Window& list, const ListCall& call) {
    if (call.Is(LB_DELETESTRING, CB_DELETESTRING))
        return DeleteItem(list, call);
    if (call.Is(LB_RESETCONTENT, CB_RESETCONTENT))
        return ResetContent(list, call);
    if (call.Is(LB_GETCOUNT, CB_GETCOUNT))
        return Returned(static_cast<LRESULT>(list.items.size()));
    if (call.Is(LB_GETCURSEL, CB_GETCURSEL))
        return Returned(list.selection);
    if (call.Is(LB_SETCURSEL, CB_SETCURSEL))
        return SetSelection(list, call);
    if (call.Is(LB_GETTEXT, CB_GETLBTEXT))
        return Returned(GetItemText(list, call));
    if (call.Is(LB_GETTEXTLEN, CB_GETLBTEXTLEN))
        return Returned(GetItemTextLength(list, call));
    if (call.Is(LB_GETITEMDATA, CB_GETITEMDATA))
        return Returned(GetItemData(list, call));
    if (call.Is(LB_SETITEMDATA, CB_SETITEMDATA))
        return Returned(SetItemData(list, call));
    if (call.Is(LB_FINDSTRING, CB_FINDSTRING)) {
        int at = Find(list, call.index, reinterpret_cast<const char*>(call.lParam));
        return Returned(at < 0 ? call.error : at);
    }
    if (call.IsCombo(CB_SELECTSTRING))
        return SelectString(list, call);
    if (call.IsCombo(WM_GETTEXT))
        return Returned(GetComboText(list, call));
    if (call.IsCombo(WM_GETTEXTLENGTH))
        return Returned(GetComboTextLength(list));
    if (call.IsCombo(CB_GETDROPPEDCONTROLRECT))
        return Returned(GetDroppedRect(list, reinterpret_cast<RECT*>(call.lParam)));
    if (call.IsCombo(CB_GETDROPPEDSTATE) || call.IsCombo(CB_SHOWDROPDOWN))
        return Returned(0);
    if (call.message == WM_GETDLGCODE)
        return Returned(DLGC_WANTARROWS | DLGC_WANTCHARS);
    if (call.message == WM_NCCREATE)
        return NonClientCreate(list, call);
    return ListAnswer{0, 0, false};
}

LRESULT ListMessage(HWND list, bool combo, UINT message, WPARAM wParam, LPARAM lParam,
                    bool& handled) {
    const ListCall call{combo,
                        message,
                        wParam,
                        lParam,
                        static_cast<intptr_t>(static_cast<int>(wParam)),
                        combo ? CB_ERR : LB_ERR};
    handled = true;
    if (call.Is(LB_ADDSTRING, CB_ADDSTRING) || call.Is(LB_INSERTSTRING, CB_INSERTSTRING))
        return AddOrInsert(list, call);
    ListAnswer answer;
    {
        std::lock_guard guard(LayerLock());
        Window* found = FindWindowLocked(list);
        if (!found)
            return call.error;
        answer = AnswerLocked(*found, call);
    }
    handled = answer.handled;
    if (answer.change)
        NotifyPresentation(list, answer.change);
    return answer.result;
}

} // namespace

LRESULT CALLBACK ListBoxProcedure(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
    bool handled;
    LRESULT result = ListMessage(list, false, message, wParam, lParam, handled);
    return handled ? result : DefWindowProcA(list, message, wParam, lParam);
}

LRESULT CALLBACK ComboBoxProcedure(HWND combo, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SETFOCUS)
        NotifyParent(combo, CBN_SETFOCUS);
    if (message == WM_KILLFOCUS) {
        NotifyParent(combo, CBN_SELENDCANCEL);
        NotifyParent(combo, CBN_KILLFOCUS);
    }
    bool handled;
    LRESULT result = ListMessage(combo, true, message, wParam, lParam, handled);
    return handled ? result : DefWindowProcA(combo, message, wParam, lParam);
}

// The user picks item index of a list or combo box (presentation input).
int PickItem(HWND list, int index, bool doubleClick) {
    char className[16] = {};
    GetClassNameA(list, className, sizeof className);
    bool combo = IsClassName(className, kComboBoxClass);
    if (!combo && !IsClassName(className, kListBoxClass))
        return 0;
    if (!IsWindowEnabled(list))
        return 0;
    LRESULT count = SendMessageA(list, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
    if (index < 0 || index >= count)
        return 0;
    LRESULT before = SendMessageA(list, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0);
    SendMessageA(list, combo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    bool notify = combo || (GetWindowLongA(list, GWL_STYLE) & LBS_NOTIFY);
    if (notify && before != index)
        NotifyParent(list, combo ? CBN_SELCHANGE : LBN_SELCHANGE);
    if (!combo && notify && doubleClick)
        NotifyParent(list, LBN_DBLCLK);
    return 1;
}

} // namespace trovanda::platform
