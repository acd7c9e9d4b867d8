// The Archie server at the scale of a sysop's mirrors: synthetic listings of the given sizes
// (1, 10 and 20 million entries for a full run), each measured in the same run against a
// reference:
//
//   - find over the mapped index file (substring, case-insensitive substring, regular
//     expression) against grep -F, grep -F -i and grep over the same listing text read from the
//     page cache, all with LC_ALL=C; and the case-insensitive find with a folded copy of the
//     names (memmem over it) against the one that folds as it compares;
//   - memory and index file size per entry, mapped and parsed;
//   - the start-up of serve to the first answered session, mapped against parsed;
//   - many sessions at once on one index: every answer equal to a single session's, and the
//     server's resident memory (one mapping, shared).
//
// The default sizes are small, so that the bench label of the test suite stays short:
//   archie_scale_bench --sizes 1000000,10000000,20000000 --sessions-at 10000000
// Every step is bounded: a program that does not answer in time fails the run.
#include "../../tests/archie/archie_client.h"
#include "archie/case_search.h"
#include "archie/file_index.h"
#include "archie/index_file.h"
#include "archie/listing_parser.h"
#include "archie/result_writer.h"
#include "archie/search.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace trovanda::archie;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The path built in at compile time, which --program replaces. It must be a path, since
// posix_spawn does not search PATH.
std::string program = TROVANDA_ARCHIE_PROGRAM;
// Filled in by main before anything is measured. Run also compares against it to recognise grep.
std::string grep;
// Holds the listings, index files and grep's count file; main creates it and removes it with all
// its contents.
fs::path work;

// Uses the steady clock, so a change of the system time during a run does not distort a result.
double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A child program; its standard output to `out` (or inherited), killed when left running.
class Child {
  public:
    // With pipeOutput the child writes to a pipe that FirstLine reads, and `out` is ignored.
    Child(const std::vector<std::string>& argv, const std::string& out = {},
          bool pipeOutput = false) {
        // posix_spawn wants writable char pointers. They point into this copy, which must
        // therefore stay unchanged until the call returns.
        std::vector<std::string> copy = argv;
        std::vector<char*> args;
        for (std::string& a : copy)
            args.push_back(a.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        int fds[2] = {-1, -1};
        if (pipeOutput) {
            if (::pipe(fds) != 0)
                throw std::runtime_error("pipe");
            // The write end becomes the child's standard output, and the read end, which belongs
            // to the parent, is closed in the child.
            posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
            posix_spawn_file_actions_addclose(&actions, fds[0]);
        } else if (!out.empty()) {
            posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0600);
        }
        char locale[] = "LC_ALL=C";
        // This is the child's whole environment: nothing is inherited from the caller, so grep and
        // the server run in the C locale whatever the user's settings are.
        char* env[] = {locale, nullptr};
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), env) != 0)
            throw std::runtime_error("cannot run " + argv[0]);
        posix_spawn_file_actions_destroy(&actions);
        // The parent has to give up its copy of the write end, or a read would never report end of
        // file after the child has exited.
        if (pipeOutput) {
            ::close(fds[1]);
            output_ = fds[0];
        }
    }
    ~Child() {
        // The test matters: after a successful Wait pid_ is -1, and kill with -1 would signal
        // every process the user may signal. Waiting after the kill keeps the dead child from
        // staying behind as a zombie.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0)
            ::close(output_);
    }
    // The first line of standard output (the server's port).
    std::string FirstLine(std::chrono::seconds timeout) {
        std::string line;
        const auto deadline = Clock::now() + timeout;
        char c;
        while (Clock::now() < deadline) {
            pollfd p{output_, POLLIN, 0};
            // Polling in slices of 100 ms lets the loop look at the deadline even when the child
            // stays silent.
            if (::poll(&p, 1, 100) <= 0)
                continue;
            // One byte at a time, so nothing after the newline is taken from the pipe. End of file
            // leads to the same exception as a timeout.
            if (::read(output_, &c, 1) != 1)
                break;
            if (c == '\n')
                return line;
            line += c;
        }
        throw std::runtime_error("no line from the child in time");
    }
    // Returns the exit status, or 128 for a child ended by a signal. On a timeout it throws, and
    // the destructor then kills the child.
    int Wait(std::chrono::seconds timeout) {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                // The child has been reaped, so its number may be given to another process;
                // forgetting it keeps the destructor away from that one.
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            }
            // This pause is also the resolution of the grep timings, which include the wait for
            // the program's end.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        throw std::runtime_error("a child did not end in time");
    }
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int output_ = -1;
};

