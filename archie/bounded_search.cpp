#include "archie/bounded_search.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace trovanda::archie {

namespace {

// AddressSanitizer's allocator (as in GCC 12) has no fork handlers: a child forked while another
// thread holds its lock waits on it for ever. glibc's malloc is safe across fork, so only a build
// with AddressSanitizer searches in the session's own thread, without the time limit.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kForkedSearch = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kForkedSearch = false;
#else
constexpr bool kForkedSearch = true;
#endif
#else
constexpr bool kForkedSearch = true;
#endif

// Records from the child: a hit is its entry number; these two numbers are never entries.
constexpr uint32_t kRegexErrorMark = 0xffffffff; // followed by a length and regerror's text
constexpr uint32_t kDoneMark = 0xfffffffe;

bool WriteAll(int fd, const void* data, size_t size) {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, at, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

[[noreturn]] void RunChild(const FileIndex& index, const Query& query,
                           std::chrono::milliseconds timeLimit, int out, pid_t parent) {
    // Only the pipe: the sessions' sockets must close when their own threads close them.
    if (out > 3)
        ::close_range(3, static_cast<unsigned>(out) - 1, 0);
    ::close_range(static_cast<unsigned>(out) + 1, ~0U, 0);
    // Gone with the server, whatever ends it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A mapping cut short ends this process alone, which the server then tells by its signal
    // (the session thread's guard, inherited with the fork, leads nowhere here).
    ::signal(SIGBUS, SIG_DFL);
    if (::getppid() != parent)
        ::_exit(1); // it ended before the line above
    // A backstop should the parent not be there to kill it.
    // Processor time counts every thread of a regular expression searched in parallel.
    const rlim_t seconds =
        static_cast<rlim_t>((timeLimit.count() / 1000 + 2) * RegexScanThreads());
    const rlimit cpu{seconds, seconds + 1};
    ::setrlimit(RLIMIT_CPU, &cpu);
    Query own = query;
    own.onHit = [out](uint32_t id) {
        if (!WriteAll(out, &id, sizeof id))
            ::_exit(1);
    };
    const SearchResult result = Search(index, own);
    if (!result.regexError.empty()) {
        const uint32_t mark = kRegexErrorMark;
        const uint32_t length = static_cast<uint32_t>(result.regexError.size());
        WriteAll(out, &mark, sizeof mark);
        WriteAll(out, &length, sizeof length);
        WriteAll(out, result.regexError.data(), length);
    }
    const uint32_t done = kDoneMark;
    WriteAll(out, &done, sizeof done);
    ::_exit(0);
}

// Takes the child's records from `bytes`; true once the done mark has come.
bool TakeRecords(std::string& bytes, SearchResult& result) {
    size_t at = 0;
    bool done = false;
    while (!done && bytes.size() - at >= 4) {
        uint32_t word;
        std::memcpy(&word, bytes.data() + at, 4);
        if (word == kDoneMark) {
            at += 4;
            done = true;
        } else if (word == kRegexErrorMark) {
            if (bytes.size() - at < 8)
                break;
            uint32_t length;
            std::memcpy(&length, bytes.data() + at + 4, 4);
            if (bytes.size() - at - 8 < length)
                break;
            result.regexError = bytes.substr(at + 8, length);
            at += 8 + length;
        } else {
            result.hits.push_back(word);
            at += 4;
        }
    }
    bytes.erase(0, at);
    return done;
}

} // namespace

bool SearchesInChild(SearchMethod method) {
    return SearchProcessesAvailable() &&
           (method == SearchMethod::Regex || method == SearchMethod::ExactRegex);
}

bool SearchProcessesAvailable() {
    return kForkedSearch;
}

BoundedSearch SearchBounded(const FileIndex& index, const Query& query,
                            std::chrono::milliseconds timeLimit, Terminal& terminal) {
    BoundedSearch outcome;
    if (!SearchesInChild(query.method) || query.pattern.empty() || query.maxHits == 0) {
        outcome.result = Search(index, query);
        return outcome;
    }
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        outcome.result.regexError = std::string("no pipe for the search: ") + std::strerror(errno);
        return outcome;
    }
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        outcome.result.regexError =
            std::string("no process for the search: ") + std::strerror(errno);
        return outcome;
    }
    if (child == 0) {
        ::close(pipeFds[0]);
        RunChild(index, query, timeLimit, pipeFds[1], parent);
    }
    ::close(pipeFds[1]);
    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    std::string bytes;
    bool done = false;
    while (!done) {
        const Terminal::Busy busy = terminal.WaitWhileBusy(pipeFds[0], deadline);
        if (busy == Terminal::Busy::Ready) {
            char block[4096];
            const ssize_t n = ::read(pipeFds[0], block, sizeof block);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) { // the child died before its done mark: its CPU limit
                outcome.end = SearchEnd::TimeLimit;
                break;
            }
            bytes.append(block, static_cast<size_t>(n));
            done = TakeRecords(bytes, outcome.result);
            continue;
        }
        outcome.end = busy == Terminal::Busy::TimedOut      ? SearchEnd::TimeLimit
                      : busy == Terminal::Busy::Interrupted ? SearchEnd::Interrupted
                                                            : SearchEnd::CallerGone;
        break;
    }
    if (!done)
        ::kill(child, SIGKILL);
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS)
        outcome.end = SearchEnd::IndexCutShort;
    return outcome;
}

} // namespace trovanda::archie
