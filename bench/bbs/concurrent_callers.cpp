// Six telnet callers searching at once through trovanda-bbs, each relayed a large answer from
// trovanda-archie, against one caller alone doing the same search, in the same run:
//
//   concurrent_callers [megabytes per answer] [rounds]     (defaults 20 and 3)
//
// A round is one caller alone, then six together. A caller's time runs from its "N" (search now)
// to the last line of the answer on its screen; one node's rate is the answer over the lone
// caller's time, the aggregate rate six answers over the time until the last of the six has its
// answer. The ratio aggregate / (6 x one node's rate) is 1 when six nodes relay side by side as
// fast as one, and about 1/6 when they relay one after another. Also printed: when each of the
// six finished (in lone-caller times), and the CPU the host used while the answers came, in
// cores (near one core while six relay, the host's single runner is the limit).
//
// The Archie server writes the prompt after the find answer only a while after the answer
// (--fault-stall-prompt), so that the measured time ends with the relay of the answer itself, and
// every other prompt a short while after the text before it (--prompt-gap), as a server on a
// real network would.
// The whole run is bounded; a step that does not happen in time ends it with a failure.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bbs_peers.h"
#include "process_usage.h"
#include "telnet_test_client.h"

using namespace trovanda::test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

constexpr int kCallers = 6;
constexpr char kMenuEnd[] = "Search [N]ow!   [H]elp   [B]ack";
constexpr char kDownloadQuestion[] = "Download Results (ZModem)? (Y/N)";
constexpr char kFindText[] = "relay-bulk.dat"; // the one file of the index, found exactly
// How the line of the one hit ends (the date and the name), which ends the answer; the echo of
// the find command does not hold it.
constexpr char kAnswerEnd[] = "1992  relay-bulk.dat";
// The prompt after the answer (the fifth of a session: login, three settings, find) waits this
// long: the answer's end is timed apart from the end of the search.
constexpr char kPromptStall[] = "4000@5";
constexpr char kPromptGapMs[] = "20";
constexpr auto kRunLimit = 600s;

const Clock::time_point runDeadline = Clock::now() + kRunLimit;

std::chrono::milliseconds Left() {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(runDeadline - Clock::now());
    return std::max(left, 0ms);
}

[[noreturn]] void Fail(const std::string& what) {
    fprintf(stderr, "concurrent_callers: %s\n", what.c_str());
    fflush(stderr);
    // The servers are ended by their destructors; exit() would skip them.
    throw std::runtime_error(what);
}

// A caller at the menu with the find text typed in.
std::unique_ptr<TelnetTestClient> CallerReady(uint16_t port) {
    auto caller = std::make_unique<TelnetTestClient>();
    if (!caller->Connect(port) || !caller->WaitFor(kMenuEnd, std::min(Left(), 20000ms)))
        Fail("a caller did not get the menu");
    size_t mark = caller->mark();
    caller->Send(std::string("f") + kFindText + "\r");
    if (!caller->WaitForAfter(mark, std::string("[F]ind what             : ") + kFindText,
                              std::min(Left(), 20000ms)) ||
        !caller->WaitForAfter(mark, kMenuEnd, std::min(Left(), 20000ms)))
        Fail("a caller could not type the find text");
    return caller;
}

// Starts the search; returns when the answer's last line is on the caller's screen, and after
// that finishes the search and leaves the board. The time is when the answer was complete.
// answered runs at that moment.
Clock::time_point SearchAndLeave(TelnetTestClient& caller, Clock::time_point& started,
                                 const std::function<void()>& answered) {
    size_t mark = caller.mark();
    started = Clock::now();
    caller.Send("n");
    if (!caller.WaitForAfter(mark, kAnswerEnd, std::min(Left(), 120000ms)))
        Fail("a caller did not get the whole answer in time");
    Clock::time_point done = Clock::now();
    answered();
    if (!caller.WaitForAfter(mark, kDownloadQuestion, std::min(Left(), 60000ms)))
        Fail("a caller got the answer but not the download question");
    caller.Send("nb");
    if (!caller.WaitForClose(std::min(Left(), 20000ms)))
        Fail("a caller was not let go after leaving");
    return done;
}

struct Round {
    double alone = 0;        // seconds
    double aloneCores = 0;   // host CPU while the lone caller's answer came, in cores
    std::vector<double> six; // seconds, each caller's
    double sixWall = 0;      // seconds until the last of the six had its answer
    double sixCores = 0;     // host CPU until then, in cores
};

