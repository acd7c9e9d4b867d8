// trovanda-archie's find against plocate and ripgrep over the same file names, in one run:
//
//   - whole processes, page cache warm: `trovanda-archie find --index FILE --maxhits 1000`
//     against `plocate -d DB -l 1000` (its database built by `plocate-build -p` from the index's
//     names, one a line) for common, rare, single-hit and no-hit substrings, a case-insensitive
//     one and an exact name; and regular expressions against `rg -m 1000` over that names file
//     (and plocate's own, which reads every name);
//   - inside `serve`: each find's time from the command to the next prompt, p50 and p99, for one
//     session and for 32 at once;
//   - index bytes per entry, build time and peak memory, for both indexes.
//
// The test suite runs it small; a full run:
//   archie_locate_bench --sizes 10000000,50000000
// It skips (77) where plocate or ripgrep is missing. Every child is bounded in time.
#include "../../tests/archie/archie_client.h"
#include "archie/file_index.h"
#include "archie/index_file.h"
#include "archie/search.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

// Each requested size goes through MeasureSize, which generates a listing, builds both indexes
// from the same names, times every search row as separate processes, then starts one server and
// times finds through client sessions. RunChild starts all the children, and its elapsed time and
// peak memory feed the tables. The tool paths and the scratch directory are globals that main must
// fill in before the first measurement. Searches leave their output in one shared file in that
// directory, so its lines have to be counted before the next timing overwrites it. Results are
// collected per size and printed together at the end, after the scratch directory is gone.
extern char** environ;

