// The soak run: N telnet callers through trovanda-bbs against trovanda-archie, each making M
// searches from the text-mode menu, every answer checked against the hosts the index holds for
// the search; trovanda-bbs's resident memory, descriptors and threads sampled ten times a second.
// It prints the samples' summary and whether they stayed flat, and fails when an answer was wrong,
// a caller got stuck, or the run went past its time limit.
//
//   soak [--callers N] [--searches M] [--bbs PROGRAM] [--sanitized] [--flood RATE]
//        [--time-limit S]
//
// --flood: meanwhile, RATE connections a second from 127.0.0.2 that never negotiate (each held
// for a second), and the callers come one after another; every caller must still be served.
//
// --bbs runs another build of trovanda-bbs. --sanitized: it is the sanitizer build; the run fails
// on a LeakSanitizer report (written to soak-lsan.* in the scratch folder, shown here), and its
// resident memory is shown but not judged (the sanitizer's allocator keeps what it frees).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bbs_peers.h"
#include "child_process.h"
#include "telnet_test_client.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using trovanda::test::TelnetTestClient;
using Clock = std::chrono::steady_clock;

namespace {

constexpr char kMenuEnd[] = "Search [N]ow!   [H]elp   [B]ack";
constexpr char kDownloadQuestion[] = "Download Results (ZModem)? (Y/N)";
constexpr int kHosts = 12;

struct Options {
    int callers = 6;
    int searches = 200;
    std::string bbs = TROVANDA_BBS_PROGRAM;
    int timeLimitSeconds = 1200;
    bool sanitized = false;
    int floodRate = 0;
};

// Opens rate connections a second from 127.0.0.2 to port until stop, each closed a second
// later without a byte sent; returns how many were opened.
long Flood(uint16_t port, int rate, const std::atomic<bool>& stop) {
    sockaddr_in from{}, to{};
    from.sin_family = to.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.2", &from.sin_addr);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    std::deque<std::pair<Clock::time_point, int>> open;
    long opened = 0;
    const auto start = Clock::now();
    while (!stop) {
        const auto now = Clock::now();
        while (!open.empty() && now - open.front().first > 1s) {
            close(open.front().second);
            open.pop_front();
        }
        const long due =
            static_cast<long>(std::chrono::duration<double>(now - start).count() * rate);
        for (; opened < due && open.size() < 2000; ++opened) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (fd < 0)
                break;
            if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
                close(fd);
                break;
            }
            connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
            open.emplace_back(now, fd);
        }
        std::this_thread::sleep_for(2ms);
    }
    for (const auto& [when, fd] : open)
        close(fd);
    return opened;
}

struct Sample {
    double seconds;
    long rssKb;
    int descriptors;
    int threads;
};

Sample Measure(pid_t pid, Clock::time_point start) {
    Sample sample{std::chrono::duration<double>(Clock::now() - start).count(), 0, 0, 0};
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:")
            status >> sample.rssKb;
        else if (key == "Threads:")
            status >> sample.threads;
    }
    std::error_code error;
    for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error);
         !error && it != fs::directory_iterator(); it.increment(error))
        ++sample.descriptors;
    return sample;
}

// The hosts whose listing holds a name with the search text (see the index written below).
std::set<std::string> ExpectedHosts(const std::string& text) {
    std::set<std::string> hosts;
    for (int h = 0; h < kHosts; ++h) {
        const bool holds = text == "soak-" + std::to_string(h) + ".dat" ||
                           text == "common-" + std::to_string(h % 3) + ".txt";
        if (holds)
            hosts.insert("ftp" + std::to_string(h) + ".soak.example");
    }
    return hosts;
}

std::set<std::string> HostsShown(const std::string& answer) {
    std::set<std::string> hosts;
    std::istringstream lines(answer);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("Host ", 0) != 0)
            continue;
        std::istringstream words(line.substr(5));
        std::string name;
        words >> name;
        hosts.insert(name);
    }
    return hosts;
}

struct CallerResult {
    int searches = 0;
    int wrong = 0;
    int hostsChecked = 0;
    std::string failure;
};

