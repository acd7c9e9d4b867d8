// TelnetReceive over 64 MiB of Archie answer text with about 1% of the bytes telnet commands
// (NOP, GA, doubled 255, CR NUL, repeated WILL ECHO), against memcpy of the same bytes in the
// same run. Prints the filter's throughput as a ratio of memcpy's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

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

void Memcpy(benchmark::State& state) {
    const std::vector<char>& source = Stream();
    std::vector<char> target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}

void TelnetReceiveArchieText(benchmark::State& state) {
    const std::vector<char>& source = Stream();
    std::vector<char> block(source.size());
    static NodeSession session; // no socket: replies go nowhere
    session.socket = INVALID_SOCKET;
    session.telnet.session = &session;
    session.telnet.windowWidth = 80;
    session.telnet.windowHeight = 25;
    DoorInt kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(block.data(), source.data(), source.size());
        TelnetReset(&session.telnet);
        state.ResumeTiming();
        kept = TelnetReceive(&session.telnet, block.data(), DoorInt(block.size()));
        benchmark::DoNotOptimize(kept);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
    state.counters["text_share"] = double(kept) / double(source.size());
}

BENCHMARK(Memcpy)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(TelnetReceiveArchieText)->Unit(benchmark::kMillisecond)->Repetitions(5);

// Keeps the median time of each benchmark so that the ratio can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians_[run.run_name.function_name] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Iteration)
                singles_[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    double Time(const std::string& name) const {
        auto median = medians_.find(name);
        if (median != medians_.end())
            return median->second;
        auto single = singles_.find(name);
        return single != singles_.end() ? single->second : 0;
    }

  private:
    std::map<std::string, double> medians_, singles_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Stream();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double copy = reporter.Time("Memcpy");
    double filter = reporter.Time("TelnetReceiveArchieText");
    if (copy > 0 && filter > 0)
        std::printf("TelnetReceive throughput / memcpy throughput (64 MiB, same run): %.2f\n",
                    copy / filter);
    benchmark::Shutdown();
    return 0;
}
