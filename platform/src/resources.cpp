// Modules and their resources: the tables that generated code registers (trovanda_resources.h),
// FindResource, LoadIcon, LoadCursor, GetModuleHandle, and LoadLibrary with its companions.
//
// A module is known by its load address (dladdr's dli_fbase): any address inside a plug-in, as
// its start-up passes for its instance, names the plug-in. Handles that LoadLibrary gives, and
// resource, icon and cursor handles, are small numbers.
#include "layer_state.h"

#include <trovanda_platform.h>
#include <trovanda_resources.h>

#include <dlfcn.h>
#include <link.h>
#include <map>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trovanda::platform {

namespace {

// Handle values fall into three ranges, and BaseOfLocked depends on them staying apart: 0 and 1
// mean the program, 0x10 to 0xFFFF are library numbers looked up in the table, and anything larger
// is taken as an address inside a module.
constexpr uintptr_t kProgramModule = 1; // GetModuleHandle(NULL)
constexpr uintptr_t kFirstLibrary = 0x10;
constexpr uintptr_t kLastHandle = 0xFFFF;
constexpr uintptr_t kArrowCursor = 0x7F00;

// An entry with a null handle only names a module and does not own it; PlatformModuleInstance
// makes those with 0 references. For an owned entry, references counts the LoadLibraryA calls not
// yet matched by FreeLibrary, while a single dlopen count is held.
struct Library {
    void* handle = nullptr;
    const void* base = nullptr;
    int references = 0;
};

// Shared by the functions below, which touch it with LayerLock held. The found list keeps its
// length when a table goes away, because a handle is a position in it.
struct ResourceTables {
    std::vector<std::pair<const void*, const PlatformResourceTable*>> tables; // by module base
    std::map<uintptr_t, Library> libraries;
    uintptr_t nextLibrary = kFirstLibrary;
    std::vector<const PlatformResource*> found; // HRSRC n and HICON n are found[n - 1]
};

// Allocated once and not destroyed, so a call that arrives while static objects are being torn
// down at exit still finds live tables.
ResourceTables& Tables() {
    static ResourceTables* tables = new ResourceTables;
    return *tables;
}

// Gives one comparable key for a module, whichever address inside it is asked about; null for a
// null address or one that belongs to no loaded object.
const void* ModuleBaseOf(const void* address) {
    Dl_info info{};
    if (!address || !dladdr(address, &info))
        return nullptr;
    return info.dli_fbase;
}

// The program's own headers are mapped in its image, so passing their address through ModuleBaseOf
// yields the same kind of base as every other lookup. The result is computed on the first call and
// kept.
const void* ProgramBase() {
    static const void* base = [] {
        const void* found = nullptr;
        dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void* out) {
                *static_cast<const void**>(out) = ModuleBaseOf(info->dlpi_phdr);
                return 1; // the first entry is the program
            },
            &found);
        return found;
    }();
    return base;
}

// The module base an instance or module handle stands for; lock held.
const void* BaseOfLocked(HINSTANCE instance) {
    auto number = reinterpret_cast<uintptr_t>(instance);
    if (number == 0 || number == kProgramModule)
        return ProgramBase();
    // A number not in the table gives null, which FindLocked turns into "not found".
    if (number <= kLastHandle) {
        auto found = Tables().libraries.find(number);
        return found == Tables().libraries.end() ? nullptr : found->second.base;
    }
    return ModuleBaseOf(instance);
}

// A resource is known either by name or by number: one that has a name does not match a numeric
// request, even if the ids agree. The name must not be null; FindLocked checks that first.
bool NameMatches(const PlatformResource& resource, LPCSTR name) {
    if (IS_INTRESOURCE(name))
        return !resource.name &&
               resource.id == static_cast<WORD>(reinterpret_cast<uintptr_t>(name));
    if (name[0] == '#') // "#3" is resource 3
        return !resource.name && resource.id == static_cast<WORD>(atoi(name + 1));
    return resource.name && strcasecmp(resource.name, name) == 0;
}

const PlatformResource* FindLocked(HINSTANCE instance, LPCSTR name, WORD type) {
    const void* base = BaseOfLocked(instance);
    if (!base || !name)
        return nullptr;
    // A module may have registered several tables, so the search goes on past the first one with
    // this base. When two entries match, the one registered earlier wins.
    for (auto& [module, table] : Tables().tables) {
        if (module != base)
            continue;
        for (int i = 0; i < table->count; ++i)
            if (table->resources[i].type == type && NameMatches(table->resources[i], name))
                return &table->resources[i];
    }
    return nullptr;
}

