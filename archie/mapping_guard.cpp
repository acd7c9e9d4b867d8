#include "archie/mapping_guard.h"

#include <csetjmp>
#include <csignal>
#include <mutex>

namespace trovanda::archie {

namespace {

thread_local sigjmp_buf* guardedRead = nullptr;
struct sigaction previous {};

void OnBusError(int signal, siginfo_t* info, void* context) {
    if (sigjmp_buf* jump = guardedRead) {
        guardedRead = nullptr;
        siglongjmp(*jump, 1);
    }
    // Not a guarded read: the fault is what it always was. The handler that was there takes it,
    // or, as the faulting read runs again on return, the default ends the process.
    if (previous.sa_flags & SA_SIGINFO) {
        previous.sa_sigaction(signal, info, context);
        return;
    }
    if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
        return;
    }
    ::signal(SIGBUS, SIG_DFL);
}

void InstallHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, &previous);
    });
}

} // namespace

bool ReadMappingGuarded(const std::function<void()>& read) {
    InstallHandler();
    sigjmp_buf jump;
    sigjmp_buf* const outer = guardedRead;
    if (sigsetjmp(jump, 1) != 0) {
        guardedRead = outer;
        return false;
    }
    // The guard ends however `read` does, by an exception too.
    struct Restore {
        sigjmp_buf* outer;
        ~Restore() { guardedRead = outer; }
    } restore{outer};
    guardedRead = &jump;
    read();
    return true;
}

} // namespace trovanda::archie
