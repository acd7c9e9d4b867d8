// Relay of a 20 MB Archie answer through the door and the scripted host to the caller's screen
// and the results file, against a minimal loop that makes the same recv(246) and write calls on
// the same bytes from the same server, measured in the same run.
//
//   relay_throughput [megabytes] [runs]     (defaults 20 and 5)
//
// Prints both times (median of the runs), both rates and the ratio door / loop. A search that
// does not end within 30 s and one more per megabyte ends the program with exit status 1.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_peers.h"

using namespace trovanda::bench;
using Clock = std::chrono::steady_clock;

namespace {

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The reference: recv of at most 246 bytes, one write to the screen, one to the results file.
double ReferenceLoop(uint16_t port, int screenFd, size_t& relayed) {
    int results = ::open("reference.txt", O_RDWR | O_CREAT | O_TRUNC, 0600);
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    auto start = Clock::now();
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        perror("reference connect");
        std::exit(1);
    }
    char block[247];
    relayed = 0;
    for (;;) {
        ssize_t n = ::recv(fd, block, 246, 0);
        if (n <= 0)
            break;
        [[maybe_unused]] ssize_t a = ::write(screenFd, block, static_cast<size_t>(n));
        [[maybe_unused]] ssize_t b = ::write(results, block, static_cast<size_t>(n));
        relayed += static_cast<size_t>(n);
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ::close(fd);
    ::close(results);
    ::unlink("reference.txt");
    return seconds;
}

// A search that hangs ends the program with a failure once limit has passed.
double DoorRun(const trovanda::host::DoorPlugin& door, int screenFd, std::chrono::seconds limit) {
    BenchCaller caller(screenFd);
    auto start = Clock::now();
    RunTextSession(door, caller, limit);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20;
    int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    std::string answer = MakeArchieAnswer(megabytes * 1000 * 1000);
    ArchieLikeServer server(ArchieLikeServer::Mode::Dialogue, answer);
    BenchDirectory directory(server.port());
    auto door = LoadDoor();
    int screen = ::open("/dev/null", O_WRONLY);

    // Far more than a relay at the reference's pace needs (well under a second per megabyte).
    auto limit = std::chrono::seconds(30 + static_cast<long>(megabytes));
    std::vector<double> doorTimes, loopTimes;
    size_t relayed = 0;
    DoorRun(*door, screen, limit); // warm-up of both paths
    ReferenceLoop(server.rawPort(), screen, relayed);
    for (int i = 0; i < runs; ++i) {
        doorTimes.push_back(DoorRun(*door, screen, limit));
        loopTimes.push_back(ReferenceLoop(server.rawPort(), screen, relayed));
    }
    double doorTime = Median(doorTimes);
    double loopTime = Median(loopTimes);
    double mb = static_cast<double>(answer.size()) / 1e6;
    printf("answer: %.1f MB, %d runs each (median)\n", mb, runs);
    printf("reference recv(246)+write loop: %.3f s  %.0f MB/s\n", loopTime, mb / loopTime);
    printf("door + scripted host session:   %.3f s  %.0f MB/s\n", doorTime, mb / doorTime);
    printf("ratio door / loop: %.2f (aim: at most 1.3)\n", doorTime / loopTime);
    ::close(screen);
    return 0;
}