void Run(const std::vector<std::string>& argv, std::chrono::seconds timeout,
         const std::string& out = {}) {
    Child child(argv, out);
    // grep exits with 1 when nothing matches, which is no failure here. The message uses argv[1],
    // so callers pass at least one argument.
    if (child.Wait(timeout) != 0 && argv[0] != grep)
        throw std::runtime_error(argv[0] + " " + argv[1] + " failed");
}

// The median of `runs` timings of `work`.
template <typename F> double Median(int runs, F&& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        work();
        times.push_back(SecondsSince(start));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// One find as a session runs it: search, sort, the verbose answer.
size_t Find(const FileIndex& index, SearchMethod method, const char* pattern) {
    Query query;
    query.method = method;
    query.pattern = pattern;
    // All three limits are 1000, so the returned count is a capped number of hits and not the
    // number of matches in the index.
    query.maxHits = query.maxMatch = query.maxHitsPerMatch = 1000;
    SearchResult result = Search(index, query);
    SortHits(index, result.hits, SortOrder{});
    // Formatting belongs to the measured time, as a session would pay for it; the check below
    // makes use of the text.
    const std::string text = FormatResults(index, result.hits, OutputFormat::Verbose);
    if (text.empty())
        std::abort();
    return result.hits.size();
}

// grep -c (its count to a file: with its output on /dev/null GNU grep stops at the first match).
void RunGrep(std::vector<std::string> options, const char* pattern, const fs::path& listing) {
    std::vector<std::string> argv = {grep};
    argv.insert(argv.end(), options.begin(), options.end());
    // With -e the pattern is taken as a pattern even if it starts with a dash.
    argv.insert(argv.end(), {"-c", "-e", pattern, listing.string()});
    Run(argv, std::chrono::seconds(300), (work / "grep.count").string());
}

// Resident memory of a process, in kB: total, anonymous, file-backed (mapped files).
struct Resident {
    long total = 0, anonymous = 0, file = 0;
};
// Reads the status file word by word; words that are not one of the three keys are passed over. If
// the process is gone the file does not open and all three numbers stay 0.
Resident ResidentOf(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    Resident r;
    std::string key;
    long value;
    while (status >> key) {
        if (key == "VmRSS:" && status >> value)
            r.total = value;
        else if (key == "RssAnon:" && status >> value)
            r.anonymous = value;
        else if (key == "RssFile:" && status >> value)
            r.file = value;
    }
    return r;
}

// The order matters: a "set search" holds for the finds after it, and the first find runs with the
// method the session starts with.
const char* kQueries[] = {"find requiem",     "set search subcase",   "find xlock-2",
                          "set search regex", "find ^zterm.*\\.hqx$", "set search exact",
                          "find README"};

// The answer without the queue position and time estimate, which depend on the other sessions.
std::string WithoutQueueLines(const std::string& answer) {
    std::string out;
    std::istringstream in(answer);
    std::string line;
    // Position 0 in rfind makes these prefix tests. Every kept line gets a newline, even a last
    // one that had none, which does no harm because both sides of the comparison pass through
    // here.
    while (std::getline(in, line))
        if (line.rfind("# Your queue position", 0) != 0 && line.rfind("# Estimated time", 0) != 0)
            out += line + "\n";
    return out;
}

// The answers of one session to kQueries.
std::string SessionAnswers(uint16_t port) {
    // Each call is a complete session with its own connection. The replies to the login and to
    // "set maxhits" are left out of the result; an exception from the client goes to the caller.
    test::ArchieClient client(port);
    client.Login();
    client.Command("set maxhits 200");
    std::string all;
    for (const char* q : kQueries)
        all += WithoutQueueLines(client.Command(q));
    client.Send("quit\r\n");
    client.WaitForClose(std::chrono::seconds(10));
    return all;
}

// Owns the running process: when a Server goes away, Child's destructor kills it. The pointer lets
// a Server be moved without copying a Child, whose copies would each kill and reap the same
// process.
struct Server {
    std::unique_ptr<Child> child;
    uint16_t port = 0;
};
// The index may be an index file or a plain listing; TimeStartUp passes both. Port 0 lets the
// system choose a free port, which the server reports as its first line of output. The long limit
// leaves time to parse a large listing.
Server StartServer(const fs::path& index) {
    Server s;
    s.child = std::make_unique<Child>(std::vector<std::string>{program, "serve", "--port", "0",
                                                               "--prompt-gap", "0", "--index",
                                                               index.string()},
                                      std::string(), true);
    s.port = static_cast<uint16_t>(std::stoi(s.child->FirstLine(std::chrono::seconds(600))));
    return s;
}

// From the start of serve to its port line, and to the end of the first find's answer.
struct StartUp {
    // Seconds, both counted from the same start, so answered includes listening.
    double listening, answered;
};
StartUp TimeStartUp(const fs::path& index) {
    const auto start = Clock::now();
    Server server = StartServer(index);
    StartUp t{SecondsSince(start), 0};
    // Connecting and logging in count towards the time of the first answer. On return the client
    // is destroyed before the server, as it was made after it.
    test::ArchieClient client(server.port);
    client.Login();
    client.Command("find requiem");
    t.answered = SecondsSince(start);
    return t;
}

// "100000,300000" gives two numbers. An item that does not start with a number makes stoull throw,
// which main reports since it calls this inside its try block.
std::vector<size_t> Numbers(const std::string& list) {
    std::vector<size_t> out;
    std::stringstream in(list);
    std::string item;
    while (std::getline(in, item, ','))
        out.push_back(std::stoull(item));
    return out;
}

// Median times in seconds; main multiplies them by 1000 for its table. Each grep time stands next
// to the find it is compared with.
struct SizeResult {
    size_t entries;
    double grepF, find, grepFi, findFold, scanFolding, scanFoldedCopy, grepRe, findRe;
};

// Builds the listing, makes the index file from it, times the searches and start-ups, and for one
// chosen size runs many sessions at once. Any failure throws; the files left behind then go with
// the work directory in main.
SizeResult MeasureSize(size_t entries, size_t sessionsAt, int sessions) {
    const fs::path listing = work / ("synthetic-" + std::to_string(entries) + ".ls-lR");
    const fs::path indexFile = work / ("synthetic-" + std::to_string(entries) + ".index");
    std::printf("\n== %zu entries\n", entries);
    auto start = Clock::now();
    Run({program, "synth", "--entries", std::to_string(entries), "--output", listing.string()},
        std::chrono::seconds(900));
    std::printf("listing: %.1f MB written in %.1f s\n", fs::file_size(listing) / 1048576.0,
                SecondsSince(start));
    start = Clock::now();
    Run({program, "index", "--output", indexFile.string(), listing.string()},
        std::chrono::seconds(900));
    const double indexSeconds = SecondsSince(start);
    const size_t fileBytes = fs::file_size(indexFile);
    std::printf("index file: %.1f MB written in %.1f s; %.1f bytes per entry\n",
                fileBytes / 1048576.0, indexSeconds,
                static_cast<double>(fileBytes) / static_cast<double>(entries));

    const auto mapped = MappedIndexFile::Open(indexFile.string());
    const FileIndex index = mapped->Index();
    // This copy is made for the comparison of the two scans below; its size is added only to the
    // second memory figure.
    const std::string folded = FoldCase(index.names());
    std::printf("memory per entry: mapped %.1f bytes (names %.1f of them); with a folded copy of "
                "the names %.1f bytes\n",
                static_cast<double>(index.memoryBytes()) / static_cast<double>(entries),
                static_cast<double>(index.names().size()) / static_cast<double>(entries),
                static_cast<double>(index.memoryBytes() + folded.size()) /
                    static_cast<double>(entries));

    SizeResult r{};
    r.entries = entries;
    // Fewer repeats from 5,000,000 entries on keep a full run bearable. Both counts are odd, as
    // Median prefers.
    const int runs = entries >= 5000000 ? 5 : 9;
    RunGrep({"-F"}, "requiem", listing); // into the page cache
    r.grepF = Median(runs, [&] { RunGrep({"-F"}, "requiem", listing); });
    r.find = Median(runs, [&] { Find(index, SearchMethod::SubCase, "requiem"); });
    r.grepFi = Median(runs, [&] { RunGrep({"-F", "-i"}, "REQUIEM", listing); });
    r.findFold = Median(runs, [&] { Find(index, SearchMethod::Sub, "REQUIEM"); });
    // The two ways of the case-insensitive scan alone, every match counted: folding as it
    // compares over the names, and memmem over a folded copy of them.
    size_t hitsFolding = 0, hitsCopy = 0;
    r.scanFolding = Median(runs, [&] {
        // Reset in every run, so that the count compared below is that of one pass and not the sum
        // of all.
        hitsFolding = 0;
        for (size_t at = 0;
             (at = FindIgnoringCase(index.names(), at, "requiem")) != std::string_view::npos;
             at += 7)
            ++hitsFolding;
    });
    r.scanFoldedCopy = Median(runs, [&] {
        hitsCopy = 0;
        for (size_t from = 0;;) {
            // After a match the search goes on behind its 7 letters, like the step of 7 in the
            // other scan, so both count matches without overlap. A match ends inside the text, so
            // from cannot pass its size and the subtraction cannot wrap.
            const void* at = memmem(folded.data() + from, folded.size() - from, "requiem", 7);
            if (!at)
                break;
            ++hitsCopy;
            from = static_cast<size_t>(static_cast<const char*>(at) - folded.data()) + 7;
        }
    });
    // Different counts would mean that the two timings measure different work.
    if (hitsFolding != hitsCopy)
        throw std::runtime_error("the two case-insensitive scans disagree");
    // grep sees whole listing lines, so the anchor at the start of a name becomes a blank in front
    // of it.
    r.grepRe = Median(runs, [&] { RunGrep({"-G"}, " requ[a-z]*\\.tar", listing); });
    r.findRe = Median(runs, [&] { Find(index, SearchMethod::Regex, "^requ[a-z]*\\.tar"); });
    std::printf("hits: %zu\n", Find(index, SearchMethod::Sub, "REQUIEM"));

    start = Clock::now();
    const std::string problem = mapped->Verify();
    std::printf("checking the index file's checksums (done beside the first sessions): %.3f s\n",
                SecondsSince(start));
    // Verify returns an empty text when it found nothing wrong.
    if (!problem.empty())
        throw std::runtime_error(problem);
    // Each call starts and stops a server of its own. The printed ratio divides the parsed time by
    // that of the second mapped start.
    const StartUp mappedStart = TimeStartUp(indexFile);
    const StartUp mappedAgain = TimeStartUp(indexFile);
    // Passing the listing in place of the index file makes the server parse the text.
    const StartUp parsedStart = TimeStartUp(listing);
    std::printf("start-up of serve, listening / first find answered: mapped %.3f / %.3f s (again "
                "%.3f / %.3f s), parsed %.2f / %.2f s; parsed takes %.0fx as long\n",
                mappedStart.listening, mappedStart.answered, mappedAgain.listening,
                mappedAgain.answered, parsedStart.listening, parsedStart.answered,
                parsedStart.answered / mappedAgain.answered);

    // Runs only when sessionsAt equals one of the sizes exactly, as the default 300000 equals the
    // second default size; otherwise the step is left out.
    if (entries == sessionsAt && sessions > 0) {
        Server server = StartServer(indexFile);
        // Taken before the first session, as the baseline for the peak. The reference below must
        // also be complete before the threads start, because they compare with it.
        const Resident idle = ResidentOf(server.child->pid());
        const std::string reference = SessionAnswers(server.port);
        std::atomic<int> same{0}, failed{0}, done{0};
        std::vector<std::thread> threads;
        std::atomic<bool> go{false};
        const auto t0 = Clock::now();
        for (int i = 0; i < sessions; ++i)
            threads.emplace_back([&] {
                // The threads wait here until all of them exist, so that the sessions really
                // overlap.
                while (!go)
                    std::this_thread::yield();
                try {
                    // Adds 1 for an equal answer and 0 for a different one. The catch is needed
                    // because an exception leaving a thread would end the whole program.
                    same += SessionAnswers(server.port) == reference;
                } catch (const std::exception&) {
                    ++failed;
                }
                // Counted for failed sessions too; otherwise the sampling loop would go on to its
                // limit of 300 seconds.
                ++done;
            });
        go = true;
        Resident peak{};
        while (done < sessions && SecondsSince(t0) < 300) {
            const Resident now = ResidentOf(server.child->pid());
            // The peak is the sample with the largest total, and its anonymous and file parts come
            // from that same moment. Sampling every 5 ms can miss a shorter spike.
            if (now.total > peak.total)
                peak = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The threads use this block's variables by reference, so they must end before the counts
        // are read and the server goes away.
        for (std::thread& t : threads)
            t.join();
        const double took = SecondsSince(t0);
        const Resident after = ResidentOf(server.child->pid());
        std::printf("%d sessions at once: %d answered exactly as one session, %d failed, in %.2f "
                    "s\n",
                    sessions, same.load(), failed.load(), took);
        std::printf("server resident memory (kB): idle %ld (anonymous %ld, mapped file %ld); peak "
                    "during the sessions %ld (anonymous %ld, mapped file %ld); after %ld; index "
                    "file %zu kB\n",
                    idle.total, idle.anonymous, idle.file, peak.total, peak.anonymous, peak.file,
                    after.total, fileBytes / 1024);
        // Thrown after the figures are printed, so they can still be read. A failed session counts
        // as a difference as well.
        if (same != sessions)
            throw std::runtime_error("sessions at once answered differently");
    }
    // Removed after each size, so that the files of several large sizes do not fill the disk
    // together.
    fs::remove(listing);
    fs::remove(indexFile);
    return r;
}

} // namespace

int main(int argc, char** argv) {
    std::string sizes = "100000,300000";
    size_t sessionsAt = 300000;
    int sessions = 32;
    // Arguments are taken in pairs, a name and its value.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--sizes")
            sizes = argv[i + 1];
        else if (option == "--sessions-at")
            sessionsAt = std::stoull(argv[i + 1]);
        else if (option == "--sessions")
            sessions = std::stoi(argv[i + 1]);
        else if (option == "--program")
            program = argv[i + 1];
        else {
            std::fprintf(stderr, "usage: %s [--sizes N,N...] [--sessions-at N] [--sessions N]\n",
                         argv[0]);
            return 2;
        }
    }
    for (const char* candidate : {"/usr/bin/grep", "/bin/grep"})
        if (access(candidate, X_OK) == 0)
            grep = candidate;
    if (grep.empty()) {
        std::puts("skipped: GNU grep is not installed");
        // By a common test convention 77 means skipped, not failed.
        return 77;
    }
    // Writing to a connection whose other end has closed then returns an error instead of ending
    // the program.
    std::signal(SIGPIPE, SIG_IGN);
    // The process number keeps two runs on one machine from sharing files.
    work = fs::temp_directory_path() / ("trovanda-archie-scale-" + std::to_string(getpid()));
    fs::create_directories(work);
    double load[3] = {};
    // The load is printed because other work on the machine affects the timings; the line is left
    // out if the system does not give all three averages.
    if (getloadavg(load, 3) == 3)
        std::printf("machine: %u cores, load average %.2f %.2f %.2f\n",
                    std::thread::hardware_concurrency(), load[0], load[1], load[2]);
    int status = 0;
    std::vector<SizeResult> results;
    try {
        for (size_t n : Numbers(sizes))
            results.push_back(MeasureSize(n, sessionsAt, sessions));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "archie_scale_bench: %s\n", e.what());
        status = 1;
    }
    fs::remove_all(work);
    std::puts("\n== find against grep (median times; ratio = grep's time / find's time)");
    std::puts("entries     grep -F  subcase ratio | grep -F -i     sub ratio | grep      "
              "regex ratio | sub's scan: folding  folded copy");
    // A ratio above 1 means that find was faster: 0.050 s for grep and 0.005 s for find print as
    // 50.0ms, 5.00ms and 10.0x.
    for (const SizeResult& r : results)
        std::printf("%-10zu %6.1fms %6.2fms %4.1fx | %8.1fms %6.2fms %4.1fx | %6.1fms %7.1fms "
                    "%4.1fx | %12.2fms %10.2fms\n",
                    r.entries, r.grepF * 1e3, r.find * 1e3, r.grepF / r.find, r.grepFi * 1e3,
                    r.findFold * 1e3, r.grepFi / r.findFold, r.grepRe * 1e3, r.findRe * 1e3,
                    r.grepRe / r.findRe, r.scanFolding * 1e3, r.scanFoldedCopy * 1e3);
    // Compares the first and last finished sizes in the order given. From 100000 to 300000 entries
    // the growth is 3x, so a search whose time also grows 3x scales in proportion to the index.
    if (results.size() > 1) {
        const SizeResult& a = results.front();
        const SizeResult& b = results.back();
        const double grow = static_cast<double>(b.entries) / static_cast<double>(a.entries);
        std::printf("growth from %zu to %zu entries (%.0fx): subcase %.1fx, sub %.1fx, regex "
                    "%.1fx; grep -F %.1fx\n",
                    a.entries, b.entries, grow, b.find / a.find, b.findFold / a.findFold,
                    b.findRe / a.findRe, b.grepF / a.grepF);
    }
    return status;
}
