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

LRESULT ListMessage(HWND list, bool combo, UINT message, WPARAM wParam, LPARAM lParam,
                    bool& handled) {
    const int error = combo ? CB_ERR : LB_ERR;
    handled = true;
    auto index = static_cast<intptr_t>(static_cast<int>(wParam));
    bool addMessage = message == (combo ? CB_ADDSTRING : LB_ADDSTRING);
    bool insertMessage = message == (combo ? CB_INSERTSTRING : LB_INSERTSTRING);
    if (addMessage || insertMessage) {
        bool sorted;
        {
            std::lock_guard guard(LayerLock());
            Window* found = FindWindowLocked(list);
            if (!found)
                return error;
            sorted = addMessage && Sorted(*found, combo);
        }
        return Insert(list, combo, addMessage ? -1 : index, reinterpret_cast<const char*>(lParam),
                      sorted);
    }
    int change = 0;
    LRESULT result = error;
    {
        std::lock_guard guard(LayerLock());
        Window* found = FindWindowLocked(list);
        if (!found)
            return error;
        auto& items = found->items;
        const auto count = static_cast<intptr_t>(items.size());
        bool valid = index >= 0 && index < count;
        if (message == (combo ? CB_DELETESTRING : LB_DELETESTRING)) {
            if (!valid)
                return error;
            items.erase(items.begin() + index);
            found->itemData.erase(found->itemData.begin() + index);
            if (found->selection == index)
                found->selection = -1;
            else if (found->selection > index)
                --found->selection;
            change = kPresentItems;
            result = static_cast<LRESULT>(items.size());
        } else if (message == (combo ? CB_RESETCONTENT : LB_RESETCONTENT)) {
            items.clear();
            found->itemData.clear();
            found->selection = -1;
            change = kPresentItems;
            result = combo ? TRUE : LB_OKAY;
        } else if (message == (combo ? CB_GETCOUNT : LB_GETCOUNT)) {
            return static_cast<LRESULT>(count);
        } else if (message == (combo ? CB_GETCURSEL : LB_GETCURSEL)) {
            return found->selection;
        } else if (message == (combo ? CB_SETCURSEL : LB_SETCURSEL)) {
            // -1 clears the selection; any other bad index leaves it as it was (Wine's answer,
            // where the documentation says it is cleared too).
            if (!valid && index != -1)
                return error;
            int previous = found->selection;
            found->selection = valid ? static_cast<int>(index) : -1;
            if (previous != found->selection)
                change = kPresentSelection;
            result = valid ? index : error;
        } else if (message == (combo ? CB_GETLBTEXT : LB_GETTEXT)) {
            auto* buffer = reinterpret_cast<char*>(lParam);
            if (!valid)
                return error;
            const std::string& item = items[static_cast<size_t>(index)];
            if (buffer) // a null buffer only asks the length, as under Wine
                memcpy(buffer, item.c_str(), item.size() + 1);
            return static_cast<LRESULT>(item.size());
        } else if (message == (combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN)) {
            return valid ? static_cast<LRESULT>(items[static_cast<size_t>(index)].size()) : error;
        } else if (message == (combo ? CB_GETITEMDATA : LB_GETITEMDATA)) {
            return valid ? found->itemData[static_cast<size_t>(index)] : error;
        } else if (message == (combo ? CB_SETITEMDATA : LB_SETITEMDATA)) {
            if (!valid)
                return error;
            found->itemData[static_cast<size_t>(index)] = lParam;
            return TRUE;
        } else if (combo && message == CB_FINDSTRING) {
            int at = Find(*found, index, reinterpret_cast<const char*>(lParam));
            return at < 0 ? CB_ERR : at;
        } else if (combo && message == CB_SELECTSTRING) {
            int at = Find(*found, index, reinterpret_cast<const char*>(lParam));
            if (at < 0)
                return CB_ERR; // the selection stays as it was
            if (found->selection != at)
                change = kPresentSelection;
            found->selection = at;
            result = at;
        } else if (combo && message == WM_GETTEXT) {
            auto* buffer = reinterpret_cast<char*>(lParam);
            if (!buffer || wParam == 0)
                return 0;
            std::string text = found->selection >= 0 ? items[static_cast<size_t>(found->selection)]
                                                     : std::string();
            size_t n = std::min<size_t>(text.size(), wParam - 1);
            memcpy(buffer, text.data(), n);
            buffer[n] = 0;
            return static_cast<LRESULT>(n);
        } else if (combo && message == WM_GETTEXTLENGTH) {
            return found->selection >= 0
                       ? static_cast<LRESULT>(items[static_cast<size_t>(found->selection)].size())
                       : 0;
        } else if (combo && message == CB_GETDROPPEDCONTROLRECT) {
            auto* rect = reinterpret_cast<RECT*>(lParam);
            if (!rect)
                return CB_ERR;
            LONG width = found->rect.right - found->rect.left;
            LONG dropped = found->droppedHeight;
            // On screen, from the closed field's top-left corner (as Wine reports it).
            RECT on{found->rect.left, found->rect.top, 0, 0};
            for (HWND up = found->parent; up;) {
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
        } else if (combo && (message == CB_GETDROPPEDSTATE || message == CB_SHOWDROPDOWN)) {
            return 0;
        } else if (message == WM_GETDLGCODE) {
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        } else if (message == WM_NCCREATE) {
            // A border is drawn as a client edge; the scroll bar shows only when needed.
            if (found->style & WS_BORDER) {
                found->style &= ~WS_BORDER;
                found->exStyle |= WS_EX_CLIENTEDGE;
            }
            found->style &= ~WS_VSCROLL;
            if (combo && (found->style & CBS_DROPDOWNLIST) != CBS_SIMPLE) {
                LONG height = found->rect.bottom - found->rect.top;
                found->droppedHeight = std::max<LONG>(0, height - kClosedComboHeight - 4);
                found->rect.bottom = found->rect.top + kClosedComboHeight;
            }
            handled = false;
            return 0;
        } else {
            handled = false;
            return 0;
        }
    }
    if (change)
        NotifyPresentation(list, change);
    return result;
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
    bool combo = strcasecmp(className, "ComboBox") == 0;
    if (!combo && strcasecmp(className, "ListBox") != 0)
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
