// The door's telnet filter, run as TelnetReceive runs it but with the replies kept instead of
// sent, over 64 MiB of Archie answer text with about 1% of the bytes telnet commands (NOP, GA,
// doubled 255, CR NUL, repeated WILL ECHO), two ways: the whole stream in one call, and the
// stream in 246-byte blocks, one call per block as the door receives them. Each is timed against
// memcpy of the same bytes cut the same way, in the same run; a plain memchr loop over the blocks
// shows what one scan per block costs. Prints each ratio from the medians of the repetitions,
// with the range over the single repetitions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "filter_in_place.h"
#include "telnet.h"

namespace {

constexpr size_t kStreamSize = 64u << 20;

// Lines as an Archie server lists its hits, with telnet commands strewn in at random.
const std::vector<char>& Stream() {
    static const std::vector<char> stream = [] {
        std::mt19937 random(1994);
        const char* hosts[] = {"ftp.funet.fi", "archie.au",           "src.doc.ic.ac.uk",
                               "ftp.uu.net",   "wuarchive.wustl.edu", "nic.switch.ch"};
        const char* names[] = {"telnet-1.2.tar.Z", "README", "kermit.tar.gz",     "xarchie-2.0.tar",
                               "ls-lR.Z",          "INDEX",  "gopher2.016.tar.Z", "zmodem.shar"};
        const unsigned char commands[][3] = {{kTelnetIac, kTelnetNop, 0},
                                             {kTelnetIac, kTelnetGa, 0},
                                             {kTelnetIac, kTelnetIac, 0},
                                             {'\r', kTelnetNul, 0},
                                             {kTelnetIac, kTelnetWill, kTelnetOptionEcho}};
        const size_t commandLengths[] = {2, 2, 2, 2, 3};
        std::string text;
        text.reserve(kStreamSize + 256);
        size_t commandBytes = 0;
        char line[256];
        while (text.size() < kStreamSize) {
            int kind = random() % 8;
            if (kind == 0)
                std::snprintf(line, sizeof line,
                              "Host %s    (128.214.%u.%u)\r\n"
                              "Last updated 04:23 %2u Jan 1994\r\n\r\n",
                              hosts[random() % 6], unsigned(random() % 256),
                              unsigned(random() % 256), unsigned(1 + random() % 28));
            else if (kind == 1)
                std::snprintf(line, sizeof line, "    Location: /pub/unix/networking/%s\r\n",
                              names[random() % 8]);
            else
                std::snprintf(line, sizeof line,
                              "      FILE    -rw-r--r--  %8u bytes  01:%02u %2u Dec 1993  %s\r\n",
                              unsigned(random() % 2000000), unsigned(random() % 60),
                              unsigned(1 + random() % 31), names[random() % 8]);
            text += line;
            // One command in every 200 bytes or so keeps commands near 1% of the stream.
            while (commandBytes * 100 < text.size()) {
                int which = random() % 5;
                text.append(reinterpret_cast<const char*>(commands[which]), commandLengths[which]);
                commandBytes += commandLengths[which];
            }
        }
        text.resize(kStreamSize);
        return std::vector<char>(text.begin(), text.end());
    }();
    return stream;
}

// The door's receive size: one recv of at most this many bytes per FD_READ, then TelnetReceive.
constexpr size_t kDoorBlockSize = 246;

// A node session without a socket, fresh for each pass over the stream.
TelnetState& FreshTelnetState() {
    static NodeSession session;
    session.socket = INVALID_SOCKET;
    session.telnet.session = &session;
    session.telnet.windowWidth = 80;
    session.telnet.windowHeight = 25;
    TelnetReset(&session.telnet);
    return session.telnet;
}

void MemcpyWhole(benchmark::State& state) {
    const std::vector<char>& source = Stream();
    std::vector<char> target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}

void TelnetReceiveWhole(benchmark::State& state) {
    const std::vector<char>& source = Stream();
    std::vector<char> buffer(source.size());
    DoorInt kept = 0;
    std::string replies;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(buffer.data(), source.data(), source.size());
        TelnetState& telnet = FreshTelnetState();
        replies.clear();
        state.ResumeTiming();
        kept = telnet_test::FilterInPlace(telnet, buffer.data(), DoorInt(buffer.size()), replies);
        benchmark::DoNotOptimize(kept);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
    state.counters["text_share"] = double(kept) / double(source.size());
}

// Times handleBlock(block, size) on the stream's 246-byte blocks in order, calling startStream
// (untimed) before each pass over the stream. As recv leaves the door a block it has just
// written, each run of kWindowBlocks blocks is first copied, untimed, into a window that then
// sits in the cache; only the calls over the window are timed.
template <typename StartStream, typename HandleBlock>
void TimeBlocks(benchmark::State& state, StartStream startStream, HandleBlock handleBlock) {
    using Clock = std::chrono::steady_clock;
    constexpr size_t kWindowBlocks = 64; // 15744 bytes: the window and a copy's target fit in L1
    constexpr size_t kWindowSize = kWindowBlocks * kDoorBlockSize;
    const std::vector<char>& source = Stream();
    std::vector<char> window(kWindowSize);
    for (auto _ : state) {
        startStream();
        Clock::duration spent{};
        for (size_t start = 0; start < source.size(); start += kWindowSize) {
            size_t windowSize = std::min(kWindowSize, source.size() - start);
            std::memcpy(window.data(), source.data() + start, windowSize);
            benchmark::ClobberMemory();
            Clock::time_point began = Clock::now();
            for (size_t at = 0; at < windowSize; at += kDoorBlockSize)
                handleBlock(window.data() + at, std::min(kDoorBlockSize, windowSize - at));
            benchmark::ClobberMemory();
            spent += Clock::now() - began;
        }
        state.SetIterationTime(std::chrono::duration<double>(spent).count());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}

// Each block copied into a buffer of the door's receive size, as recv copies it.
void MemcpyBlocks(benchmark::State& state) {
    char received[kDoorBlockSize];
    TimeBlocks(
        state, [] {},
        [&](const char* block, size_t size) {
            std::memcpy(received, block, size);
            benchmark::DoNotOptimize(received);
        });
}

// Every IAC of each block found with memchr: one scan per block, nothing written.
void MemchrBlocks(benchmark::State& state) {
    size_t found = 0;
    TimeBlocks(
        state, [] {},
        [&](const char* block, size_t size) {
            const char* end = block + size;
            const char* next = block;
            while ((next = static_cast<const char*>(std::memchr(next, kTelnetIac, end - next)))) {
                ++found;
                ++next;
            }
        });
    benchmark::DoNotOptimize(found);
}

// The stream filtered block by block in place, one connection's state carried from each block to
// the next, as the door's receive loop does.
void TelnetReceiveBlocks(benchmark::State& state) {
    TelnetState* telnet = nullptr;
    size_t kept = 0;
    std::string replies;
    TimeBlocks(
        state,
        [&] {
            telnet = &FreshTelnetState();
            kept = 0;
            replies.clear();
        },
        [&](char* block, size_t size) {
            kept += size_t(telnet_test::FilterInPlace(*telnet, block, DoorInt(size), replies));
        });
    benchmark::DoNotOptimize(kept);
    state.counters["text_share"] = double(kept) / double(Stream().size());
}

constexpr int kRepetitions = 9;
BENCHMARK(MemcpyWhole)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(TelnetReceiveWhole)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(MemcpyBlocks)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->UseManualTime();
BENCHMARK(MemchrBlocks)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->UseManualTime();
BENCHMARK(TelnetReceiveBlocks)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->UseManualTime();

// Keeps each benchmark's median and single-repetition times so that the ratios can be printed
// after the table.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians_[name] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Iteration)
                singles_[name].push_back(run.GetAdjustedRealTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Throughput of measured over that of reference: the ratio of the medians, and its range
    // when each single repetition of measured is set against the reference's median. Prints
    // nothing if either benchmark was filtered out.
    void PrintRatio(const char* what, const std::string& measured, const std::string& reference,
                    const char* aim) const {
        double referenceTime = Median(reference);
        double measuredTime = Median(measured);
        if (referenceTime <= 0 || measuredTime <= 0)
            return;
        const std::vector<double>& times = singles_.at(measured);
        double slowest = *std::max_element(times.begin(), times.end());
        double fastest = *std::min_element(times.begin(), times.end());
        std::printf("%s: %.3f (%.3f-%.3f over %zu repetitions)%s\n", what,
                    referenceTime / measuredTime, referenceTime / slowest, referenceTime / fastest,
                    times.size(), aim);
    }

  private:
    // The median of the repetitions, or the single run's time when there was only one.
    double Median(const std::string& name) const {
        auto median = medians_.find(name);
        if (median != medians_.end())
            return median->second;
        auto single = singles_.find(name);
        return single != singles_.end() && !single->second.empty() ? single->second[0] : 0;
    }

    std::map<std::string, double> medians_;
    std::map<std::string, std::vector<double>> singles_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Stream();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf(
        "Throughput against memcpy of the same bytes cut the same way (64 MiB, same run):\n");
    reporter.PrintRatio("  TelnetReceive, whole buffer   ", "TelnetReceiveWhole", "MemcpyWhole",
                        " (aim: at least 0.5)");
    reporter.PrintRatio("  TelnetReceive, 246-byte blocks", "TelnetReceiveBlocks", "MemcpyBlocks",
                        " (aim: at least 0.6)");
    reporter.PrintRatio("  memchr loop, 246-byte blocks  ", "MemchrBlocks", "MemcpyBlocks", "");
    benchmark::Shutdown();
    return 0;
}