// Asking twice for the same resource gives the same handle while its table stays registered. The
// first resource ever found gets 1, so 0 remains free to mean failure.
uintptr_t HandleForLocked(const PlatformResource* resource) {
    auto& found = Tables().found;
    for (size_t i = 0; i < found.size(); ++i)
        if (found[i] == resource)
            return i + 1;
    found.push_back(resource);
    return found.size();
}

// Directories and devices are refused; a symbolic link counts as what it points to.
bool FileExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string ProgramDirectory() {
    char path[4096];
    // readlink writes no terminator, so one byte is held back for the zero stored below.
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return ".";
    path[length] = 0;
    std::string full(path);
    size_t slash = full.find_last_of('/');
    // "/opt/app/main" gives "/opt/app", without the trailing slash that LoadLibraryA adds itself.
    return slash == std::string::npos ? "." : full.substr(0, slash);
}

} // namespace

const PlatformDialogTemplate* FindDialogTemplate(HINSTANCE instance, LPCSTR name) {
    std::lock_guard guard(LayerLock());
    // The cast relies on resources of type 5 carrying a PlatformDialogTemplate as their data.
    const PlatformResource* resource = FindLocked(instance, name, 5);
    return resource ? static_cast<const PlatformDialogTemplate*>(resource->data) : nullptr;
}

} // namespace trovanda::platform

using namespace trovanda::platform;

extern "C" {

// The owning module is worked out from where the table itself lies, so the table has to be static
// data of that module rather than memory from the heap.
void PlatformRegisterResources(const PlatformResourceTable* table) {
    if (!table)
        return;
    std::lock_guard guard(LayerLock());
    Tables().tables.emplace_back(ModuleBaseOf(table), table);
}

// The table must still be mapped here, since its count and the addresses of its resources are read
// to clear the handles. Cleared slots stay in the list; erasing them would shift the handles after
// them.
void PlatformUnregisterResources(const PlatformResourceTable* table) {
    std::lock_guard guard(LayerLock());
    auto& tables = Tables().tables;
    for (auto it = tables.begin(); it != tables.end(); ++it)
        if (it->second == table) {
            tables.erase(it);
            break;
        }
    // Handles found in the table go stale: they no longer name anything.
    for (auto& entry : Tables().found)
        for (int i = 0; i < table->count; ++i)
            if (entry == &table->resources[i])
                entry = nullptr;
}

// Turns an address into a small handle. If a library's start-up code asks before LoadLibraryA has
// recorded the library, it gets a number of its own that leads to the same base.
HINSTANCE PlatformModuleInstance(const void* address) {
    const void* base = ModuleBaseOf(address);
    if (!base)
        return nullptr;
    if (base == ProgramBase())
        return reinterpret_cast<HINSTANCE>(kProgramModule);
    std::lock_guard guard(LayerLock());
    auto& libraries = Tables().libraries;
    for (auto& [number, library] : libraries)
        if (library.base == base)
            return reinterpret_cast<HINSTANCE>(number);
    // Not loaded with LoadLibrary: a handle that names the module without owning it.
    for (uintptr_t tries = kFirstLibrary; tries <= kLastHandle; ++tries) {
        // Numbers are handed out in turn and wrap from 0xFFFF to 0x10, so a freed one is not
        // reused at once. The loop tries each of the 0xFFF0 numbers at most once before giving up.
        uintptr_t number = Tables().nextLibrary;
        Tables().nextLibrary = number == kLastHandle ? kFirstLibrary : number + 1;
        if (!libraries.count(number)) {
            libraries[number] = Library{nullptr, base, 0};
            return reinterpret_cast<HINSTANCE>(number);
        }
    }
    return nullptr;
}

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName) {
    if (!moduleName)
        return reinterpret_cast<HMODULE>(kProgramModule);
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

// Types given by name are refused. The lock covers both the search and the handle, so the table
// cannot be unregistered between them.
HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
    if (!IS_INTRESOURCE(type)) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    std::lock_guard guard(LayerLock());
    const PlatformResource* resource =
        FindLocked(module, name, static_cast<WORD>(reinterpret_cast<uintptr_t>(type)));
    if (!resource) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HRSRC>(HandleForLocked(resource));
}

