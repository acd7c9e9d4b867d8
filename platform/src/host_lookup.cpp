// WSAAsyncGetHostByName and WSACancelAsyncRequest. Each look-up runs on a thread of its own, so
// the caller's thread (and every other node of the host) goes on; the answer is copied into the
// caller's buffer and posted to its window under the layer's lock, so a cancelled request never
// writes the buffer afterwards.
#include "winsock_state.h"

#include "posix/system_sockets.h"

#include <trovanda_platform.h>

#include <cstring>
#include <string>
#include <chrono>
#include <thread>
#include <unordered_map>

namespace trovanda::platform {

namespace {

namespace sys = system_sockets;

constexpr uintptr_t kLastTask = 65535; // task handles fit 16 bits

struct LookupTask {
    HWND window;
    UINT message;
    char* buffer;
    int bufferLength;
    uint64_t serial; // tells a reused handle from the cancelled request that had it before
};

struct LookupTables {
    std::unordered_map<uintptr_t, LookupTask> running;
    uintptr_t nextTask = 1;
    uint64_t nextSerial = 1;
};

LookupTables& Tables() {
    static LookupTables* tables = new LookupTables;
    return *tables;
}

uintptr_t AllocateTaskLocked() {
    auto& tables = Tables();
    for (uintptr_t tries = 0; tries < kLastTask; ++tries) {
        uintptr_t candidate = tables.nextTask;
        tables.nextTask = candidate == kLastTask ? 1 : candidate + 1;
        if (!tables.running.count(candidate))
            return candidate;
    }
    return 0;
}

int WinsockErrorOf(sys::LookupResult result) {
    switch (result) {
    case sys::LookupResult::kFound:
        return 0;
    case sys::LookupResult::kHostNotFound:
        return WSAHOST_NOT_FOUND;
    case sys::LookupResult::kTryAgain:
        return WSATRY_AGAIN;
    case sys::LookupResult::kNoRecovery:
        return WSANO_RECOVERY;
    case sys::LookupResult::kNoData:
        return WSANO_DATA;
    case sys::LookupResult::kTooSmall:
        return WSAENOBUFS;
    }
    return WSANO_RECOVERY;
}

void RunLookup(uintptr_t task, uint64_t serial, std::string name, char* buffer, int bufferLength,
               bool fail, bool slow) {
    if (slow)
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::vector<char> image(static_cast<size_t>(bufferLength));
    int needed = 0;
    sys::LookupResult result = sys::LookupResult::kHostNotFound;
    if (!fail)
        result = sys::LookUpHost(name.c_str(), image.data(), bufferLength,
                                 reinterpret_cast<uintptr_t>(buffer), &needed);

    std::lock_guard guard(LayerLock());
    auto& tables = Tables();
    auto found = tables.running.find(task);
    if (found == tables.running.end() || found->second.serial != serial)
        return; // cancelled
    LookupTask request = found->second;
    tables.running.erase(found);
    // A destroyed window gets neither the message nor the host entry.
    if (!OwnerQueueLocked(request.window))
        return;
    if (result == sys::LookupResult::kFound)
        memcpy(request.buffer, image.data(), static_cast<size_t>(needed));
    int length =
        result == sys::LookupResult::kFound || result == sys::LookupResult::kTooSmall ? needed : 0;
    PostLocked(request.window, request.message, static_cast<WPARAM>(task),
               WSAMAKEASYNCREPLY(length, WinsockErrorOf(result)));
}

} // namespace

void CancelAllLookupsLocked() {
    Tables().running.clear();
}

} // namespace trovanda::platform

using namespace trovanda::platform;

extern "C" {

HANDLE PASCAL WSAAsyncGetHostByName(HWND window, u_int message, const char* name, char* buffer,
                                    int bufferLength) {
    std::lock_guard guard(LayerLock());
    if (!StartedLocked())
        return nullptr;
    if (Faults() & kFaultLookupStart) {
        SetThreadError(WSAENOBUFS);
        return nullptr;
    }
    if (name == nullptr || buffer == nullptr || bufferLength <= 0) {
        SetThreadError(WSAEFAULT);
        return nullptr;
    }
    uintptr_t task = AllocateTaskLocked();
    if (task == 0) {
        SetThreadError(WSAENOBUFS);
        return nullptr;
    }
    uint64_t serial = Tables().nextSerial++;
    Tables().running[task] = {window, message, buffer, bufferLength, serial};
    try {
        std::thread(RunLookup, task, serial, std::string(name), buffer, bufferLength,
                    (Faults() & kFaultLookupAnswer) != 0, (Faults() & kFaultLookupSlow) != 0)
            .detach();
    } catch (const std::exception&) {
        Tables().running.erase(task);
        SetThreadError(WSAENOBUFS);
        return nullptr;
    }
    return reinterpret_cast<HANDLE>(task);
}

int PASCAL WSACancelAsyncRequest(HANDLE taskHandle) {
    std::lock_guard guard(LayerLock());
    if (!StartedLocked())
        return SOCKET_ERROR;
    // A task that has answered, or never was, leaves nothing to stop: that is no error either.
    Tables().running.erase(reinterpret_cast<uintptr_t>(taskHandle));
    return 0;
}

} // extern "C"
