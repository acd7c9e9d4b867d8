// A find over a synthetic index of 1,000,000 entries against GNU grep over the same listing
// text, measured in the same run: the substring searches against grep -F (and -F -i), the
// regular expression against grep with the same basic regular expression. grep runs as a
// program over the listing file (in the page cache after the first run); the find runs over
// the loaded index, as the server does for every session. At the end the ratios and the
// index's memory are printed.
#include "archie/file_index.h"
#include "archie/listing_parser.h"
#include "archie/result_writer.h"
#include "archie/search.h"
#include "archie/synthetic_listing.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace trovanda::archie;

constexpr size_t entryCount = 1000000;

struct Setup {
    std::string listing;
    FileIndex index;
    double loadSeconds = 0;
    size_t listingBytes = 0;
    std::string grep;
    std::string countFile;

    Setup() {
        listing = (std::filesystem::temp_directory_path() / "trovanda-archie-bench.ls-lR").string();
        FILE* out = std::fopen(listing.c_str(), "w");
        if (!out)
            throw std::runtime_error("cannot write " + listing);
        SyntheticOptions options;
        options.entries = entryCount;
        WriteSyntheticListing(options, out);
        std::fclose(out);
        listingBytes = std::filesystem::file_size(listing);
        countFile = listing + ".count";
        const auto start = std::chrono::steady_clock::now();
        IndexBuilder builder;
        LoadListings(listing, builder);
        index = builder.Build();
        loadSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (const char* candidate : {"/usr/bin/grep", "/bin/grep"})
            if (access(candidate, X_OK) == 0)
                grep = candidate;
    }
    ~Setup() {
        std::filesystem::remove(listing);
        std::filesystem::remove(countFile);
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

// One find as the session runs it: search, sort, the verbose answer.
size_t Find(SearchMethod method, const char* pattern) {
    Query query;
    query.method = method;
    query.pattern = pattern;
    query.maxHits = query.maxMatch = query.maxHitsPerMatch = 1000;
    SearchResult result = Search(setup().index, query);
    SortHits(setup().index, result.hits, SortOrder{});
    const std::string text = FormatResults(setup().index, result.hits, OutputFormat::Verbose);
    benchmark::DoNotOptimize(text.data());
    return result.hits.size();
}

// grep -c with LC_ALL=C (its fastest form) over the listing. Its count goes to a file: with
// standard output on /dev/null GNU grep would stop at the first match.
void RunGrep(const std::vector<std::string>& options, const char* pattern) {
    std::vector<std::string> argv = {setup().grep};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("-c");
    argv.push_back("-e");
    argv.push_back(pattern);
    argv.push_back(setup().listing);
    std::vector<char*> args;
    for (std::string& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    char locale[] = "LC_ALL=C";
    char* env[] = {locale, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, setup().countFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env) != 0)
        throw std::runtime_error("cannot run grep");
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
}

constexpr const char* rareWord = "requiem";            // about 1 in 80000 names
constexpr const char* rareRegex = "^requ[a-z]*\\.tar"; // the same names, as a regex

void Find_Substring_Subcase(benchmark::State& state) {
    size_t hits = 0;
    for (auto _ : state)
        hits = Find(SearchMethod::SubCase, rareWord);
    state.counters["hits"] = static_cast<double>(hits);
}
void Grep_F(benchmark::State& state) {
    for (auto _ : state)
        RunGrep({"-F"}, rareWord);
}
void Find_Substring_Sub(benchmark::State& state) {
    size_t hits = 0;
    for (auto _ : state)
        hits = Find(SearchMethod::Sub, "REQUIEM");
    state.counters["hits"] = static_cast<double>(hits);
}
void Grep_F_i(benchmark::State& state) {
    for (auto _ : state)
        RunGrep({"-F", "-i"}, "REQUIEM");
}
void Find_Regex(benchmark::State& state) {
    size_t hits = 0;
    for (auto _ : state)
        hits = Find(SearchMethod::Regex, rareRegex);
    state.counters["hits"] = static_cast<double>(hits);
}
void Grep_Regex(benchmark::State& state) {
    // grep sees whole listing lines, so the name's anchor becomes "a blank before it".
    for (auto _ : state)
        RunGrep({"-G"}, " requ[a-z]*\\.tar");
}

BENCHMARK(Find_Substring_Subcase)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Grep_F)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Find_Substring_Sub)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Grep_F_i)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Find_Regex)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Grep_Regex)->Unit(benchmark::kMillisecond)->UseRealTime();

class RecordingReporter : public benchmark::ConsoleReporter {
  public:
    RecordingReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.iterations > 0 && run.run_type == Run::RT_Iteration)
                seconds[run.run_name.function_name] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Setup& s = setup();
    if (s.grep.empty()) {
        std::puts("skipped: GNU grep is not installed");
        return 77;
    }
    std::printf("index: %zu entries, %zu directories, %zu hosts from a %.1f MB listing; "
                "loaded in %.2f s; %.1f MB in memory (%.1f bytes per entry)\n",
                s.index.EntryCount(), s.index.DirectoryCount(), s.index.HostCount(),
                s.listingBytes / 1048576.0, s.loadSeconds, s.index.memoryBytes() / 1048576.0,
                static_cast<double>(s.index.memoryBytes()) /
                    static_cast<double>(s.index.EntryCount()));
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* ours, const char* theirs, const char* label) {
        const auto a = reporter.seconds.find(ours);
        const auto b = reporter.seconds.find(theirs);
        if (a == reporter.seconds.end() || b == reporter.seconds.end())
            return;
        std::printf("%-44s %7.2f ms vs %7.2f ms: find takes %.2f of grep's time (%.1fx %s)\n",
                    label, a->second * 1e3, b->second * 1e3, a->second / b->second,
                    a->second < b->second ? b->second / a->second : a->second / b->second,
                    a->second < b->second ? "faster" : "slower");
    };
    std::puts("");
    ratio("Find_Substring_Subcase", "Grep_F", "substring (subcase) vs grep -F:");
    ratio("Find_Substring_Sub", "Grep_F_i", "substring (sub) vs grep -F -i:");
    ratio("Find_Regex", "Grep_Regex", "regex vs grep (basic regular expression):");
    std::printf("index memory: %zu bytes for %zu entries\n", s.index.memoryBytes(),
                s.index.EntryCount());
    benchmark::Shutdown();
    return 0;
}
