// CPU used by the door, the platform layer and the scripted host while a text-mode search waits
// on a server that says nothing, until the caller presses Ctrl-C. The door's wait loop calls
// HostYield without sleeping, so this measures whether the host's yield really waits.
//
//   idle_wait_cpu [seconds]     (default 10)
//
// Prints the process's CPU time (user + system) over the wait, as a share of the wall time.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench_peers.h"

using namespace trovanda::bench;
using Clock = std::chrono::steady_clock;

namespace {

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    ArchieLikeServer server(ArchieLikeServer::Mode::Silent, "");
    BenchDirectory directory(server.port());
    auto door = LoadDoor();
    int screen = ::open("/dev/null", O_WRONLY);
    BenchCaller caller(screen, std::chrono::seconds(seconds));

    double cpuBefore = CpuSeconds();
    auto wallBefore = Clock::now();
    if (!RunTextSession(*door, caller, std::chrono::seconds(seconds + 60))) {
        fprintf(stderr, "the door's session did not end\n");
        return 1;
    }
    double cpu = CpuSeconds() - cpuBefore;
    double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
    printf("search waiting on a silent server: %.2f s wall, %.3f s CPU (user + system)\n", wall,
           cpu);
    printf("CPU share of the wall time: %.2f %% (aim: under 1 %%)\n", 100.0 * cpu / wall);
    ::close(screen);
    return 0;
}