Round RunRound(const BbsServer& bbs) {
    Round round;
    {
        auto caller = CallerReady(bbs.port());
        Clock::time_point started;
        double cpuBefore = ProcessCpuSeconds(bbs.pid());
        Clock::time_point done = SearchAndLeave(
            *caller, started, [&] { round.aloneCores = ProcessCpuSeconds(bbs.pid()) - cpuBefore; });
        round.alone = std::chrono::duration<double>(done - started).count();
        round.aloneCores /= round.alone;
    }
    std::vector<std::unique_ptr<TelnetTestClient>> callers;
    for (int k = 0; k < kCallers; ++k)
        callers.push_back(CallerReady(bbs.port()));
    std::vector<Clock::time_point> started(kCallers), done(kCallers);
    std::atomic<int> failures{0};
    std::atomic<int> answered{0};
    double cpuBefore = ProcessCpuSeconds(bbs.pid());
    double cpuUsed = 0;
    std::vector<std::thread> threads;
    for (int k = 0; k < kCallers; ++k) {
        threads.emplace_back([&, k] {
            try {
                done[k] = SearchAndLeave(*callers[k], started[k], [&] {
                    if (++answered == kCallers)
                        cpuUsed = ProcessCpuSeconds(bbs.pid()) - cpuBefore;
                });
            } catch (const std::exception&) {
                ++failures;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    if (failures > 0)
        Fail("the six callers did not all finish");
    Clock::time_point first = *std::min_element(started.begin(), started.end());
    Clock::time_point last = *std::max_element(done.begin(), done.end());
    round.sixWall = std::chrono::duration<double>(last - first).count();
    round.sixCores = cpuUsed / round.sixWall;
    for (int k = 0; k < kCallers; ++k)
        round.six.push_back(std::chrono::duration<double>(done[k] - started[k]).count());
    return round;
}

int Run(size_t megabytes, int rounds) {
    if (BbsServer::Program().empty() || ArchieServer::Program().empty()) {
        fprintf(stderr, "concurrent_callers: trovanda-bbs and trovanda-archie must be built\n");
        return 77;
    }
    // tmpfs when there is one (the host's work folder, where the door writes its results files,
    // is in it), so that the file system does not hide the relay's own cost.
    ScratchFolder scratch(fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp");
    if (scratch.path().empty())
        Fail("no scratch folder");
    fs::create_directories(scratch.path() / "index");
    WriteListing(scratch.path() / "index" / "ftp.bulk.example.ls-lR", "ftp.bulk.example",
                 {kFindText});
    size_t answerBytes = megabytes * 1000 * 1000;
    ArchieServer archie;
    BbsServer bbs;
    std::string error;
    if (!archie.Start(scratch.path() / "index",
                      {"--prompt-gap", kPromptGapMs, "--fault-stall-prompt", kPromptStall,
                       "--fault-long-line", std::to_string(answerBytes)},
                      error))
        Fail(error);
    if (!bbs.Start(scratch.path() / "bbs", archie.address(), {}, error))
        Fail(error);

    double mb = static_cast<double>(answerBytes) / 1e6;
    printf("six callers through trovanda-bbs, answers of %.1f MB from trovanda-archie\n", mb);
    std::vector<double> ratios;
    for (int r = 0; r < rounds; ++r) {
        Round round = RunRound(bbs);
        double oneNode = mb / round.alone;
        double aggregate = kCallers * mb / round.sixWall;
        double ratio = aggregate / (kCallers * oneNode);
        ratios.push_back(ratio);
        std::vector<double> finished = round.six;
        std::sort(finished.begin(), finished.end());
        printf("round %d: one node %.1f MB/s (%.2f s, host CPU %.2f cores); six: aggregate "
               "%.1f MB/s (%.2f s, host CPU %.2f cores); ratio %.2f\n",
               r + 1, oneNode, round.alone, round.aloneCores, aggregate, round.sixWall,
               round.sixCores, ratio);
        printf("         the six had their answers after");
        for (double seconds : finished)
            printf(" %.1f", seconds / round.alone);
        printf(" lone-caller times\n");
    }
    std::sort(ratios.begin(), ratios.end());
    printf("ratio aggregate / (6 x one node): median %.2f, range %.2f-%.2f (aim: at least 0.8)\n",
           ratios[ratios.size() / 2], ratios.front(), ratios.back());
    if (bbs.Stop() != 0)
        Fail("trovanda-bbs did not end cleanly; its log:\n" + bbs.log());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    if (megabytes == 0 || rounds <= 0) {
        fprintf(stderr, "usage: concurrent_callers [megabytes per answer] [rounds]\n");
        return 2;
    }
    try {
        return Run(megabytes, rounds);
    } catch (const std::exception&) {
        return 1;
    }
}