namespace {

using namespace trovanda::archie;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The path comes from the build through a macro. RunChild uses posix_spawn, which does not search
// PATH, so this and the tool paths below must be real paths, not bare command names.
std::string program = TROVANDA_ARCHIE_PROGRAM;
std::string plocate, plocateBuild, ripgrep;
fs::path work;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// For a child that was waited for, status is its exit code, or 128 when a signal ended it. For one
// started with a pipe, status carries the process id instead, and the time and memory stay zero.
struct Ran {
    double seconds = 0;
    long peakKb = 0;
    int status = 0;
};

// Runs a program to its end (standard output to `out`), within `limit`; its time and peak memory.
Ran RunChild(const std::vector<std::string>& argv, const std::string& out,
             std::chrono::seconds limit, int* stdoutPipe = nullptr) {
    // The argument pointers refer to the buffers of these strings, so the copy must not be changed
    // or destroyed before the spawn call has returned.
    std::vector<std::string> copy = argv;
    std::vector<char*> args;
    for (std::string& a : copy)
        args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int fds[2] = {-1, -1};
    // With a pipe the child is left running and the caller gets the read end, which it must close,
    // as well as the duty to wait for the process. The output path and the limit are then not
    // used.
    if (stdoutPipe) {
        if (::pipe(fds) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
    }
    // The child gets this one variable as its whole environment, so the caller's locale and tool
    // settings do not affect the comparison.
    char locale[] = "LC_ALL=C";
    char* env[] = {locale, nullptr};
    pid_t pid = -1;
    // Taken before the spawn, so the cost of creating the process is part of every measured time.
    const auto start = Clock::now();
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env) != 0)
        throw std::runtime_error("cannot run " + argv[0]);
    posix_spawn_file_actions_destroy(&actions);
    Ran ran;
    if (stdoutPipe) {
        ::close(fds[1]);
        *stdoutPipe = fds[0];
        ran.status = pid; // the caller waits
        return ran;
    }
    const auto deadline = start + limit;
    for (;;) {
        int status = 0;
        rusage usage{};
        // wait4 rather than waitpid, because it also returns the resource use of this one child;
        // ru_maxrss is in kilobytes on Linux. WNOHANG keeps the loop free to check the deadline.
        const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) {
            ran.seconds = SecondsSince(start);
            ran.peakKb = usage.ru_maxrss;
            ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            return ran;
        }
        // Checked only after the wait found the child still running, so one that has just finished
        // is reported even if the limit has passed. The child is killed and then reaped before the
        // throw, so no zombie stays behind.
        if (Clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            throw std::runtime_error(argv[0] + " did not end in time");
        }
        // The end of a child is noticed only between sleeps, so each time can come out longer by
        // about this pause; it is kept short because the searches are reported in fractions of a
        // millisecond.
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

// Takes a copy to sort, leaving the caller's order alone, and needs at least one value. Nine runs
// give the fifth smallest; an even count gives the upper of the two middle values.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Picks the sample at position p times n, rounded down and held to the last one; the list must not
// be empty. For 40 samples p50 is index 20 and p99 is index 39 (39.6 rounded down), which is the
// slowest one.
double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// The median time of a whole process over `runs` runs (one more first, to warm the cache).
double TimeProcess(const std::vector<std::string>& argv, int runs) {
    // Every run truncates and rewrites this file, so afterwards it holds the last run's output,
    // which MeasureSize counts. Exit codes are not looked at, since a search tool such as ripgrep
    // reports no match with a nonzero code.
    const std::string out = (work / "answer").string();
    RunChild(argv, out, std::chrono::seconds(300));
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(RunChild(argv, out, std::chrono::seconds(300)).seconds);
    return Median(times);
}

// Counts line feeds, so a last line without one is not included.
size_t LinesOf(const fs::path& file) {
    std::ifstream in(file);
    return static_cast<size_t>(
        std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

// The search method appears twice: as the enum for the in-process search and the find command
// line, and as the word a telnet session passes to "set search". Both must name the same method.
struct Row {
    std::string what;
    SearchMethod method;
    std::string pattern;
    std::vector<std::string> plocateArgs; // empty: no plocate column
    std::string rgPattern;                // empty: no ripgrep column
    std::string sessionMethod;
};

// Times are in seconds. An rg time of zero means ripgrep was not run for the row, and both
// printing places test for that.
struct Timed {
    double find = 0, plocate = 0, rg = 0;
    size_t hits = 0, plocateHits = 0, rgHits = 0;
};

// The vectors rows, timed and serveOne run in parallel: index i is the same search in all three,
// and Report relies on their equal lengths.
struct SizeResult {
    size_t entries = 0;
    double indexBytes = 0, plocateBytes = 0;
    Ran build, plocateBuilt;
    std::vector<Row> rows;
    std::vector<Timed> timed;
    std::vector<std::pair<double, double>> serveOne; // p50, p99 per row
    double serveManyP50 = 0, serveManyP99 = 0, serveManySeconds = 0;
    int sessions = 0;
};

// A name held by exactly one entry, of eight bytes or more, for the single-hit rows.
std::string SingleHitName(const FileIndex& index) {
    // The keys are views of the index's names, not copies, so the index has to outlive the map.
    // All names are counted first, because a name can only be called unique after the last entry
    // has been seen.
    std::unordered_map<std::string_view, uint32_t> counts;
    for (uint32_t id = 0; id < index.EntryCount(); ++id)
        ++counts[index.name(id)];
    // The test comes before the decrement, so the unsigned counter visits the last entry down to 0
    // and stops without wrapping: three entries give 2, 1, 0.
    for (uint32_t id = static_cast<uint32_t>(index.EntryCount()); id-- > 0;) {
        const std::string_view name = index.name(id);
        if (counts[name] == 1 && name.size() >= 8)
            return std::string(name);
    }
    return "requiem.tar.gz";
}

// Port 0 makes the system choose a free port, and the first line the server prints is read as its
// number. The process id goes out through pid, and the caller must stop and reap the server.
uint16_t StartServe(const fs::path& index, pid_t& pid) {
    int out = -1;
    pid = RunChild({program, "serve", "--port", "0", "--prompt-gap", "0", "--max-sessions", "200",
                    "--index", index.string()},
                   "", std::chrono::seconds(1), &out)
              .status;
    std::string line;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    char c;
    while (Clock::now() < deadline) {
        pollfd p{out, POLLIN, 0};
        // The short poll timeout brings the loop back to the deadline test while the server is
        // still silent. A closed pipe ends the loop too.
        if (::poll(&p, 1, 100) <= 0)
            continue;
        if (::read(out, &c, 1) != 1)
            break;
        if (c == '\n')
            break;
        line += c;
    }
    ::close(out);
    if (line.empty())
        throw std::runtime_error("serve gave no port");
    return static_cast<uint16_t>(std::stoi(line));
}

// Times of `rounds` finds of each of `commands` in one session (after `set search M`).
std::vector<double> SessionFinds(uint16_t port, const std::string& method,
                                 const std::string& pattern, int rounds) {
    // Each call opens its own connection, so several threads can run it at once against one
    // server. The setup commands and the first find are left out of the times.
    trovanda::archie::test::ArchieClient client(port);
    client.Login();
    client.Command("set search " + method);
    client.Command("find " + pattern); // warm
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        // The clock covers the whole round trip, from sending the command until the prompt is
        // back, so the transfer of the answer counts as well.
        client.Command("find " + pattern, "archie> ");
        times.push_back(SecondsSince(start));
    }
    client.Send("quit\r\n");
    client.WaitForClose(std::chrono::seconds(10));
    return times;
}

SizeResult MeasureSize(size_t entries, int runs, int sessions) {
    SizeResult r;
    r.entries = entries;
    r.sessions = sessions;
    const std::string n = std::to_string(entries);
    const fs::path listing = work / ("synthetic-" + n + ".ls-lR");
    const fs::path indexFile = work / ("synthetic-" + n + ".index");
    const fs::path names = work / ("names-" + n + ".txt");
    const fs::path db = work / ("plocate-" + n + ".db");
    std::printf("\n== %zu entries\n", entries);
    std::fflush(stdout);
    RunChild({program, "synth", "--entries", n, "--output", listing.string()}, "/dev/null",
             std::chrono::seconds(1800));
    r.build = RunChild({program, "index", "--output", indexFile.string(), listing.string()},
                       "/dev/null", std::chrono::seconds(1800));
    // The listing is needed only for the index build; dropping it here frees its disk space before
    // the names file and the database are written.
    fs::remove(listing);
    const auto mapped = MappedIndexFile::Open(indexFile.string());
    const FileIndex index = mapped->Index();
    {
        // The names one a line: the arena without its first line feed.
        std::ofstream out(names, std::ios::binary);
        // The enclosing block destroys the stream at its end, which flushes and closes the file
        // before plocate-build reads it.
        out.write(index.names().data() + 1, static_cast<std::streamsize>(index.names().size() - 1));
    }
    r.plocateBuilt = RunChild({plocateBuild, "-p", names.string(), db.string()}, "/dev/null",
                              std::chrono::seconds(1800));
    if (r.build.status != 0 || r.plocateBuilt.status != 0)
        throw std::runtime_error("an index was not built");
    // Both sizes are divided by the number of entries asked for, so the two indexes share one
    // base: 8,000,000 bytes for 200,000 entries would be 40 bytes each.
    r.indexBytes = static_cast<double>(fs::file_size(indexFile)) / static_cast<double>(entries);
    r.plocateBytes = static_cast<double>(fs::file_size(db)) / static_cast<double>(entries);
    const std::string single = SingleHitName(index);
    using M = SearchMethod;
    // The regular expressions write [0-9][0-9]* instead of using a plus sign, so the same text
    // means the same to plocate's basic syntax and to ripgrep. The last one has no run of three
    // fixed bytes, so trigrams cannot narrow it. In the exact row plocate still does a substring
    // search and may count more hits than find.
    r.rows = {
        {"common substring", M::SubCase, "unzip", {"unzip"}, "", "subcase"},
        {"rare substring", M::SubCase, "requiem", {"requiem"}, "", "subcase"},
        {"single-hit substring", M::SubCase, single, {single}, "", "subcase"},
        {"no-hit substring", M::SubCase, "unzipgcc", {"unzipgcc"}, "", "subcase"},
        {"case-insensitive", M::Sub, "ReQuiem", {"-i", "ReQuiem"}, "", "sub"},
        {"exact name", M::Exact, single, {single}, "", "exact"},
        {"regex ^unzip[0-9]", M::Regex, "^unzip[0-9]", {"-r", "^unzip[0-9]"}, "^unzip[0-9]",
         "regex"},
        {"regex gcc-[0-9][0-9]*\\.1", M::Regex, "gcc-[0-9][0-9]*\\.1",
         {"-r", "gcc-[0-9][0-9]*\\.1"}, "gcc-[0-9][0-9]*\\.1", "regex"},
        {"regex ^[b-d][a-z]*-[0-9] (no literal)", M::Regex, "^[b-d][a-z]*-[0-9]",
         {"-r", "^[b-d][a-z]*-[0-9]"}, "^[b-d][a-z]*-[0-9]", "regex"},
    };
    for (const Row& row : r.rows) {
        Timed t;
        Query q;
        q.method = row.method;
        q.pattern = row.pattern;
        // The same cap of 1000 is passed to every tool, so none does more work than another just
        // because it may return more.
        q.maxHits = q.maxMatch = q.maxHitsPerMatch = 1000;
        // The hit count comes from an untimed search inside this process; the timed find below is
        // a separate program whose output is not counted.
        t.hits = Search(index, q).hits.size();
        t.find = TimeProcess({program, "find", "--index", indexFile.string(), "--search",
                              std::string(SearchMethodName(row.method)), "--maxhits", "1000",
                              row.pattern},
                             runs);
        std::vector<std::string> pl = {plocate, "-d", db.string(), "-l", "1000"};
        pl.insert(pl.end(), row.plocateArgs.begin(), row.plocateArgs.end());
        t.plocate = TimeProcess(pl, runs);
        t.plocateHits = LinesOf(work / "answer");
        if (!row.rgPattern.empty()) {
            // ripgrep's -m limit is per file, and a single file is searched, so it caps the total
            // like the other tools' limits. The -e option marks what follows as the pattern.
            t.rg = TimeProcess({ripgrep, "--no-config", "-m", "1000", "-e", row.rgPattern,
                                names.string()},
                               runs);
            t.rgHits = LinesOf(work / "answer");
        }
        r.timed.push_back(t);
        std::printf("%-40s find %7.2f ms (%zu)  plocate %7.2f ms (%zu)", row.what.c_str(),
                    t.find * 1e3, t.hits, t.plocate * 1e3, t.plocateHits);
        if (t.rg > 0)
            std::printf("  rg %7.2f ms (%zu)", t.rg * 1e3, t.rgHits);
        std::printf("\n");
        std::fflush(stdout);
    }
    pid_t server = -1;
    const uint16_t port = StartServe(indexFile, server);
    const int rounds = 40;
    for (const Row& row : r.rows) {
        const std::vector<double> times = SessionFinds(port, row.sessionMethod, row.pattern, rounds);
        r.serveOne.emplace_back(Percentile(times, 0.5), Percentile(times, 0.99));
    }
    {
        // One slot per thread, allocated before any thread starts, so each writes only its own
        // element and no lock is needed. The thread number is captured by value because the loop
        // goes on changing it.
        std::vector<std::vector<double>> each(static_cast<size_t>(sessions));
        std::vector<std::thread> threads;
        const auto start = Clock::now();
        for (int s = 0; s < sessions; ++s)
            threads.emplace_back([&, s] {
                each[static_cast<size_t>(s)] = SessionFinds(port, "subcase", "requiem", rounds);
            });
        for (std::thread& t : threads)
            t.join();
        r.serveManySeconds = SecondsSince(start);
        // Percentiles are taken over the pooled samples, not averaged per session: 32 sessions of
        // 40 finds give 1280 values, with p50 at index 640 and p99 at index 1267.
        std::vector<double> all;
        for (const auto& v : each)
            all.insert(all.end(), v.begin(), v.end());
        r.serveManyP50 = Percentile(all, 0.5);
        r.serveManyP99 = Percentile(all, 0.99);
    }
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    fs::remove(indexFile);
    fs::remove(names);
    fs::remove(db);
    return r;
}

// Prints Markdown tables. A ratio is find's time divided by the other tool's, so below 1 means
// find was faster: 2 ms against 5 ms prints 0.40x.
void Report(const SizeResult& r) {
    std::printf("\n### %zu entries\n\n", r.entries);
    std::printf("| find (whole process, median) | trovanda-archie | plocate | ratio | ripgrep | "
                "ratio | hits (find/plocate/rg) |\n|---|---|---|---|---|---|---|\n");
    for (size_t i = 0; i < r.rows.size(); ++i) {
        const Timed& t = r.timed[i];
        std::printf("| %s | %.2f ms | %.2f ms | %.2fx |", r.rows[i].what.c_str(), t.find * 1e3,
                    t.plocate * 1e3, t.find / t.plocate);
        if (t.rg > 0)
            std::printf(" %.2f ms | %.2fx | %zu/%zu/%zu |\n", t.rg * 1e3, t.find / t.rg, t.hits,
                        t.plocateHits, t.rgHits);
        else
            std::printf(" | | %zu/%zu |\n", t.hits, t.plocateHits);
    }
    std::printf("\n| inside serve (one session, maxhits 100) | p50 | p99 |\n|---|---|---|\n");
    for (size_t i = 0; i < r.rows.size(); ++i)
        std::printf("| %s | %.3f ms | %.3f ms |\n", r.rows[i].what.c_str(),
                    r.serveOne[i].first * 1e3, r.serveOne[i].second * 1e3);
    std::printf("| rare substring, %d sessions at once | %.3f ms | %.3f ms |\n", r.sessions,
                r.serveManyP50 * 1e3, r.serveManyP99 * 1e3);
    std::printf("\n| index | bytes per entry | build | peak memory |\n|---|---|---|---|\n");
    std::printf("| trovanda-archie index (from the ls-lR listing) | %.1f | %.1f s | %.0f MB |\n",
                r.indexBytes, r.build.seconds, static_cast<double>(r.build.peakKb) / 1024.0);
    std::printf("| plocate-build -p (from the names) | %.1f | %.1f s | %.0f MB |\n",
                r.plocateBytes, r.plocateBuilt.seconds,
                static_cast<double>(r.plocateBuilt.peakKb) / 1024.0);
}

// The first executable candidate wins, so order is preference; an empty string means none was
// found, which main turns into a skip.
std::string Found(std::initializer_list<const char*> candidates) {
    for (const char* c : candidates)
        if (::access(c, X_OK) == 0)
            return c;
    return {};
}

} // namespace

int main(int argc, char** argv) {
    std::string sizes = "200000";
    int runs = 9, sessions = 32;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--sizes")
            sizes = argv[i + 1];
        else if (option == "--runs")
            runs = std::stoi(argv[i + 1]);
        else if (option == "--sessions")
            sessions = std::stoi(argv[i + 1]);
        else {
            std::fprintf(stderr, "usage: %s [--sizes N,N...] [--runs N] [--sessions N]\n",
                         argv[0]);
            return 2;
        }
    }
    plocate = Found({"/usr/bin/plocate"});
    plocateBuild = Found({"/usr/sbin/plocate-build", "/usr/bin/plocate-build"});
    ripgrep = Found({"/usr/bin/rg"});
    if (plocate.empty() || plocateBuild.empty() || ripgrep.empty()) {
        std::puts("skipped: plocate (plocate, plocate-build) or ripgrep (rg) is not installed");
        return 77;
    }
    // With SIGPIPE ignored, a write to a connection or pipe whose other end has closed fails with
    // an error instead of ending the benchmark. Children started by posix_spawn inherit the
    // ignored signal.
    std::signal(SIGPIPE, SIG_IGN);
    // The process id in the name keeps simultaneous runs out of each other's files.
    work = fs::temp_directory_path() / ("trovanda-archie-locate-" + std::to_string(getpid()));
    fs::create_directories(work);
    double load[3] = {};
    if (getloadavg(load, 3) == 3)
        std::printf("machine: %u cores, load average %.2f %.2f %.2f\n",
                    std::thread::hardware_concurrency(), load[0], load[1], load[2]);
    int status = 0;
    std::vector<SizeResult> results;
    // A failure skips the remaining sizes but keeps the finished ones, which are still reported
    // below; the exit status then becomes 1.
    try {
        std::stringstream list(sizes);
        std::string item;
        while (std::getline(list, item, ','))
            results.push_back(MeasureSize(std::stoull(item), runs, sessions));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "archie_locate_bench: %s\n", e.what());
        status = 1;
    }
    // Also clears what a size that failed halfway left behind, since MeasureSize deletes its files
    // only when it reaches its end.
    fs::remove_all(work);
    for (const SizeResult& r : results)
        Report(r);
    return status;
}
