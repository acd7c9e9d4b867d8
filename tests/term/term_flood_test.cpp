// trovanda-term against a board that sends faster than the terminal takes it in: the terminal's
// memory stays bounded (the socket's notifications are not queued again while one waits, and the
// socket is not read ahead while the program has not taken what was read) and SIGTERM ends it at
// once. The board is the test's own, on loopback: it offers the GUI option, then writes text as
// fast as the terminal takes it for a few seconds. The terminal runs headless.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "support/child_process.h"
#include "support/loopback.h"

namespace {

using namespace trovanda::test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Resident memory of a process in kilobytes (VmRSS), 0 when it cannot be read.
long ResidentKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// CPU seconds (user + system) of a process, from its stat line; 0 when it cannot be read.
double CpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    unsigned long user = 0, system = 0;
    if (sscanf(text.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu",
               &user, &system) != 2)
        return 0;
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

TEST(TerminalFlood, ABoardThatFloodsLeavesMemoryBoundedAndSigtermEndsIt) {
    constexpr auto kFlood = 6s;
    // Before, the queue grew about 2 MB a second, and ending took 4.6 s after an 8 s flood.
    constexpr long kMostGrowthKb = 8 * 1024;
    LoopbackListener board;
    ASSERT_TRUE(board.ok());
    ChildProcess terminal;
    std::string error;
    ASSERT_TRUE(terminal.Start(
        {TROVANDA_TERM_PROGRAM, "--headless", "127.0.0.1", "--port", std::to_string(board.port())},
        {.output = ChildProcess::Stream::Pipe, .errors = ChildProcess::Stream::SameAsOutput},
        error))
        << error;
    int connection = board.Accept(10000);
    ASSERT_GE(connection, 0) << "the terminal did not call";
    const std::string offer = "\xff\xfd\xc9"; // IAC DO 201: the board's GUI option
    ASSERT_TRUE(WriteAll(connection, offer));
    std::string answer = ReadFor(connection, 3, 10000);
    ASSERT_EQ(answer, "\xff\xfb\xc9") << "the terminal agrees to the GUI option";

    // Text in large writes; the writes block while the terminal does not read, and a send that
    // waits gives up after a while, so that the flood ends on time.
    timeval sendLimit{0, 200000};
    setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
    std::string text;
    while (text.size() < 256 * 1024)
        text += "flooding the terminal with text it has no use for\r\n";
    long residentBefore = ResidentKilobytes(terminal.pid());
    long mostResident = residentBefore;
    size_t sent = 0;
    double cpuBefore = CpuSeconds(terminal.pid());
    Clock::time_point floodEnd = Clock::now() + kFlood;
    Clock::time_point nextLook = Clock::now();
    while (Clock::now() < floodEnd) {
        ssize_t wrote = send(connection, text.data(), text.size(), MSG_NOSIGNAL);
        if (wrote > 0)
            sent += static_cast<size_t>(wrote);
        else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            break;
        if (Clock::now() >= nextLook) {
            mostResident = std::max(mostResident, ResidentKilobytes(terminal.pid()));
            nextLook = Clock::now() + 100ms;
        }
    }
    mostResident = std::max(mostResident, ResidentKilobytes(terminal.pid()));
    double cpu = CpuSeconds(terminal.pid()) - cpuBefore;
    ASSERT_EQ(terminal.Wait(0ms), -1) << "the terminal ended during the flood:\n"
                                      << terminal.output();

    Clock::time_point signalled = Clock::now();
    terminal.Signal(SIGTERM);
    int status = terminal.Wait(10s);
    double toEnd = std::chrono::duration<double>(Clock::now() - signalled).count();
    std::printf("[ FIGURES  ] %.0f MB sent in %.0f s, terminal CPU %.1f s, resident at most "
                "%ld KB (%ld KB before), ended %.2f s after SIGTERM\n",
                static_cast<double>(sent) / 1e6, std::chrono::duration<double>(kFlood).count(), cpu,
                mostResident, residentBefore, toEnd);
    close(connection);
    EXPECT_NE(status, -1) << "SIGTERM did not end the terminal within 10 s";
    EXPECT_LT(toEnd, 1.0) << "SIGTERM took this long to end the terminal";
#if !defined(__SANITIZE_ADDRESS__)
    // (AddressSanitizer keeps freed memory in quarantine: resident memory grows there anyway.)
    EXPECT_LT(mostResident - residentBefore, kMostGrowthKb)
        << "the terminal's memory grew with the flood";
#endif
    EXPECT_GT(sent, 1000000u) << "the terminal read little of the flood";
}

} // namespace
