// Window classes and windows: registration, creation, destruction, sent messages and the default
// window procedure.
//
// Window handles are the numbers 1..65535 (the 16-bit build keeps them in 16 bits), handed out in
// turn so that a destroyed window's number is not reused soon and a stale handle fails instead of
// reaching a stranger.
#include "layer_state.h"

#include <trovanda_platform.h>

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <unordered_map>

namespace trovanda::platform {

namespace {

constexpr uintptr_t kLastHandle = 65535;
// Atoms run from 0xC000 to 0xFFFF, which leaves room for 16384 classes; RegisterClassA refuses
// more.
constexpr ATOM kFirstAtom = 0xC000;

// A null procedure marks an unregistered class. Its slot stays in the vector, and FindClassLocked
// passes over it by atom as well as by name.
struct WindowClass {
    std::string name;
    WNDPROC procedure = nullptr;
    UINT style = 0;
    HINSTANCE instance = nullptr;
    int windowExtra = 0;
    HICON icon = nullptr;
};

// The windows looked up last, by handle number: a message loop that relays a search finds the
// node's windows here without a search of the table for every message. Handles are small numbers
// given out in turn, so the slot of a number is its low bits. The records do not move while
// they live (the table's elements stay where they are when it grows); an erased one leaves.
constexpr size_t kRecentWindows = 32;
// While number is not 0, record points at that window's element in WindowTables::windows. Whoever
// erases the element must clear the slot too.
struct RecentWindow {
    uintptr_t number = 0; // 0 = empty
    Window* record = nullptr;
};

// To be used with LayerLock() held, as the functions named ...Locked expect of their callers. An
// erase from windows goes together with a call of Erased.
struct WindowTables {
    std::vector<WindowClass> classes; // the atom is kFirstAtom + index
    std::unordered_map<uintptr_t, Window> windows;
    uintptr_t nextHandle = 1;
    RecentWindow recent[kRecentWindows];

