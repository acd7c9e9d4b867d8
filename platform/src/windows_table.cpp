// Window classes and windows: registration, creation, destruction, sent messages and the default
// window procedure.
//
// Window handles are the numbers 1..65535 (the 16-bit build keeps them in 16 bits), handed out in
// turn so that a destroyed window's number is not reused soon and a stale handle fails instead of
// reaching a stranger.
#include "layer_state.h"

#include <cstring>
#include <strings.h>
#include <unordered_map>

namespace trovanda::platform {

namespace {

constexpr uintptr_t kLastHandle = 65535;
constexpr ATOM kFirstAtom = 0xC000;

struct WindowClass {
    std::string name;
    WNDPROC procedure = nullptr;
    UINT style = 0;
    HINSTANCE instance = nullptr;
};

struct Window {
    WNDPROC procedure = nullptr;
    std::shared_ptr<ThreadQueue> owner;
    HWND parent = nullptr;
    DWORD style = 0;
    std::string text;
    bool destroying = false; // WM_DESTROY is under way; still a window until it returns
};

struct WindowTables {
    std::vector<WindowClass> classes; // the atom is kFirstAtom + index
    std::unordered_map<uintptr_t, Window> windows;
    uintptr_t nextHandle = 1;
};

WindowTables& Tables() {
    static WindowTables* tables = new WindowTables;
    return *tables;
}

uintptr_t Number(HWND window) {
    return reinterpret_cast<uintptr_t>(window);
}

Window* FindLocked(HWND window) {
    auto found = Tables().windows.find(Number(window));
    return found == Tables().windows.end() ? nullptr : &found->second;
}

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

HWND AllocateHandleLocked() {
    auto& tables = Tables();
    for (uintptr_t tries = 0; tries < kLastHandle; ++tries) {
        uintptr_t candidate = tables.nextHandle;
        tables.nextHandle = candidate == kLastHandle ? 1 : candidate + 1;
        if (!tables.windows.count(candidate))
            return reinterpret_cast<HWND>(candidate);
    }
    return nullptr;
}

WNDPROC ProcedureOf(HWND window) {
    std::lock_guard guard(LayerLock());
    Window* found = FindLocked(window);
    return found ? found->procedure : nullptr;
}

// WM_DESTROY to the window and then to its children (parents first), WM_NCDESTROY the other way
// round; then the handle is gone with the messages still queued for it.
void Destroy(HWND window) {
    WNDPROC procedure;
    {
        std::lock_guard guard(LayerLock());
        Window* found = FindLocked(window);
        if (!found || found->destroying)
            return;
        found->destroying = true;
        procedure = found->procedure;
    }
    procedure(window, WM_DESTROY, 0, 0);
    for (;;) {
        HWND child = nullptr;
        {
            std::lock_guard guard(LayerLock());
            for (auto& [number, entry] : Tables().windows)
                if (entry.parent == window && !entry.destroying) {
                    child = reinterpret_cast<HWND>(number);
                    break;
                }
        }
        if (!child)
            break;
        Destroy(child);
    }
    procedure(window, WM_NCDESTROY, 0, 0);
    std::lock_guard guard(LayerLock());
    DropMessagesLocked(window);
    ForgetSocketWindowLocked(window);
    Tables().windows.erase(Number(window));
}

} // namespace

std::shared_ptr<ThreadQueue> OwnerQueueLocked(HWND window) {
    Window* found = FindLocked(window);
    return found ? found->owner : nullptr;
}

bool IsDescendantLocked(HWND window, HWND ancestor) {
    for (int depth = 0; window && depth < 64; ++depth) {
        Window* found = FindLocked(window);
        if (!found)
            return false;
        if (found->parent == ancestor)
            return true;
        window = found->parent;
    }
    return false;
}

void ForgetThreadWindowsLocked(const ThreadQueue& queue) {
    auto& windows = Tables().windows;
    for (auto it = windows.begin(); it != windows.end();) {
        if (it->second.owner.get() != &queue) {
            ++it;
            continue;
        }
        ForgetSocketWindowLocked(reinterpret_cast<HWND>(it->first));
        it = windows.erase(it);
    }
}

} // namespace trovanda::platform

using namespace trovanda::platform;

extern "C" {

ATOM WINAPI RegisterClassA(const WNDCLASSA* windowClass) {
    if (!windowClass || !windowClass->lpfnWndProc || !windowClass->lpszClassName ||
        reinterpret_cast<uintptr_t>(windowClass->lpszClassName) < 0x10000) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard guard(LayerLock());
    if (FindClassLocked(windowClass->lpszClassName)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto& classes = Tables().classes;
    if (classes.size() >= 0x10000u - kFirstAtom) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    classes.push_back({windowClass->lpszClassName, windowClass->lpfnWndProc, windowClass->style,
                       windowClass->hInstance});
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
    for (auto& [number, entry] : Tables().windows)
        if (entry.procedure == found->procedure) {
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
    auto owner = CurrentQueue();
    HWND window;
    {
        std::lock_guard guard(LayerLock());
        const WindowClass* windowClass = FindClassLocked(className);
        if (!windowClass) {
            SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
            return nullptr;
        }
        if (parent == HWND_MESSAGE)
            parent = nullptr;
        else if (parent && !FindLocked(parent)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        window = AllocateHandleLocked();
        if (!window) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        Window& entry = Tables().windows[Number(window)];
        entry.procedure = windowClass->procedure;
        entry.owner = owner;
        entry.parent = parent;
        entry.style = style;
    }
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
    if (!SendMessageA(window, WM_NCCREATE, 0, createParam) ||
        SendMessageA(window, WM_CREATE, 0, createParam) == -1) {
        DestroyWindow(window);
        return nullptr;
    }
    return window;
}

BOOL WINAPI DestroyWindow(HWND window) {
    if (!ProcedureOf(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    Destroy(window);
    return TRUE;
}

BOOL WINAPI IsWindow(HWND window) {
    std::lock_guard guard(LayerLock());
    return FindLocked(window) ? TRUE : FALSE;
}

LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC procedure = ProcedureOf(window);
    if (!procedure) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return procedure(window, message, wParam, lParam);
}

LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NCCREATE: {
        auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        if (create && create->lpszName) {
            std::lock_guard guard(LayerLock());
            if (Window* found = FindLocked(window))
                found->text = create->lpszName;
        }
        return TRUE;
    }
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_SETTEXT: {
        std::lock_guard guard(LayerLock());
        Window* found = FindLocked(window);
        if (!found)
            return FALSE;
        found->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        return TRUE;
    }
    case WM_GETTEXT: {
        std::lock_guard guard(LayerLock());
        Window* found = FindLocked(window);
        auto* buffer = reinterpret_cast<char*>(lParam);
        if (!found || !buffer || wParam == 0)
            return 0;
        size_t count = std::min<size_t>(found->text.size(), wParam - 1);
        memcpy(buffer, found->text.data(), count);
        buffer[count] = 0;
        return static_cast<LRESULT>(count);
    }
    case WM_GETTEXTLENGTH: {
        std::lock_guard guard(LayerLock());
        Window* found = FindLocked(window);
        return found ? static_cast<LRESULT>(found->text.size()) : 0;
    }
    default:
        return 0;
    }
}

} // extern "C"