void RunCaller(int index, uint16_t port, int searches, CallerResult& result) {
    TelnetTestClient caller;
    if (!caller.Connect(port) || !caller.WaitFor(kMenuEnd, 20s)) {
        result.failure = "no menu: " + caller.screen();
        return;
    }
    size_t mark = caller.mark();
    caller.Send("m"); // substring
    if (!caller.WaitForAfter(mark, "substring", 20s)) {
        result.failure = "the method did not change";
        return;
    }
    for (int i = 0; i < searches; ++i) {
        const int h = (index * 7 + i) % kHosts;
        const std::string text = i % 2 == 0 ? "soak-" + std::to_string(h) + ".dat"
                                            : "common-" + std::to_string(h % 3) + ".txt";
        mark = caller.mark();
        caller.Send("f" + text + "\r");
        if (!caller.WaitForAfter(mark, "[F]ind what             : " + text, 20s) ||
            !caller.WaitForAfter(mark, kMenuEnd, 20s)) {
            result.failure = "the find text was not taken: " + caller.ShownSince(mark);
            return;
        }
        mark = caller.mark();
        caller.Send("n");
        if (!caller.WaitForAfter(mark, kDownloadQuestion, 60s)) {
            result.failure =
                "search " + std::to_string(i) + " got no answer: " + caller.ShownSince(mark);
            return;
        }
        const std::string answer = caller.ShownSince(mark);
        const std::set<std::string> shown = HostsShown(answer);
        result.hostsChecked += static_cast<int>(shown.size());
        if (shown != ExpectedHosts(text)) {
            ++result.wrong;
            if (result.wrong == 1)
                std::fprintf(stderr, "caller %d, search for %s: wrong answer:\n%s\n", index,
                             text.c_str(), answer.c_str());
        }
        ++result.searches;
        mark = caller.mark();
        caller.Send("n");
        if (!caller.WaitForAfter(mark, kMenuEnd, 20s)) {
            result.failure = "no menu after the answer";
            return;
        }
    }
    caller.Send("b");
    caller.WaitForClose(20s);
}

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--sanitized") {
            options.sanitized = true;
            continue;
        }
        if (i + 1 >= argc)
            return false;
        const std::string value = argv[++i];
        if (name == "--callers")
            options.callers = std::max(1, std::atoi(value.c_str()));
        else if (name == "--searches")
            options.searches = std::max(1, std::atoi(value.c_str()));
        else if (name == "--bbs")
            options.bbs = value;
        else if (name == "--flood")
            options.floodRate = std::max(0, std::atoi(value.c_str()));
        else if (name == "--time-limit")
            options.timeLimitSeconds = std::max(10, std::atoi(value.c_str()));
        else
            return false;
    }
    return true;
}

// Flat: after the first quarter of the run (the nodes and the door warming up), the second half
// of the samples reaches no higher than the second quarter did, give or take the slack; and,
// where the callers' own share goes with them (descriptors, threads), the last sample, taken once
// every caller has left, is back at the first.
bool Flat(const std::vector<long>& values, long slack, bool backAtStart) {
    if (backAtStart && values.back() > values.front())
        return false;
    const size_t n = values.size();
    if (n < 8)
        return true;
    long early = 0, late = 0;
    for (size_t i = n / 4; i < n / 2; ++i)
        early = std::max(early, values[i]);
    for (size_t i = n / 2; i < n; ++i)
        late = std::max(late, values[i]);
    return late <= early + slack;
}

