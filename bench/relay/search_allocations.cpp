// Heap allocations made by the door's own code during a text-mode search of a 1 MB answer. The
// program's malloc family counts every allocation while the search runs and walks the stack to
// the first caller outside the C and C++ run-time libraries: an allocation counts as the door's
// when that caller lies in libtrovan32 (the door calling new, malloc or a run-time function that
// allocates). Those of the platform layer and the host are counted apart, for comparison.
//
//   search_allocations [kilobytes]     (default 1000)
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

int main(int argc, char** argv) {
    size_t kilobytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000;
    void* warm[4];
    backtrace(warm, 4); // loads the unwinder before anything is counted
    ArchieLikeServer server(ArchieLikeServer::Mode::Dialogue, MakeArchieAnswer(kilobytes * 1000));
    BenchDirectory directory(server.port());
    auto door = LoadDoor();
    dl_iterate_phdr(NoteModule, nullptr);
    if (modules.door.begin == 0) {
        fprintf(stderr, "libtrovan32 is not mapped\n");
        return 1;
    }
    int screen = ::open("/dev/null", O_WRONLY);
    CountingCaller caller(screen);
    if (!RunTextSession(*door, caller, std::chrono::seconds(120))) {
        fprintf(stderr, "the door's session did not end\n");
        return 1;
    }
    counting = false;
    printf("text-mode search of a %zu kB answer, allocations while it ran:\n", kilobytes);
    printf("  by the door's code:        %ld (aim: 0)\n", doorAllocations.load());
    printf("  by the platform layer:     %ld\n", platformAllocations.load());
    printf("  by the host and the bench: %ld\n", otherAllocations.load());
    ::close(screen);
    return doorAllocations.load() == 0 ? 0 : 1;
}
