// What trovanda-bbs spends on each block it relays, and how long small searches take, for this
// build against a reference build of trovanda-bbs measured in the same run:
//
//   relay_cost [--reference PATH-TO-TROVANDA-BBS] [megabytes per answer] [rounds]
//                                                            (defaults: none, 20 and 3)
//
// Each round measures both builds, one after the other, so that the load of a shared machine
// falls on both alike; each build's figures are its medians over the rounds (the small searches'
// percentiles over all of its rounds' searches). For each build:
// - large answers (one long line, as concurrent_callers relays): one caller alone, host CPU time
//   per relayed 246-byte block (the door's receive size) and the rate; six callers at once, the
//   aggregate rate and the host's CPU in cores; then one caller alone again with strace -c -f
//   attached to the host, after the rounds, for its system calls per block (strace slows the host:
//   its time is not used);
// - small searches (answers of 5, 17 and 40 KB from many sites, as a real index gives): the time
//   from "N" to the download question, p50 and p99, one caller alone and six at once.
// Then the ratios of this build against the reference. The reference is another trovanda-bbs
// binary (built from an older commit in a scratch folder), which finds its own door and platform
// where it was built. The whole run is bounded; a step that does not happen in time ends it.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bbs_peers.h"
#include "process_usage.h"
#include "support/child_process.h"
#include "telnet_test_client.h"

using namespace trovanda::test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

constexpr int kCallers = 6;
constexpr double kBlockBytes = 246; // the door's receive size
constexpr char kMenuEnd[] = "Search [N]ow!   [H]elp   [B]ack";
constexpr char kDownloadQuestion[] = "Download Results (ZModem)? (Y/N)";
constexpr char kBulkName[] = "relay-bulk.dat";
constexpr char kBulkEnd[] = "1992  relay-bulk.dat";
constexpr int kSmallSearchesAlone = 30; // per round, ten of each size
constexpr int kSmallSearchesEach = 10;  // per caller and round, six at once
constexpr auto kRunLimit = 900s;

const Clock::time_point runDeadline = Clock::now() + kRunLimit;

std::chrono::milliseconds Left(std::chrono::milliseconds most) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(runDeadline - Clock::now());
    return std::clamp(left, 0ms, most);
}

[[noreturn]] void Fail(const std::string& what) {
    fprintf(stderr, "relay_cost: %s\n", what.c_str());
    fflush(stderr);
    throw std::runtime_error(what); // the servers are ended by their destructors
}

double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// Waits for text after mark, or fails naming the step.
void Expect(TelnetTestClient& caller, size_t mark, std::string_view text, const char* step,
            std::chrono::milliseconds most = 60000ms) {
    if (!caller.WaitForAfter(mark, text, Left(most)))
        Fail(std::string("a caller did not get ") + step);
}

// A caller at the menu, method sub (one press of M) when asked, and the find text typed in.
std::unique_ptr<TelnetTestClient> CallerReady(uint16_t port, const std::string& findText,
                                              bool sub) {
    auto caller = std::make_unique<TelnetTestClient>();
    if (!caller->Connect(port))
        Fail("a caller could not connect");
    Expect(*caller, 0, kMenuEnd, "the menu", 20000ms);
    if (sub) {
        size_t mark = caller->mark();
        caller->Send("m");
        Expect(*caller, mark, kMenuEnd, "the menu after M", 20000ms);
    }
    size_t mark = caller->mark();
    caller->Send("f" + findText + "\r");
    Expect(*caller, mark, "[F]ind what             : " + findText, "the find text", 20000ms);
    Expect(*caller, mark, kMenuEnd, "the menu after F", 20000ms);
    return caller;
}

void Leave(TelnetTestClient& caller) {
    caller.Send("b");
    if (!caller.WaitForClose(Left(20000ms)))
        Fail("a caller was not let go after leaving");
}

// One search: "N", the answer's end (when given), the download question, declined, the menu.
// The time from "N" to the moment `until` was shown.
double Search(TelnetTestClient& caller, std::string_view until) {
    size_t mark = caller.mark();
    Clock::time_point started = Clock::now();
    caller.Send("n");
    Expect(caller, mark, until, "the answer", 120000ms);
    double seconds = Seconds(Clock::now() - started);
    Expect(caller, mark, kDownloadQuestion, "the download question");
    size_t declined = caller.mark();
    caller.Send("n");
    Expect(caller, declined, kMenuEnd, "the menu after the search");
    return seconds;
}

