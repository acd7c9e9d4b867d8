// Heap allocations made during a text-mode search, by the door's own code and by the platform
// layer, at several answer sizes in one run. The program's malloc family counts every allocation
// while the search runs and walks the stack to the first caller outside the C and C++ run-time
// libraries: an allocation counts as the door's when that caller lies in libtrovan32 (the door
// calling new, malloc or a run-time function that allocates), as the layer's when it lies in
// libtrovanda_platform; those of the host and the bench are counted apart. The door should make
// none, and the layer's count should not grow with the answer (its buffers are kept between
// polls and messages).
//
//   search_allocations [kilobytes ...]     (default 100 1000 20000)
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_peers.h"

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

struct Range {
    uintptr_t begin = 0;
    uintptr_t end = 0;
    bool Holds(uintptr_t address) const { return address >= begin && address < end; }
};

enum { kMaxRanges = 16 };

struct Modules {
    Range door;
    Range platform;
    Range runtime[kMaxRanges]; // libc, libstdc++, libgcc_s, the dynamic loader
    int runtimeCount = 0;
};

Modules modules;
std::atomic<bool> counting{false};
std::atomic<long> doorAllocations{0};
std::atomic<long> platformAllocations{0};
std::atomic<long> otherAllocations{0};
thread_local bool inHook = false;

bool IsRuntime(uintptr_t address) {
    for (int i = 0; i < modules.runtimeCount; ++i) {
        if (modules.runtime[i].Holds(address))
            return true;
    }
    return false;
}

int NoteModule(dl_phdr_info* info, size_t, void*) {
    const char* name = info->dlpi_name ? info->dlpi_name : "";
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD || !(header.p_flags & PF_X))
            continue;
        Range range{info->dlpi_addr + header.p_vaddr,
                    info->dlpi_addr + header.p_vaddr + header.p_memsz};
        if (strstr(name, "libtrovan32"))
            modules.door = range;
        else if (strstr(name, "libtrovanda_platform"))
            modules.platform = range;
        else if ((strstr(name, "libc.so") || strstr(name, "libstdc++") ||
                  strstr(name, "libgcc_s") || strstr(name, "ld-linux") ||
                  strstr(name, "libm.so")) &&
                 modules.runtimeCount < kMaxRanges)
            modules.runtime[modules.runtimeCount++] = range;
    }
    return 0;
}

__attribute__((noinline)) void CountAllocation() {
    if (!counting.load(std::memory_order_relaxed) || inHook)
        return;
    inHook = true;
    void* frames[32];
    int count = backtrace(frames, 32);
    // frames[0] is here, frames[1] the malloc-family entry; the allocation's caller follows.
    uintptr_t caller = 0;
    for (int i = 2; i < count; ++i) {
        uintptr_t address = reinterpret_cast<uintptr_t>(frames[i]);
        if (!IsRuntime(address)) {
            caller = address;
            break;
        }
    }
    if (modules.door.Holds(caller))
        ++doorAllocations;
    else if (modules.platform.Holds(caller))
        ++platformAllocations;
    else
        ++otherAllocations;
    inHook = false;
}

} // namespace

extern "C" {
__attribute__((noinline)) void* malloc(size_t size) {
    CountAllocation();
    return __libc_malloc(size);
}
__attribute__((noinline)) void* calloc(size_t count, size_t size) {
    CountAllocation();
    return __libc_calloc(count, size);
}
__attribute__((noinline)) void* realloc(void* block, size_t size) {
    CountAllocation();
    return __libc_realloc(block, size);
}
__attribute__((noinline)) void* memalign(size_t alignment, size_t size) {
    CountAllocation();
    return __libc_memalign(alignment, size);
}
__attribute__((noinline)) void* aligned_alloc(size_t alignment, size_t size) {
    CountAllocation();
    return __libc_memalign(alignment, size);
}
__attribute__((noinline)) int posix_memalign(void** block, size_t alignment, size_t size) {
    CountAllocation();
    *block = __libc_memalign(alignment, size);
    return *block ? 0 : 12;
}
void free(void* block) {
    __libc_free(block);
}
}

using namespace trovanda::bench;

namespace {

// Counts from the moment the caller starts the search until the door asks for the next menu key.
class CountingCaller : public BenchCaller {
  public:
    using BenchCaller::BenchCaller;
    char GetHotKey(std::string_view allowedKeys) override {
        counting = false;
        char key = BenchCaller::GetHotKey(allowedKeys);
        if (key == 'N')
            counting = true;
        return key;
    }
};

} // namespace

namespace {

struct Counts {
    long door = 0;
    long platform = 0;
    long other = 0;
};

// One text-mode search of an answer of that size, counted; false when the session did not end.
bool CountSearch(const trovanda::host::DoorPlugin& door, size_t kilobytes, int screen,
                 Counts& counts) {
    ArchieLikeServer server(ArchieLikeServer::Mode::Dialogue, MakeArchieAnswer(kilobytes * 1000));
    BenchDirectory directory(server.port());
    doorAllocations = platformAllocations = otherAllocations = 0;
    CountingCaller caller(screen);
    bool ended = RunTextSession(door, caller, std::chrono::seconds(120));
    counting = false;
    counts = {doorAllocations.load(), platformAllocations.load(), otherAllocations.load()};
    return ended;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<size_t> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::strtoul(argv[i], nullptr, 10));
    if (sizes.empty())
        sizes = {100, 1000, 20000};
    void* warm[4];
    backtrace(warm, 4); // loads the unwinder before anything is counted
    auto door = LoadDoor();
    dl_iterate_phdr(NoteModule, nullptr);
    if (modules.door.begin == 0) {
        fprintf(stderr, "libtrovan32 is not mapped\n");
        return 1;
    }
    int screen = ::open("/dev/null", O_WRONLY);
    printf("allocations during one text-mode search (from the search key to the next menu key):\n");
    printf("  answer kB   door's code   platform layer   host and bench\n");
    std::vector<Counts> all;
    for (size_t kilobytes : sizes) {
        Counts counts;
        if (!CountSearch(*door, kilobytes, screen, counts)) {
            fprintf(stderr, "the door's session did not end\n");
            return 1;
        }
        all.push_back(counts);
        printf("  %9zu   %11ld   %14ld   %14ld\n", kilobytes, counts.door, counts.platform,
               counts.other);
    }
    ::close(screen);
    bool doorNone = true;
    bool layerFlat = true;
    for (const Counts& counts : all) {
        doorNone = doorNone && counts.door == 0;
        // The first search may make a few more: tables that grow once, for good.
        layerFlat = layerFlat && counts.platform <= all.front().platform;
    }
    printf("door's code: %s (aim: 0 at every size)\n", doorNone ? "0" : "not 0");
    printf("platform layer: %s (aim: no more for a larger answer)\n",
           layerFlat ? "no more for a larger answer" : "grows with the answer");
    return doorNone && layerFlat ? 0 : 1;
}