    // Numbers that differ by a multiple of 32 share a slot: 5 and 37 both use slot 5. Erasing 5
    // while the slot holds 37 must leave it alone, hence the comparison.
    void Erased(uintptr_t number) {
        RecentWindow& slot = recent[number % kRecentWindows];
        if (slot.number == number)
            slot = RecentWindow{};
    }
};

// Not deleted, so windows can still be looked up while static objects are being destroyed.
WindowTables& Tables() {
    static WindowTables* tables = new WindowTables;
    return *tables;
}

uintptr_t Number(HWND window) {
    return reinterpret_cast<uintptr_t>(window);
}

HWND Handle(uintptr_t number) {
    return reinterpret_cast<HWND>(number);
}

// Takes a name or an atom, told apart by value: below 0x10000 it is an atom, and 0xC002 means
// index 2. The result points into the vector, so it holds only until a class is added; use it
// before the lock is released.
const WindowClass* FindClassLocked(LPCSTR name) {
    if (name == nullptr)
        return nullptr;
    auto& classes = Tables().classes;
    uintptr_t atom = reinterpret_cast<uintptr_t>(name);
    if (atom < 0x10000) { // MAKEINTATOM form
        if (atom < kFirstAtom || atom - kFirstAtom >= classes.size())
            return nullptr;
        const WindowClass& found = classes[atom - kFirstAtom];
        return found.procedure ? &found : nullptr;
    }
    for (const WindowClass& entry : classes)
        if (entry.procedure && strcasecmp(entry.name.c_str(), name) == 0)
            return &entry;
    return nullptr;
}

// Starts at the number after the last one tried and wraps from 65535 to 1, leaving out 0, which is
// the null handle. Null is returned once all 65535 numbers have been tried and are in use.
HWND AllocateHandleLocked() {
    auto& tables = Tables();
    for (uintptr_t tries = 0; tries < kLastHandle; ++tries) {
        uintptr_t candidate = tables.nextHandle;
        tables.nextHandle = candidate == kLastHandle ? 1 : candidate + 1;
        if (!tables.windows.count(candidate))
            return Handle(candidate);
    }
    return nullptr;
}

// Copies the procedure out so that the caller can run it with the lock released. Null means that
// the window is gone.
WNDPROC ProcedureOf(HWND window) {
    std::lock_guard guard(LayerLock());
    Window* found = FindWindowLocked(window);
    return found ? found->procedure : nullptr;
}

// Frame widths as Wine's defaults give them: the sizing frame, the dialog frame, the caption.
constexpr LONG kSizingFrame = 4;
constexpr LONG kDialogFrame = 3;
constexpr LONG kCaption = 19;
constexpr LONG kClientEdge = 2;

// Border thickness of one side, and the caption, for a style.
void FrameOf(DWORD style, DWORD exStyle, LONG& side, LONG& caption) {
    // Example: WS_CAPTION | WS_THICKFRAME gives side 4 and caption 19; WS_EX_CLIENTEDGE added to
    // that makes side 6.
    side = 0;
    // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so both bits have to be compared; a plain
    // border has no caption.
    caption = (style & WS_CAPTION) == WS_CAPTION ? kCaption : 0;
    // The widest frame wins: sizing, then dialog, then the thin border. A captioned window without
    // a sizing frame therefore gets the dialog frame.
    if (style & WS_THICKFRAME)
        side = kSizingFrame;
    else if ((style & WS_CAPTION) == WS_DLGFRAME || (style & WS_DLGFRAME) ||
             (exStyle & WS_EX_DLGMODALFRAME))
        side = kDialogFrame;
    else if (style & WS_BORDER)
        side = 1;
    // Edges add to the frame chosen above, and the client edge hides the static edge when both are
    // set.
    if (exStyle & WS_EX_CLIENTEDGE)
        side += kClientEdge;
    else if (exStyle & WS_EX_STATICEDGE)
        side += 1;
}

// Owned top-level windows have no parent and so stand in no list of children.
void Unlink(HWND window, Window& entry) {
    if (!entry.parent)
        return;
    if (Window* parent = FindWindowLocked(entry.parent)) {
        auto& children = parent->children;
        children.erase(std::remove(children.begin(), children.end(), window), children.end());
    }
}

// Owned top-level windows first (each destroyed whole), then WM_DESTROY to the window and its
// children (parents first), WM_NCDESTROY the other way round; then the handle is gone with the
// messages still queued for it.
void Destroy(HWND window) {
    WNDPROC procedure;
    std::vector<HWND> owned;
    {
        std::lock_guard guard(LayerLock());
        Window* found = FindWindowLocked(window);
        // A handler of WM_DESTROY may call DestroyWindow for the same window again; the mark makes
        // that inner call return without sending the messages twice.
        if (!found || found->destroying)
            return;
        found->destroying = true;
        procedure = found->procedure;
        // Only collected here: destroying one takes the lock and erases from this very map.
        for (auto& [number, entry] : Tables().windows)
            if (entry.ownerWindow == window && !entry.destroying)
                owned.push_back(Handle(number));
    }
    // The map has no order of its own; sorting by handle makes the order of destruction
    // repeatable.
    std::sort(owned.begin(), owned.end());
    for (HWND other : owned)
        Destroy(other);
    // Told while the record is still in the table, so the presentation can still query the window.
    NotifyPresentation(window, kPresentDestroyed);
    procedure(window, WM_DESTROY, 0, 0);
    // The list is read afresh for each child, since the handlers run in between may destroy or
    // create others.
    for (;;) {
        HWND child = nullptr;
        {
            std::lock_guard guard(LayerLock());
            if (Window* found = FindWindowLocked(window))
                for (HWND candidate : found->children) {
                    Window* entry = FindWindowLocked(candidate);
                    // A child already being destroyed further up the call stack is passed over;
                    // picking it would make Destroy return at once and this loop run forever.
                    if (entry && !entry->destroying) {
                        child = candidate;
                        break;
                    }
                }
        }
        if (!child)
            break;
        Destroy(child);
    }
    procedure(window, WM_NCDESTROY, 0, 0);
    // Queued messages, socket entries and the record go in one hold of the lock, so no other
    // holder sees the window half removed.
    std::lock_guard guard(LayerLock());
    DropMessagesLocked(window);
    ForgetSocketWindowLocked(window);
    // Looked up again, because the record found at the start belongs to an earlier hold of the
    // lock and handlers have run since.
    if (Window* found = FindWindowLocked(window)) {
        Unlink(window, *found);
        Tables().windows.erase(Number(window));
        // Without this FindWindowLocked would hand out the erased record from the recent slot.
        Tables().Erased(Number(window));
    }
}

// The system's colours for a WM_CTLCOLOR* message: window text on the window colour for edit
// fields and lists, on the button face for the rest.
LRESULT SystemControlColours(UINT message, HDC dc) {
    // The brush returned matches the background colour set in dc: white for edit fields and lists,
    // light grey (192, 192, 192) for the rest.
    bool window_colour = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(window_colour ? COLOR_WINDOW : COLOR_BTNFACE));
    return reinterpret_cast<LRESULT>(GetStockObject(window_colour ? WHITE_BRUSH : LTGRAY_BRUSH));
}

// Applies change to the window's record with the layer locked; false when the window is gone.
template <typename Change> bool Update(HWND window, Change change) {
    // change runs with the lock held, so it should keep to the record and to functions named
    // ...Locked. Messages and notifications are sent after Update returns.
    std::lock_guard guard(LayerLock());
    Window* found = FindWindowLocked(window);
    if (!found)
        return false;
    change(*found);
    return true;
}

// The size bytes at index of a window's extra bytes; null, with ERROR_INVALID_INDEX, when they
// are not all there.
unsigned char* ExtraBytes(Window& window, int index, size_t size) {
    // The sign is tested first, as the cast would turn a negative index into a huge one. With 8
    // extra bytes and a size of 4, index 4 fits (4 + 4 = 8) and index 5 does not.
    if (index < 0 || static_cast<size_t>(index) + size > window.extra.size()) {
        SetLastError(1413); // ERROR_INVALID_INDEX
        return nullptr;
    }
    return window.extra.data() + index;
}

// A value of the extra bytes (0 when out of range), and one set there (giving the old one back).
template <typename Value> Value ReadExtra(Window& window, int index) {
    // Copied bytewise because the index need not be aligned for Value.
    Value value = 0;
    if (const unsigned char* at = ExtraBytes(window, index, sizeof value))
        memcpy(&value, at, sizeof value);
    return value;
}

// Out of range, nothing is stored and the result is 0, so the last error has to tell that from an
// old value of 0.
template <typename Value> Value SwapExtra(Window& window, int index, Value value) {
    Value old = 0;
    if (unsigned char* at = ExtraBytes(window, index, sizeof value)) {
        memcpy(&old, at, sizeof old);
        memcpy(at, &value, sizeof value);
    }
    return old;
}

// Windows whose size the user sets (overlapped ones and those with a sizing border) are asked
// WM_GETMINMAXINFO whenever their size is set, and kept within its tracking sizes.
bool AsksMinMax(DWORD style) {
    // A style with neither WS_POPUP nor WS_CHILD is an overlapped window.
    return (style & WS_THICKFRAME) || !(style & (WS_POPUP | WS_CHILD));
}

// Fills in default limits, lets the window change them, then clamps. With the defaults a width of
// 50 becomes 112 and one of 2000 becomes 1024 + 8 + 8 = 1040. It sends a message, so the lock must
// not be held and the window may be gone afterwards.
void KeepWithinTrackingSizes(HWND window, int& width, int& height) {
    MINMAXINFO limits{};
    limits.ptMaxSize = POINT{1024 + 2 * kSizingFrame, 768 + 2 * kSizingFrame};
    limits.ptMaxPosition = POINT{-kSizingFrame, -kSizingFrame};
    limits.ptMinTrackSize = POINT{112, 27};
    limits.ptMaxTrackSize = POINT{1024 + 2 * kSizingFrame + 8, 768 + 2 * kSizingFrame + 8};
    SendMessageA(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    // std::clamp needs its low bound to be no greater than its high one; when a window answers a
    // maximum below its minimum, the minimum wins.
    LONG maxWidth = std::max(limits.ptMinTrackSize.x, limits.ptMaxTrackSize.x);
    LONG maxHeight = std::max(limits.ptMinTrackSize.y, limits.ptMaxTrackSize.y);
    width = static_cast<int>(std::clamp<LONG>(width, limits.ptMinTrackSize.x, maxWidth));
    height = static_cast<int>(std::clamp<LONG>(height, limits.ptMinTrackSize.y, maxHeight));
}

// The owed WM_SIZE and WM_MOVE of a window shown (or created visible) for the first time.
void SendFirstSize(HWND window) {
    bool owed = false;
    LONG width = 0, height = 0;
    POINT corner{};
    // The flag is cleared in the same hold of the lock that reads it, so a ShowWindow from within
    // the handlers below does not send the pair again.
    Update(window, [&](Window& entry) {
        owed = entry.needSize;
        entry.needSize = false;
        ClientSizeLocked(entry, width, height);
        POINT origin = ClientOriginLocked(entry);
        // A window at (10, 10) with a caption and a sizing frame has its client corner at (10 + 4,
        // 10 + 4 + 19) = (14, 33).
        corner = POINT{entry.rect.left + origin.x, entry.rect.top + origin.y};
    });
    if (!owed)
        return;
    SendMessageA(window, WM_SIZE, 0, MAKELPARAM(width, height));
    SendMessageA(window, WM_MOVE, 0, MAKELPARAM(corner.x, corner.y));
}

} // namespace

// The icon is found through the class name kept in the window's record; null when the window is
// gone or its class has no icon.
HICON ClassIconLocked(HWND window) {
    Window* found = FindWindowLocked(window);
    const WindowClass* windowClass = found ? FindClassLocked(found->className.c_str()) : nullptr;
    return windowClass ? windowClass->icon : nullptr;
}

// Only sets marks; UpdateWindow later acts on them. Children are marked too unless the window has
// WS_CLIPCHILDREN, in which case theirs stay as they were.
void InvalidateLocked(HWND window) {
    Window* found = FindWindowLocked(window);
    if (!found)
        return;
    found->invalid = true;
    if (!(found->style & WS_CLIPCHILDREN))
        for (HWND child : found->children)
            InvalidateLocked(child);
}

// The pointer is good while the lock is held: once it is released, another call may erase the
// record.
Window* FindWindowLocked(HWND window) {
    uintptr_t number = Number(window);
    RecentWindow& slot = Tables().recent[number % kRecentWindows];
    // The test for 0 keeps a null handle from matching an empty slot, whose number is also 0.
    if (number != 0 && slot.number == number)
        return slot.record;
    auto found = Tables().windows.find(number);
    if (found == Tables().windows.end())
        return nullptr;
    // The latest window looked up takes the slot over from another with the same low bits.
    slot = {number, &found->second};
    return &found->second;
}

// A window of 200 by 100 with a caption and a sizing frame has a client area of 200 - 8 = 192 by
// 100 - 8 - 19 = 73. One smaller than its frame gets 0, not a negative size.
void ClientSizeLocked(const Window& window, LONG& width, LONG& height) {
    LONG side, caption;
    FrameOf(window.style, window.exStyle, side, caption);
    width = std::max<LONG>(0, window.rect.right - window.rect.left - 2 * side);
    height = std::max<LONG>(0, window.rect.bottom - window.rect.top - 2 * side - caption);
}

// Relative to the window's own outer corner; callers add the window's position.
POINT ClientOriginLocked(const Window& window) {
    LONG side, caption;
    FrameOf(window.style, window.exStyle, side, caption);
    return POINT{side, side + caption};
}

// Returned as a shared pointer, so the queue outlives the lock even if the window is destroyed
// meanwhile.
std::shared_ptr<ThreadQueue> OwnerQueueLocked(HWND window) {
    Window* found = FindWindowLocked(window);
    return found ? found->owner : nullptr;
}

// Follows parents, not owners, and a window is not its own descendant. The limit of 64 levels ends
// the walk even if the links formed a circle.
bool IsDescendantLocked(HWND window, HWND ancestor) {
    for (int depth = 0; window && depth < 64; ++depth) {
        Window* found = FindWindowLocked(window);
        if (!found)
            return false;
        if (found->parent == ancestor)
            return true;
        window = found->parent;
    }
    return false;
}

// Drops the records of one thread's windows without sending them WM_DESTROY. Windows belong to the
// queue stored at their creation, compared here by address.
void ForgetThreadWindowsLocked(const ThreadQueue& queue) {
    auto& windows = Tables().windows;
    for (auto it = windows.begin(); it != windows.end();) {
        if (it->second.owner.get() != &queue) {
            ++it;
            continue;
        }
        // This call and the next read the number from the map element, so both must come before
        // the erase.
        ForgetSocketWindowLocked(Handle(it->first));
        Tables().Erased(it->first);
        it = windows.erase(it);
    }
}

// For a control to report to its parent; one without a parent reports to nobody. The message is
// sent, not posted, so when this returns the parent's handler has run and may have destroyed the
// control.
void NotifyParent(HWND control, WORD code) {
    HWND parent;
    int id;
    {
        std::lock_guard guard(LayerLock());
        Window* found = FindWindowLocked(control);
        if (!found || !found->parent)
            return;
        parent = found->parent;
        id = found->id;
    }
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
}

// Called at each window creation, but registers once. It must run without the layer's lock, which
// RegisterClassA takes itself.
void RegisterSystemClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct SystemClass {
            const char* name;
            WNDPROC procedure;
            int extra;
        };
        // The dialog class alone asks for extra bytes, where a dialog keeps its own values.
        const SystemClass kClasses[] = {
            {kButtonClass, ButtonProcedure, 0},
            {kEditClass, EditProcedure, 0},
            {kStaticClass, StaticProcedure, 0},
            {kListBoxClass, ListBoxProcedure, 0},
            {kComboBoxClass, ComboBoxProcedure, 0},
            {kDialogClassName, DialogClassProcedure, DLGWINDOWEXTRA},
        };
        for (const SystemClass& entry : kClasses) {
            WNDCLASSA windowClass{};
            windowClass.lpfnWndProc = entry.procedure;
            windowClass.cbWndExtra = entry.extra;
            windowClass.lpszClassName = entry.name;
            RegisterClassA(&windowClass);
        }
    });
}

} // namespace trovanda::platform