// The count of system calls of strace -c's summary (its "total" line), or -1.
long TotalCalls(const fs::path& summary) {
    std::ifstream in(summary);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> fields;
        for (std::string word; words >> word;)
            fields.push_back(word);
        if (!fields.empty() && fields.back() == "total" && fields.size() >= 4)
            return std::atol(fields[3].c_str());
    }
    return -1;
}

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    size_t at = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

double Median(std::vector<double> values) {
    return Percentile(std::move(values), 0.5);
}

struct Figures {
    double microsecondsPerBlock = 0; // host CPU, one caller alone
    double aloneRate = 0;            // MB/s
    double sixRate = 0;              // MB/s, aggregate
    double sixCores = 0;             // host CPU while the six relayed
    double sixMicrosecondsPerBlock = 0;
    double callsPerBlock = -1;                   // -1: no strace
    double smallAloneP50 = 0, smallAloneP99 = 0; // milliseconds
    double smallSixP50 = 0, smallSixP99 = 0;
};

class Bench {
  public:
    Bench(const fs::path& scratch, size_t answerBytes, int rounds)
        : scratch_(scratch), answerBytes_(answerBytes), rounds_(rounds) {
        fs::create_directories(scratch / "bulk");
        WriteListing(scratch / "bulk" / "ftp.bulk.example.ls-lR", "ftp.bulk.example", {kBulkName});
        WriteSmallIndex(scratch / "small");
        std::string error;
        // As concurrent_callers: the prompt after the answer comes a while later, so that the
        // time ends with the relay of the answer itself.
        if (!bulk_.Start(scratch / "bulk",
                         {"--prompt-gap", "20", "--fault-stall-prompt", "4000@5",
                          "--fault-long-line", std::to_string(answerBytes)},
                         error) ||
            !small_.Start(scratch / "small", {}, error))
            Fail(error);
    }

    // The boards of one build and what its rounds measured.
    struct Build {
        std::string name;
        BbsServer bulkBoard;
        BbsServer smallBoard;
        std::vector<double> perBlock, aloneRates, sixRates, sixCores, sixPerBlock;
        std::vector<double> smallAlone, smallSix;
    };

    std::unique_ptr<Build> StartBuild(const std::string& program, const std::string& name) {
        auto build = std::make_unique<Build>();
        build->name = name;
        build->bulkBoard.UseProgram(program);
        build->smallBoard.UseProgram(program);
        std::string error;
        if (!build->bulkBoard.Start(scratch_ / (name + "-bulk"), bulk_.address(), {}, error) ||
            !build->smallBoard.Start(scratch_ / (name + "-small"), small_.address(), {}, error))
            Fail(name + ": " + error);
        return build;
    }

    // One round of every measure on one build; the builds take their rounds in turn, so that
    // the load of a shared machine falls on both alike.
    void Round(Build& build) {
        MeasureAlone(build.bulkBoard, build.perBlock, build.aloneRates);
        MeasureSix(build.bulkBoard, build.sixRates, build.sixCores, build.sixPerBlock);
        MeasureSmall(build.smallBoard, build.smallAlone, build.smallSix);
    }

    Figures Finish(Build& build) {
        Figures figures;
        figures.microsecondsPerBlock = Median(build.perBlock);
        figures.aloneRate = Median(build.aloneRates);
        figures.sixRate = Median(build.sixRates);
        figures.sixCores = Median(build.sixCores);
        figures.sixMicrosecondsPerBlock = Median(build.sixPerBlock);
        figures.callsPerBlock = CallsPerBlock(build.bulkBoard);
        figures.smallAloneP50 = Percentile(build.smallAlone, 0.5);
        figures.smallAloneP99 = Percentile(build.smallAlone, 0.99);
        figures.smallSixP50 = Percentile(build.smallSix, 0.5);
        figures.smallSixP99 = Percentile(build.smallSix, 0.99);
        for (BbsServer* board : {&build.bulkBoard, &build.smallBoard})
            if (board->Stop() != 0)
                Fail(build.name + ": trovanda-bbs did not end cleanly; its log:\n" + board->log());
        return figures;
    }

    int rounds() const { return rounds_; }

  private:
    double Blocks() const { return static_cast<double>(answerBytes_) / kBlockBytes; }
    double Megabytes() const { return static_cast<double>(answerBytes_) / 1e6; }