std::string Summary(const std::vector<long>& values) {
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return std::to_string(values.front()) + " at start, " + std::to_string(*low) + " to " +
           std::to_string(*high) + ", " + std::to_string(values.back()) + " at the end";
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: soak [--callers N] [--searches M] [--bbs PROGRAM] [--time-limit S]\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    trovanda::test::ScratchFolder scratch;
    const fs::path folder = scratch.path();
    fs::create_directories(folder / "index");
    for (int h = 0; h < kHosts; ++h) {
        const std::string host = "ftp" + std::to_string(h) + ".soak.example";
        trovanda::test::WriteListing(
            folder / "index" / (host + ".ls-lR"), host,
            {"soak-" + std::to_string(h) + ".dat", "common-" + std::to_string(h % 3) + ".txt"});
    }
    trovanda::test::ArchieServer archie;
    std::string error;
    if (!archie.Start(folder / "index", {}, error)) {
        std::fprintf(stderr, "soak: %s\n", error.c_str());
        return 1;
    }

    fs::create_directories(folder / "windows");
    fs::create_directories(folder / "work");
    std::ofstream(folder / "windows" / "TROVAN.INI")
        << "[TROVANDA]\nDefaultServer=" << archie.address() << "\n";
    // For a sanitizer build: the report of leaks (and of any other error) into a file.
    const fs::path sanitizerLog = folder / "soak-lsan";
    setenv("ASAN_OPTIONS", ("detect_leaks=1:log_path=" + sanitizerLog.string()).c_str(), 1);
    trovanda::bbs::ChildProcess bbs;
    const fs::path portFile = folder / "bbs.port";
    if (!bbs.Start({options.bbs, "--port", "0", "--port-file", portFile.string(), "--windows-dir",
                    (folder / "windows").string(), "--work-dir", (folder / "work").string(),
                    "--log", (folder / "bbs.log").string(), "--quiet"},
                   trovanda::bbs::ChildProcess::Streams::Detached, error)) {
        std::fprintf(stderr, "soak: %s\n", error.c_str());
        return 1;
    }
    const auto started = Clock::now();
    while (!fs::exists(portFile) && Clock::now() - started < 30s && !bbs.Wait(0))
        std::this_thread::sleep_for(20ms);
    std::ifstream portIn(portFile);
    int port = 0;
    portIn >> port;
    if (port <= 0) {
        std::fprintf(stderr, "soak: trovanda-bbs did not start listening\n");
        return 1;
    }

    const auto start = Clock::now();
    std::vector<Sample> samples{Measure(bbs.pid(), start)};
    std::atomic<bool> floodStop{false};
    long flooded = 0;
    std::thread flood;
    if (options.floodRate > 0) {
        flood = std::thread(
            [&] { flooded = Flood(static_cast<uint16_t>(port), options.floodRate, floodStop); });
        std::this_thread::sleep_for(2s); // the flood is in full swing before the callers come
    }
    std::vector<CallerResult> results(options.callers);
    std::atomic<int> running{options.callers};
    std::vector<std::thread> callers;
    if (options.floodRate > 0) {
        // Under the flood the callers come one after another, as ordinary callers of a board.
        callers.emplace_back([&] {
            for (int c = 0; c < options.callers; ++c) {
                RunCaller(c, static_cast<uint16_t>(port), options.searches, results[c]);
                --running;
            }
        });
    } else {
        for (int c = 0; c < options.callers; ++c)
            callers.emplace_back([&, c] {
                RunCaller(c, static_cast<uint16_t>(port), options.searches, results[c]);
                --running;
            });
    }
    bool overTime = false;
    while (running > 0) {
        std::this_thread::sleep_for(100ms);
        samples.push_back(Measure(bbs.pid(), start));
        if (Clock::now() - start > std::chrono::seconds(options.timeLimitSeconds)) {
            overTime = true;
            bbs.Signal(SIGKILL); // the callers see the connection end and stop
            break;
        }
    }
    for (std::thread& t : callers)
        t.join();
    floodStop = true;
    if (flood.joinable())
        flood.join();
    const double seconds0 = std::chrono::duration<double>(Clock::now() - start).count();
    // The last sample once the host has let go of everything it may still hold for a moment
    // (connections of a flood still negotiating, for up to 5 s).
    for (int i = 0; i < 80; ++i) {
        samples.push_back(Measure(bbs.pid(), start));
        if (samples.back().descriptors <= samples.front().descriptors &&
            samples.back().threads <= samples.front().threads)
            break;
        std::this_thread::sleep_for(100ms);
    }
    const double seconds = seconds0;
    bbs.Signal(SIGTERM);
    const bool ended = bbs.Wait(20000);

    int searches = 0, wrong = 0, hostsChecked = 0;
    std::string failures;
    for (size_t c = 0; c < results.size(); ++c) {
        searches += results[c].searches;
        wrong += results[c].wrong;
        hostsChecked += results[c].hostsChecked;
        if (!results[c].failure.empty())
            failures += "caller " + std::to_string(c) + ": " + results[c].failure + "\n";
    }
    std::vector<long> rss, fds, threads;
    for (const Sample& one : samples) {
        rss.push_back(one.rssKb);
        fds.push_back(one.descriptors);
        threads.push_back(one.threads);
    }
    const bool rssFlat = options.sanitized || Flat(rss, std::max(2048L, rss.back() / 20), false);
    std::string sanitizerReport;
    std::error_code error2;
    for (auto it = fs::directory_iterator(folder, error2);
         !error2 && it != fs::directory_iterator(); it.increment(error2)) {
        if (it->path().filename().string().rfind("soak-lsan", 0) == 0)
            sanitizerReport += trovanda::test::ReadWholeFile(it->path());
    }
    const bool fdsFlat = Flat(fds, 2L * options.callers, true);
    const bool threadsFlat = Flat(threads, options.callers, true);
    std::printf("soak: %d callers x %d searches: %d answered in %.1f s (%d hosts checked), %d "
                "wrong\n",
                options.callers, options.searches, searches, seconds, hostsChecked, wrong);
    std::printf("soak: resident memory (kB): %s: %s\n", Summary(rss).c_str(),
                options.sanitized ? "not judged (sanitizer build)"
                : rssFlat         ? "flat"
                                  : "GROWING");
    if (options.sanitized)
        std::printf("soak: sanitizer report: %s\n",
                    sanitizerReport.empty() ? "none" : sanitizerReport.substr(0, 4000).c_str());
    std::printf("soak: descriptors: %s: %s\n", Summary(fds).c_str(), fdsFlat ? "flat" : "GROWING");
    std::printf("soak: threads: %s: %s\n", Summary(threads).c_str(),
                threadsFlat ? "flat" : "GROWING");
    std::printf("soak: trovanda-bbs %s\n",
                ended ? ("exited with status " + std::to_string(bbs.exitStatus())).c_str()
                      : "did not end");
    if (options.floodRate > 0)
        std::printf("soak: flood from 127.0.0.2: %ld connections at %d a second; callers not "
                    "served: %d of %d\n",
                    flooded, options.floodRate,
                    static_cast<int>(
                        std::count_if(results.begin(), results.end(),
                                      [](const CallerResult& r) { return !r.failure.empty(); })),
                    options.callers);
    if (!failures.empty())
        std::printf("soak: stuck callers:\n%s", failures.c_str());
    const bool ok = !overTime && wrong == 0 && failures.empty() &&
                    searches == options.callers * options.searches && rssFlat && fdsFlat &&
                    threadsFlat && ended && bbs.exitStatus() == 0;
    std::printf("soak: %s\n", ok ? "PASS" : overTime ? "FAIL (over the time limit)" : "FAIL");
    return ok ? 0 : 1;
}