using namespace trovanda::platform;

extern "C" {

ATOM WINAPI RegisterClassA(const WNDCLASSA* windowClass) {
    // A class name below 0x10000 would be an atom instead of a string, and registering needs a
    // string.
    if (!windowClass || !windowClass->lpfnWndProc || !windowClass->lpszClassName ||
        reinterpret_cast<uintptr_t>(windowClass->lpszClassName) < 0x10000 ||
        windowClass->cbWndExtra < 0 || windowClass->cbWndExtra > 40000) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard guard(LayerLock());
    // The search ignores case, so a name that differs from a registered one in case alone is
    // refused too.
    if (FindClassLocked(windowClass->lpszClassName)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto& classes = Tables().classes;
    // Slots of unregistered classes count as well. With 16384 in use the next atom would be
    // 0x10000, which no longer fits in 16 bits.
    if (classes.size() >= 0x10000u - kFirstAtom) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    classes.push_back({windowClass->lpszClassName, windowClass->lpfnWndProc, windowClass->style,
                       windowClass->hInstance, windowClass->cbWndExtra, windowClass->hIcon});
    // The class just added is the last one: the first ever registered gets 0xC000, the second
    // 0xC001.
    return static_cast<ATOM>(kFirstAtom + classes.size() - 1);
}

BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE instance) {
    (void)instance;
    std::lock_guard guard(LayerLock());
    auto* found = const_cast<WindowClass*>(FindClassLocked(className));
    if (!found) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // Windows keep the name of their class, not a link to it, so whether the class is in use is
    // found by comparing names.
    for (auto& [number, entry] : Tables().windows)
        if (strcasecmp(entry.className.c_str(), found->name.c_str()) == 0) {
            SetLastError(1412); // ERROR_CLASS_HAS_WINDOWS
            return FALSE;
        }
    // The slot stays, so atoms of other classes keep their meaning.
    found->procedure = nullptr;
    found->name.clear();
    return TRUE;
}

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                            int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID createParameter) {
    // This and CurrentQueue() come before the lock is taken below.
    RegisterSystemClasses();
    auto owner = CurrentQueue();
    HWND window;
    {
        std::lock_guard guard(LayerLock());
        const WindowClass* windowClass = FindClassLocked(className);
        if (!windowClass) {
            SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
            return nullptr;
        }
        // A message-only window is made as an ordinary top-level one without an owner. With
        // WS_CHILD it then fails the check below.
        if (parent == HWND_MESSAGE)
            parent = nullptr;
        else if (parent && !FindWindowLocked(parent)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        if ((style & WS_CHILD) && !parent) {
            SetLastError(1406); // ERROR_TLW_WITH_WSCHILD
            return nullptr;
        }
        // The handle comes after the checks, so a refused call leaves no record behind.
        window = AllocateHandleLocked();
        if (!window) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        // Creates the record. The reference stays good within this block, because the map's
        // elements do not move when it grows.
        Window& entry = Tables().windows[Number(window)];
        // Copied from the class, so SetWindowLongPtrA can replace the procedure of one window
        // without touching others of its class.
        entry.procedure = windowClass->procedure;
        entry.owner = owner;
        entry.className = windowClass->name;
        entry.instance = instance;
        // Top-level windows always clip their siblings; overlapped ones always have a caption.
        if (!(style & WS_CHILD))
            style |= WS_CLIPSIBLINGS | ((style & WS_POPUP) ? 0 : WS_CAPTION);
        // The style with the bits added above is what gets stored, so a later GetWindowLongA may
        // show more than the caller passed.
        entry.style = style;
        entry.exStyle = exStyle;
        entry.extra.assign(static_cast<size_t>(windowClass->windowExtra), 0);
        // CW_USEDEFAULT in x decides for y as well, and in width for height; the given y or height
        // is then ignored.
        if (x == CW_USEDEFAULT)
            x = y = 0;
        if (width == CW_USEDEFAULT)
            width = height = 0;
        // Negative sizes count as 0.
        entry.rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
        if (style & WS_CHILD) {
            entry.parent = parent;
            // For a child the menu argument carries the control's number, which NotifyParent later
            // puts into WM_COMMAND.
            entry.id = static_cast<int>(reinterpret_cast<intptr_t>(menu));
            // Cannot be null: the parent was found above in the same hold of the lock.
            FindWindowLocked(parent)->children.push_back(window);
        } else if (parent) {
            // The owner of a top-level window is the top-level window of the one given.
            HWND top = parent;
            // When a control is given as the owner, this climbs to the dialog or main window it
            // sits in.
            for (int depth = 0; depth < 64; ++depth) {
                Window* up = FindWindowLocked(top);
                if (!up || !up->parent)
                    break;
                top = up->parent;
            }
            entry.ownerWindow = top;
        }
    }
    // The clamped values also go into CREATESTRUCTA below, so WM_CREATE sees the size the window
    // really has.
    if (AsksMinMax(style) && !(style & WS_CHILD) && width > 0) {
        KeepWithinTrackingSizes(window, width, height);
        Update(window, [&](Window& entry) {
            entry.rect.right = entry.rect.left + width;
            entry.rect.bottom = entry.rect.top + height;
        });
    } else if (AsksMinMax(style)) {
        // Children with a sizing border, and windows created without a width, are asked too, but
        // the answer does not change their size.
        int ignoredWidth = 0, ignoredHeight = 0;
        KeepWithinTrackingSizes(window, ignoredWidth, ignoredHeight);
    }
    // Lives on the stack: a handler may read it during WM_NCCREATE and WM_CREATE but must not keep
    // its address.
    CREATESTRUCTA create{};
    create.lpCreateParams = createParameter;
    create.hInstance = instance;
    create.hMenu = menu;
    create.hwndParent = parent;
    create.cy = height;
    create.cx = width;
    create.y = y;
    create.x = x;
    create.style = static_cast<LONG>(style);
    create.lpszName = windowName;
    create.lpszClass = className;
    create.dwExStyle = exStyle;
    LPARAM createParam = reinterpret_cast<LPARAM>(&create);
    // A zero from WM_NCCREATE or a -1 from WM_CREATE gives the window up; after a refused
    // WM_NCCREATE no WM_CREATE is sent.
    if (!SendMessageA(window, WM_NCCREATE, 0, createParam) ||
        SendMessageA(window, WM_CREATE, 0, createParam) == -1) {
        // Goes through the full destruction, so children made before the failure go too. The
        // presentation then hears of a destroyed window whose creation it was not told of.
        DestroyWindow(window);
        return nullptr;
    }
    // Comes after WM_CREATE, so children created in that handler are announced before their
    // parent.
    NotifyPresentation(window, kPresentCreated);
    if (style & WS_VISIBLE) {
        SendMessageA(window, WM_SHOWWINDOW, TRUE, 0);
        SendFirstSize(window);
    }
    return window;
}

BOOL WINAPI DestroyWindow(HWND window) {
    // Also true for a window in the middle of its destruction: the call then succeeds, and Destroy
    // returns at once.
    if (!ProcedureOf(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    Destroy(window);
    return TRUE;
}

BOOL WINAPI IsWindow(HWND window) {
    std::lock_guard guard(LayerLock());
    return FindWindowLocked(window) ? TRUE : FALSE;
}

// Calls the procedure directly on the calling thread, past the queue. The lock is free by then, so
// the procedure may call back into the layer.
LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC procedure = ProcedureOf(window);
    if (!procedure) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return procedure(window, message, wParam, lParam);
}

// Window text is kept by this procedure: one that handles WM_NCCREATE, WM_SETTEXT or WM_GETTEXT
// without passing it on must look after the text itself.
LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (IsControlColourMessage(message))
        return SystemControlColours(message, reinterpret_cast<HDC>(wParam));
    switch (message) {
    case WM_NCCREATE: {
        auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        // A name below 0x10000 is a resource number, not a string to copy.
        if (create && create->lpszName && !IS_INTRESOURCE(create->lpszName))
            Update(window, [&](Window& entry) { entry.text = create->lpszName; });
        return TRUE;
    }
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_SETTEXT: {
        if (!Update(window, [&](Window& entry) {
                // A null lParam empties the text.
                entry.text = lParam ? reinterpret_cast<const char*>(lParam) : "";
            }))
            return FALSE;
        NotifyPresentation(window, kPresentText);
        return TRUE;
    }
    case WM_GETTEXT: {
        std::lock_guard guard(LayerLock());
        Window* found = FindWindowLocked(window);
        auto* buffer = reinterpret_cast<char*>(lParam);
        if (!found || !buffer || wParam == 0)
            return 0;
        // wParam counts the terminator: with 5 and the text "window", "wind" is copied and the
        // result is 4.
        size_t count = std::min<size_t>(found->text.size(), wParam - 1);
        memcpy(buffer, found->text.data(), count);
        buffer[count] = 0;
        return static_cast<LRESULT>(count);
    }
    case WM_GETTEXTLENGTH: {
        std::lock_guard guard(LayerLock());
        Window* found = FindWindowLocked(window);
        return found ? static_cast<LRESULT>(found->text.size()) : 0;
    }
    default:
        return 0;
    }
}

// ---- Window state ----

BOOL WINAPI EnableWindow(HWND window, BOOL enable) {
    // The result is whether the window was disabled before, not whether the call succeeded; FALSE
    // for a missing window is told apart by the last error.
    bool wasDisabled = false, changed = false;
    if (!Update(window, [&](Window& entry) {
            wasDisabled = (entry.style & WS_DISABLED) != 0;
            DWORD style = enable ? entry.style & ~WS_DISABLED : entry.style | WS_DISABLED;
            changed = style != entry.style;
            entry.style = style;
        })) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (changed) {
        // A disabled window must not keep the focus, so it gives it up before it hears WM_ENABLE.
        if (!enable && GetFocus() == window)
            SetFocus(nullptr);
        SendMessageA(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
        NotifyPresentation(window, kPresentEnabled);
    }
    return wasDisabled ? TRUE : FALSE;
}

BOOL WINAPI IsWindowEnabled(HWND window) {
    std::lock_guard guard(LayerLock());
    Window* found = FindWindowLocked(window);
    return found && !(found->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL WINAPI ShowWindow(HWND window, int command) {
    bool wasVisible = false, changed = false;
    // Commands other than SW_HIDE all just show the window; none changes its size here.
    bool show = command != SW_HIDE;
    if (!Update(window, [&](Window& entry) {
            wasVisible = (entry.style & WS_VISIBLE) != 0;
            changed = wasVisible != show;
            entry.style = show ? entry.style | WS_VISIBLE : entry.style & ~WS_VISIBLE;
            // The ...Locked form is needed, as Update already holds the lock.
            if (changed && show)
                InvalidateLocked(window);
        })) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (changed) {
        SendMessageA(window, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
        // WM_SHOWWINDOW comes before the owed WM_SIZE and WM_MOVE, the same order as in
        // CreateWindowExA.
        if (show)
            SendFirstSize(window);
        NotifyPresentation(window, kPresentShown);
    }
    return wasVisible ? TRUE : FALSE;
}

// The window and each of its parents must have WS_VISIBLE; an owner does not count. Beyond 64
// levels the answer is FALSE.
BOOL WINAPI IsWindowVisible(HWND window) {
    std::lock_guard guard(LayerLock());
    for (int depth = 0; depth < 64; ++depth) {
        Window* found = FindWindowLocked(window);
        if (!found || !(found->style & WS_VISIBLE))
            return FALSE;
        if (!found->parent)
            return TRUE;
        window = found->parent;
    }
    return FALSE;
}

BOOL WINAPI MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
    (void)repaint;
    // Works in three steps: read the style, ask the limits with the lock released, then store the
    // rectangle.
    DWORD style = 0;
    if (!Update(window, [&](Window& entry) { style = entry.style; })) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (AsksMinMax(style))
        KeepWithinTrackingSizes(window, width, height);
    bool moved = false, sized = false;
    LONG clientWidth = 0, clientHeight = 0;
    POINT origin{};
    // Looked up again, because the handler of WM_GETMINMAXINFO may have destroyed the window.
    if (!Update(window, [&](Window& entry) {
            RECT rect{x, y, x + std::max(width, 0), y + std::max(height, 0)};
            // Both comparisons need the old rectangle, so they come before it is overwritten. A
            // call that changes nothing sends no message.
            moved = rect.left != entry.rect.left || rect.top != entry.rect.top;
            sized = rect.right - rect.left != entry.rect.right - entry.rect.left ||
                    rect.bottom - rect.top != entry.rect.bottom - entry.rect.top;
            entry.rect = rect;
            ClientSizeLocked(entry, clientWidth, clientHeight);
            origin = ClientOriginLocked(entry);
        })) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // As SetWindowPos: WM_MOVE with the client area's position, WM_SIZE with its size.
    if (moved)
        SendMessageA(window, WM_MOVE, 0, MAKELPARAM(x + origin.x, y + origin.y));
    if (sized)
        SendMessageA(window, WM_SIZE, 0, MAKELPARAM(clientWidth, clientHeight));
    // One notification covers both changes, after the window itself has heard of them.
    if (moved || sized)
        NotifyPresentation(window, kPresentGeometry);
    return TRUE;
}

BOOL WINAPI GetClientRect(HWND window, LPRECT rect) {
    std::lock_guard guard(LayerLock());
    Window* found = FindWindowLocked(window);
    if (!found || !rect) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    LONG width, height;
    // Client coordinates start at the client corner, so left and top are 0 and the size is the
    // whole answer.
    ClientSizeLocked(*found, width, height);
    *rect = RECT{0, 0, width, height};
    return TRUE;
}

BOOL WINAPI GetWindowRect(HWND window, LPRECT rect) {
    std::lock_guard guard(LayerLock());
    Window* found = FindWindowLocked(window);
    if (!found || !rect) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // On screen: add each parent's client origin.
    RECT result = found->rect;
    // A child at (5, 5) in a top-level window at (10, 10) with a caption and a sizing frame is at
    // (5 + 10 + 4, 5 + 10 + 23) = (19, 38) on screen. Owners add nothing, since a top-level
    // position is already on screen.
    for (HWND up = found->parent; up;) {
        Window* parent = FindWindowLocked(up);
        if (!parent)
            break;
        POINT origin = ClientOriginLocked(*parent);
        LONG dx = parent->rect.left + origin.x, dy = parent->rect.top + origin.y;
        result = RECT{result.left + dx, result.top + dy, result.right + dx, result.bottom + dy};
        up = parent->parent;
    }
    *rect = result;
    return TRUE;
}

// The client area's top-left corner on screen.
static bool ClientCorner(HWND window, POINT& corner) {
    // GetWindowRect takes the lock itself, so it is called before the lock below, and the window
    // is looked up again afterwards.
    RECT rect;
    if (!GetWindowRect(window, &rect))
        return false;
    std::lock_guard guard(LayerLock());
    Window* found = FindWindowLocked(window);
    if (!found)
        return false;
    POINT origin = ClientOriginLocked(*found);
    corner = POINT{rect.left + origin.x, rect.top + origin.y};
    return true;
}

BOOL WINAPI ScreenToClient(HWND window, LPPOINT point) {
    POINT corner;
    if (!point || !ClientCorner(window, corner))
        return FALSE;
    // With a client corner at (14, 33) the screen point (20, 40) becomes (6, 7); ClientToScreen
    // adds the same corner back.
    point->x -= corner.x;
    point->y -= corner.y;
    return TRUE;
}

BOOL WINAPI ClientToScreen(HWND window, LPPOINT point) {
    POINT corner;
    if (!point || !ClientCorner(window, corner))
        return FALSE;
    point->x += corner.x;
    point->y += corner.y;
    return TRUE;
}

// The reverse of ClientSizeLocked: a client area of 192 by 73 with a caption and a sizing frame
// grows to 200 by 100. A menu adds no height.
BOOL WINAPI AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
    (void)menu;
    if (!rect)
        return FALSE;
    LONG side, caption;
    FrameOf(style, exStyle, side, caption);
    rect->left -= side;
    rect->right += side;
    rect->top -= side + caption;
    rect->bottom += side;
    return TRUE;
}

BOOL WINAPI InvalidateRect(HWND window, LPCRECT rect, BOOL erase) {
    (void)rect;
    (void)erase;
    if (window == nullptr)
        return TRUE; // Win32 then repaints every window
    {
        // The whole window is marked, whatever rect says. The block ends the lock before the
        // presentation is told.
        std::lock_guard guard(LayerLock());
        if (!FindWindowLocked(window)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        InvalidateLocked(window);
    }
    NotifyPresentation(window, kPresentInvalidated);
    return TRUE;
}

HWND WINAPI GetParent(HWND window) {
    std::lock_guard guard(LayerLock());
    Window* found = FindWindowLocked(window);
    if (!found) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // As Win32: a child's parent, a pop-up's owner, nothing for an overlapped window.
    if (found->style & WS_CHILD)
        return found->parent;
    // An overlapped window that has an owner still gives null here; GetWindow with GW_OWNER
    // returns that owner.
    return (found->style & WS_POPUP) ? found->ownerWindow : nullptr;
}

HWND WINAPI GetWindow(HWND window, UINT relation) {
    std::lock_guard guard(LayerLock());
    Window* found = FindWindowLocked(window);
    if (!found) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    switch (relation) {
    case GW_OWNER:
        return found->ownerWindow;
    case GW_CHILD:
        return found->children.empty() ? nullptr : found->children.front();
    case GW_HWNDNEXT:
    case GW_HWNDPREV: {
        // Siblings are known only through a parent's list, so a top-level window has neither a
        // next nor a previous one.
        Window* parent = found->parent ? FindWindowLocked(found->parent) : nullptr;
        if (!parent)
            return nullptr;
        auto& siblings = parent->children;
        auto at = std::find(siblings.begin(), siblings.end(), window);
        if (at == siblings.end())
            return nullptr;
        if (relation == GW_HWNDNEXT)
            return at + 1 == siblings.end() ? nullptr : *(at + 1);
        // The previous window is the one before it in the parent's list, where new children are
        // added at the end.
        return at == siblings.begin() ? nullptr : *(at - 1);
    }
    default:
        return nullptr;
    }
}

BOOL WINAPI SetWindowTextA(HWND window, LPCSTR text) {
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Sent as a message, so a control with its own handling of WM_SETTEXT sees the change.
    return SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int WINAPI GetWindowTextA(HWND window, LPSTR buffer, int size) {
    // Terminated first, so the caller finds an empty string even when the window is gone or its
    // procedure writes nothing.
    if (buffer && size > 0)
        buffer[0] = 0;
    if (!IsWindow(window) || !buffer || size <= 0)
        return 0;
    return static_cast<int>(SendMessageA(window, WM_GETTEXT, static_cast<WPARAM>(size),
                                         reinterpret_cast<LPARAM>(buffer)));
}

// For a missing window SendMessageA gives 0 and sets the last error.
int WINAPI GetWindowTextLengthA(HWND window) {
    return static_cast<int>(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0));
}

int WINAPI GetClassNameA(HWND window, LPSTR buffer, int size) {
    std::lock_guard guard(LayerLock());
    Window* found = FindWindowLocked(window);
    if (!found || !buffer || size <= 0)
        return 0;
    // The name is spelled as it was registered, not as the caller of CreateWindowExA wrote it, and
    // is cut to leave room for the terminator.
    size_t count = std::min<size_t>(found->className.size(), static_cast<size_t>(size) - 1);
    memcpy(buffer, found->className.data(), count);
    buffer[count] = 0;
    return static_cast<int>(count);
}

LONG_PTR WINAPI GetWindowLongPtrA(HWND window, int index) {
    std::lock_guard guard(LayerLock());
    Window* found = FindWindowLocked(window);
    if (!found) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index) {
    case GWL_STYLE:
        // Widened through LONG, so a style with the top bit set, such as WS_POPUP, comes out
        // negative, as it does from GetWindowLongA.
        return static_cast<LONG_PTR>(static_cast<LONG>(found->style));
    case GWL_EXSTYLE:
        return static_cast<LONG_PTR>(static_cast<LONG>(found->exStyle));
    case GWL_ID:
        return found->id;
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(found->procedure);
    case GWLP_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(found->instance);
    case GWLP_HWNDPARENT:
        // A child gives its parent; a top-level window gives its owner, or null without one.
        return reinterpret_cast<LONG_PTR>(found->parent ? found->parent : found->ownerWindow);
    case GWLP_USERDATA:
        return found->userData;
    default:
        // Reads as many bytes as a LONG_PTR has. A negative index not listed above ends here too
        // and fails with ERROR_INVALID_INDEX.
        return ReadExtra<LONG_PTR>(*found, index);
    }
}

LONG_PTR WINAPI SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
    std::lock_guard guard(LayerLock());
    Window* found = FindWindowLocked(window);
    if (!found) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    LONG_PTR old = 0;
    switch (index) {
    case GWL_STYLE:
        old = static_cast<LONG>(found->style);
        // Stores the bits and nothing more: changing WS_VISIBLE or WS_DISABLED this way sends no
        // message and tells the presentation nothing, unlike ShowWindow and EnableWindow.
        found->style = static_cast<DWORD>(value);
        return old;
    case GWL_EXSTYLE:
        old = static_cast<LONG>(found->exStyle);
        found->exStyle = static_cast<DWORD>(value);
        return old;
    case GWL_ID:
        old = found->id;
        found->id = static_cast<int>(value);
        return old;
    case GWLP_WNDPROC:
        old = reinterpret_cast<LONG_PTR>(found->procedure);
        // A null procedure is not stored, because ProcedureOf returns null to say that the window
        // is gone.
        if (value)
            found->procedure = reinterpret_cast<WNDPROC>(value);
        return old;
    case GWLP_USERDATA:
        old = found->userData;
        found->userData = value;
        return old;
    default:
        return SwapExtra<LONG_PTR>(*found, index, value);
    }
}

// A non-negative index is four bytes of the window's extra bytes.
LONG WINAPI GetWindowLongA(HWND window, int index) {
    if (index < 0)
        return static_cast<LONG>(GetWindowLongPtrA(window, index));
    // Exactly the size of a LONG is read, so two values four bytes apart do not overlap, as they
    // could through GetWindowLongPtrA on a 64-bit build.
    LONG value = 0;
    if (!Update(window, [&](Window& entry) { value = ReadExtra<LONG>(entry, index); }))
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return value;
}

LONG WINAPI SetWindowLongA(HWND window, int index, LONG value) {
    if (index < 0)
        return static_cast<LONG>(SetWindowLongPtrA(window, index, value));
    LONG old = 0;
    if (!Update(window, [&](Window& entry) { old = SwapExtra<LONG>(entry, index, value); }))
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return old;
}

// The screen size and the smallest tracking size are written out again in KeepWithinTrackingSizes;
// change both together. An index not listed gives 0.
int WINAPI GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXSCREEN:
        return 1024;
    case SM_CYSCREEN:
        return 768;
    case SM_CYCAPTION:
        return kCaption;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return kDialogFrame;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return kSizingFrame;
    case SM_CXMINTRACK:
        return 112;
    case SM_CYMINTRACK:
        return 27;
    default:
        return 0;
    }
}

// SystemControlColours pairs the window and button-face colours with the stock white and light
// grey brushes, so a new value here needs a matching brush there. Other indexes give black.
DWORD WINAPI GetSysColor(int index) {
    switch (index) {
    case COLOR_WINDOW:
        return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT:
        return RGB(0, 0, 0);
    case COLOR_BTNFACE:
        return RGB(192, 192, 192);
    default:
        return RGB(0, 0, 0);
    }
}

} // extern "C"