    // 120 sites; "s5k" is on 30 of them, "s17k" on all, and "s40k", a long name, on all: sub
    // searches for them answer about 5, 17 and 40 KB.
    static void WriteSmallIndex(const fs::path& folder) {
        fs::create_directories(folder);
        std::string longName = "s40k-" + std::string(180, 'n') + ".tar.gz";
        for (int site = 0; site < 120; ++site) {
            std::string host = "ftp.site" + std::to_string(site) + ".example";
            std::vector<std::string> names = {"s17k.tar.gz", longName, "other.txt"};
            if (site % 4 == 0)
                names.push_back("s5k.tar.gz");
            WriteListing(folder / (host + ".ls-lR"), host, names);
        }
    }

    void MeasureAlone(const BbsServer& board, std::vector<double>& perBlock,
                      std::vector<double>& rates) {
        auto caller = CallerReady(board.port(), kBulkName, false);
        double cpuBefore = ProcessCpuSeconds(board.pid());
        double seconds = Search(*caller, kBulkEnd);
        double cpu = ProcessCpuSeconds(board.pid()) - cpuBefore;
        Leave(*caller);
        // The CPU until the download question was asked (the stalled prompt costs nothing).
        perBlock.push_back(cpu / Blocks() * 1e6);
        rates.push_back(Megabytes() / seconds);
    }

    void MeasureSix(const BbsServer& board, std::vector<double>& rates, std::vector<double>& cores,
                    std::vector<double>& perBlock) {
        std::vector<std::unique_ptr<TelnetTestClient>> callers;
        for (int k = 0; k < kCallers; ++k)
            callers.push_back(CallerReady(board.port(), kBulkName, false));
        std::atomic<int> failures{0};
        std::atomic<int> answered{0};
        std::vector<double> times(kCallers);
        double cpuBefore = ProcessCpuSeconds(board.pid());
        double cpuUsed = 0;
        Clock::time_point started = Clock::now();
        Clock::time_point allAnswered;
        std::vector<std::thread> threads;
        for (int k = 0; k < kCallers; ++k) {
            threads.emplace_back([&, k] {
                try {
                    size_t mark = callers[k]->mark();
                    callers[k]->Send("n");
                    Expect(*callers[k], mark, kBulkEnd, "the answer", 120000ms);
                    if (++answered == kCallers) {
                        allAnswered = Clock::now();
                        cpuUsed = ProcessCpuSeconds(board.pid()) - cpuBefore;
                    }
                    Expect(*callers[k], mark, kDownloadQuestion, "the download question");
                    callers[k]->Send("n");
                    Leave(*callers[k]);
                } catch (const std::exception&) {
                    ++failures;
                }
            });
        }
        for (auto& thread : threads)
            thread.join();
        if (failures > 0)
            Fail("the six callers did not all finish");
        double wall = Seconds(allAnswered - started);
        rates.push_back(kCallers * Megabytes() / wall);
        cores.push_back(cpuUsed / wall);
        perBlock.push_back(cpuUsed / (kCallers * Blocks()) * 1e6);
    }

    // One search alone with strace counting the host's system calls (every thread) from "N" to
    // the answer's end.
    double CallsPerBlock(const BbsServer& board) {
        if (!ProgramInstalled("strace")) {
            printf("  (strace is missing: no count of system calls; Debian's strace brings it)\n");
            return -1;
        }
        auto caller = CallerReady(board.port(), kBulkName, false);
        fs::path summary = scratch_ / "strace.txt";
        fs::remove(summary);
        ChildProcess strace;
        std::string error;
        if (!strace.Start(
                {"strace", "-c", "-f", "-o", summary.string(), "-p", std::to_string(board.pid())},
                {.output = ChildProcess::Stream::Null, .errors = ChildProcess::Stream::Pipe},
                error))
            Fail(error);
        std::this_thread::sleep_for(500ms); // strace attaches to every thread
        size_t mark = caller->mark();
        caller->Send("n");
        Expect(*caller, mark, kBulkEnd, "the answer under strace", 300000ms);
        strace.Signal(SIGINT);
        strace.Wait(Left(20000ms));
        Expect(*caller, mark, kDownloadQuestion, "the download question");
        caller->Send("n");
        Leave(*caller);
        long calls = TotalCalls(summary);
        return calls < 0 ? -1 : static_cast<double>(calls) / Blocks();
    }