// Returns 1 and fills both outputs, or 0 and leaves them alone. The data pointer is the one in the
// registered table; nothing is copied.
int PlatformWindowIcon(HWND window, const void** data, DWORD* size) {
    if (!data || !size)
        return 0;
    std::lock_guard guard(LayerLock());
    auto number = reinterpret_cast<uintptr_t>(ClassIconLocked(window));
    const auto& found = Tables().found;
    // The system's icons have handles above the found list and no file of their own.
    if (number == 0 || number > found.size() || found[number - 1]->type != 14)
        return 0;
    *data = found[number - 1]->data;
    *size = found[number - 1]->size;
    return 1;
}

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name) {
    std::lock_guard guard(LayerLock());
    // A null instance does not mean the program here, as it does in BaseOfLocked. It selects the
    // system's icons, whose handle is their own number.
    if (!instance) {
        // The system's icons.
        if (IS_INTRESOURCE(name) && reinterpret_cast<uintptr_t>(name) >= 32512 &&
            reinterpret_cast<uintptr_t>(name) <= 32517)
            return reinterpret_cast<HICON>(reinterpret_cast<uintptr_t>(name));
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    const PlatformResource* resource = FindLocked(instance, name, 14);
    if (!resource) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HICON>(HandleForLocked(resource));
}

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name) {
    if (!instance && name == IDC_ARROW)
        return reinterpret_cast<HCURSOR>(kArrowCursor);
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

HMODULE WINAPI LoadLibraryA(LPCSTR fileName) {
    if (!fileName || !*fileName) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    std::string name(fileName);
    // Win32 callers pass "plugins\\tool.dll"; the test for a directory part below needs
    // "plugins/tool.dll".
    for (char& c : name)
        if (c == '\\')
            c = '/';
    std::vector<std::string> candidates;
    if (name.find('/') != std::string::npos)
        candidates.push_back(name);
    else {
        // A bare name is tried beside the program first, then in the current directory. Both
        // candidates contain a slash, which keeps dlopen from searching its own library paths.
        candidates.push_back(ProgramDirectory() + "/" + name);
        candidates.push_back("./" + name);
    }
    for (const std::string& path : candidates) {
        if (!FileExists(path))
            continue;
        // Called before the lock is taken, because the library's start-up code runs inside dlopen
        // and may call PlatformRegisterResources, which takes the same lock. A file that fails to
        // load does not end the search.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            continue;
        const void* base = nullptr;
        link_map* map = nullptr;
        // l_ld points at the dynamic section, which lies inside the library, so the base equals
        // the one its resource tables were registered under.
        if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map)
            base = ModuleBaseOf(map->l_ld);
        std::lock_guard guard(LayerLock());
        auto& libraries = Tables().libraries;
        // dlopen returns the same handle for a library already loaded, so a second load finds its
        // entry here and gives back the first number.
        for (auto& [number, library] : libraries)
            if (library.handle == handle) {
                ++library.references;
                dlclose(handle); // dlopen counted it once more
                return reinterpret_cast<HMODULE>(number);
            }
        for (uintptr_t tries = kFirstLibrary; tries <= kLastHandle; ++tries) {
            uintptr_t number = Tables().nextLibrary;
            Tables().nextLibrary = number == kLastHandle ? kFirstLibrary : number + 1;
            if (!libraries.count(number)) {
                libraries[number] = Library{handle, base, 1};
                return reinterpret_cast<HMODULE>(number);
            }
        }
        dlclose(handle);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

// Works only for entries that own a dlopen handle: the program's handle 1 and numbers that merely
// name a module end in ERROR_INVALID_HANDLE.
FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name) {
    void* handle = nullptr;
    {
        std::lock_guard guard(LayerLock());
        auto found = Tables().libraries.find(reinterpret_cast<uintptr_t>(module));
        if (found != Tables().libraries.end())
            handle = found->second.handle;
    }
    if (!handle) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!name || IS_INTRESOURCE(name)) { // ordinals mean nothing to a shared object
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    void* symbol = dlsym(handle, name);
    if (!symbol) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

BOOL WINAPI FreeLibrary(HMODULE module) {
    void* handle = nullptr;
    {
        std::lock_guard guard(LayerLock());
        auto& libraries = Tables().libraries;
        auto found = libraries.find(reinterpret_cast<uintptr_t>(module));
        if (found == libraries.end() || !found->second.handle) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // Two loads need two frees: references goes from 2 to 1 and the library stays; at 0 the
        // entry goes first, so its number stops resolving before the code is unloaded.
        if (--found->second.references == 0) {
            handle = found->second.handle;
            libraries.erase(found);
        }
    }
    // Closed after the lock is released, since unloading runs the library's exit code, which may
    // call back into the layer.
    if (handle)
        dlclose(handle);
    return TRUE;
}

} // extern "C"