    void MeasureSmall(const BbsServer& board, std::vector<double>& alone,
                      std::vector<double>& six) {
        const char* texts[] = {"s5k", "s17k", "s40k"};
        for (const char* text : texts) {
            auto caller = CallerReady(board.port(), text, true);
            for (int i = 0; i < kSmallSearchesAlone / 3; ++i)
                alone.push_back(Search(*caller, kDownloadQuestion) * 1000);
            Leave(*caller);
        }
        std::vector<std::unique_ptr<TelnetTestClient>> callers;
        for (int k = 0; k < kCallers; ++k)
            callers.push_back(CallerReady(board.port(), texts[k % 3], true));
        std::vector<std::vector<double>> each(kCallers);
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int k = 0; k < kCallers; ++k) {
            threads.emplace_back([&, k] {
                try {
                    for (int i = 0; i < kSmallSearchesEach; ++i)
                        each[k].push_back(Search(*callers[k], kDownloadQuestion) * 1000);
                    Leave(*callers[k]);
                } catch (const std::exception&) {
                    ++failures;
                }
            });
        }
        for (auto& thread : threads)
            thread.join();
        if (failures > 0)
            Fail("the six callers of small searches did not all finish");
        for (const auto& times : each)
            six.insert(six.end(), times.begin(), times.end());
    }

    fs::path scratch_;
    size_t answerBytes_;
    int rounds_;
    ArchieServer bulk_;
    ArchieServer small_;
};

void Print(const char* name, const Figures& f) {
    printf("%s:\n", name);
    printf("  one caller: %.1f MB/s, host CPU %.3f us per block\n", f.aloneRate,
           f.microsecondsPerBlock);
    printf("  six callers: aggregate %.1f MB/s, host CPU %.2f cores, %.3f us per block\n",
           f.sixRate, f.sixCores, f.sixMicrosecondsPerBlock);
    if (f.callsPerBlock >= 0)
        printf("  system calls per block (one caller, strace -c -f): %.3f\n", f.callsPerBlock);
    printf("  small searches, N to the download question: alone p50 %.2f ms p99 %.2f ms; six at "
           "once p50 %.2f ms p99 %.2f ms\n",
           f.smallAloneP50, f.smallAloneP99, f.smallSixP50, f.smallSixP99);
}

int Run(const std::string& reference, size_t megabytes, int rounds) {
    if (BbsServer::Program().empty() || ArchieServer::Program().empty()) {
        fprintf(stderr, "relay_cost: trovanda-bbs and trovanda-archie must be built\n");
        return 77;
    }
    // tmpfs when there is one, so that the file system does not hide the relay's own cost.
    ScratchFolder scratch(fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp");
    if (scratch.path().empty())
        Fail("no scratch folder");
    Bench bench(scratch.path(), megabytes * 1000 * 1000, rounds);
    printf("trovanda-bbs relaying answers of %zu MB (%d rounds), and small searches\n", megabytes,
           rounds);
    auto ours = bench.StartBuild(BbsServer::Program(), "this");
    auto theirs = reference.empty() ? nullptr : bench.StartBuild(reference, "reference");
    for (int round = 0; round < bench.rounds(); ++round) {
        bench.Round(*ours);
        if (theirs)
            bench.Round(*theirs);
    }
    Figures ourFigures = bench.Finish(*ours);
    Print("this build", ourFigures);
    if (!theirs)
        return 0;
    Figures theirFigures = bench.Finish(*theirs);
    Print(("reference " + reference).c_str(), theirFigures);
    printf("this build against the reference: host CPU per block %.2fx, six callers' aggregate "
           "%.2fx",
           ourFigures.microsecondsPerBlock / theirFigures.microsecondsPerBlock,
           ourFigures.sixRate / theirFigures.sixRate);
    if (ourFigures.callsPerBlock >= 0 && theirFigures.callsPerBlock > 0)
        printf(", system calls per block %.2fx",
               ourFigures.callsPerBlock / theirFigures.callsPerBlock);
    printf("\n");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string reference;
    std::vector<std::string> numbers;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--reference" && i + 1 < argc)
            reference = argv[++i];
        else
            numbers.push_back(argument);
    }
    size_t megabytes = numbers.size() > 0 ? std::strtoul(numbers[0].c_str(), nullptr, 10) : 20;
    int rounds = numbers.size() > 1 ? std::atoi(numbers[1].c_str()) : 3;
    if (megabytes == 0 || rounds <= 0 || (!reference.empty() && access(reference.c_str(), X_OK))) {
        fprintf(stderr, "usage: relay_cost [--reference TROVANDA-BBS] [megabytes] [rounds]\n");
        return 2;
    }
    try {
        return Run(reference, megabytes, rounds);
    } catch (const std::exception&) {
        return 1;
    }
}
