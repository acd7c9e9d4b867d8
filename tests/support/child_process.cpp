/*
 * Starts a program with posix_spawnp, exchanges bytes with it over pipes, and ends it together
 * with its process group. Start sets pid_ and the test's pipe ends; reading goes through ReadMore,
 * which appends to output_, so marker searches and line searches work on the same bytes. Wait and
 * Stop reap the program and set pid_ to -1, so that a process id the system has reused is not
 * signalled later. The free functions at the end search PATH for programs and list this process's
 * children from /proc.
 */
#include "child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace trovanda::test {
namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as a wait without end. Less than a whole
// millisecond left counts as 0, which the callers treat as expired.
int MillisecondsUntil(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Leaves -1 behind, so closing twice cannot hit a descriptor number that has since been given to
// something else.
void Close(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Exit code 3 gives 3; a program ended by SIGKILL (9) gives 128 + 9 = 137.
int StatusOf(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

ChildProcess::ChildProcess(std::vector<std::string> argv, Options options) {
    std::string ignored;
    Start(std::move(argv), std::move(options), ignored);
}

// The program is stopped while its pipes are still open, so it gets SIGTERM before it could see
// its input end or its output break.
ChildProcess::~ChildProcess() {
    Stop();
    Close(input_);
    Close(outputFd_);
}

bool ChildProcess::Start(std::vector<std::string> argv, Options options, std::string& error) {
    if (argv.empty()) {
        error = "no program named";
        return false;
    }
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    // A descriptor in stdio turns both pipes off, which leaves input_ and outputFd_ at -1.
    const bool pipeIn = options.stdio < 0 && options.input == Stream::Pipe;
    const bool pipeOut = options.stdio < 0 && options.output == Stream::Pipe;
    // O_CLOEXEC keeps the pipe ends out of other programs; the copies that dup2 puts on 0 and 1 do
    // not carry the flag. When the second pipe fails, the first is already open, so every end that
    // was set is closed.
    if ((pipeIn && ::pipe2(in, O_CLOEXEC) != 0) || (pipeOut && ::pipe2(out, O_CLOEXEC) != 0)) {
        error = std::string("pipe: ") + std::strerror(errno);
        for (int fd : {in[0], in[1], out[0], out[1]})
            if (fd >= 0)
                ::close(fd);
        return false;
    }

    // The child carries out these actions in the order they are added: 0 and 1 must be in place
    // before 2 copies 1, and closing from 3 upwards must come after the pipe ends have been
    // copied.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.stdio >= 0) {
        posix_spawn_file_actions_adddup2(&actions, options.stdio, 0);
        posix_spawn_file_actions_adddup2(&actions, options.stdio, 1);
    } else {
        if (pipeIn)
            posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        else if (options.input != Stream::Inherit)
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (pipeOut)
            posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        else if (options.output != Stream::Inherit)
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    if (options.errors == Stream::SameAsOutput)
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    else if (options.errors == Stream::Null)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Nothing of the test beyond the three streams: a socket the test closes must close.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!options.workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Blocked and ignored signals survive exec. An empty mask and the default SIGPIPE keep the
    // test's own signal settings from changing how the program behaves.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Group 0 makes the child the leader of a new group whose id is its own pid; Stop relies on
    // this when it signals -pid.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                              POSIX_SPAWN_SETSIGDEF);

    // The pointers lead into argv's strings, so argv must stay unchanged until the spawn has
    // returned.
    std::vector<char*> args;
    for (std::string& arg : argv)
        args.push_back(arg.data());
    args.push_back(nullptr);
    const int result = ::posix_spawnp(&pid_, args[0], &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The child's ends are closed here on success and failure alike. While the test still held
    // out[1], its reads would never see the end of the output.
    Close(in[0]);
    Close(out[1]);
    input_ = in[1];
    outputFd_ = out[0];
    if (result != 0) {
        pid_ = -1;
        Close(input_);
        Close(outputFd_);
        error = "cannot start " + argv[0] + ": " + std::strerror(result);
        return false;
    }
    started_ = true;
    return true;
}

// A write may take only part of the bytes, so done marks how far it got. An error returns
// silently, with the rest unsent.
void ChildProcess::Write(const std::string& bytes) {
    size_t done = 0;
    while (input_ >= 0 && done < bytes.size()) {
        ssize_t n = ::write(input_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

void ChildProcess::CloseInput() {
    Close(input_);
}

// Does one poll and at most one read. False can mean a timeout, an interruption or the end; only
// outputEnded_ tells the end apart, so callers loop on their own conditions.
bool ChildProcess::ReadMore(Clock::time_point deadline) {
    if (outputFd_ < 0 || outputEnded_)
        return false;
    pollfd entry{outputFd_, POLLIN, 0};
    if (::poll(&entry, 1, MillisecondsUntil(deadline)) <= 0)
        return false;
    char buffer[4096];
    const ssize_t n = ::read(outputFd_, buffer, sizeof buffer);
    if (n > 0) {
        output_.append(buffer, static_cast<size_t>(n));
        return true;
    }
    if (n == 0 || (errno != EINTR && errno != EAGAIN))
        outputEnded_ = true;
    return false;
}

bool ChildProcess::ReadUntil(const std::string& marker, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // The whole of output_ is searched each time, so a marker split between two reads is found,
    // and one that came earlier succeeds without reading.
    while (output_.find(marker) == std::string::npos) {
        if (outputFd_ < 0 || outputEnded_ || MillisecondsUntil(deadline) == 0)
            return false;
        ReadMore(deadline);
    }
    return true;
}

bool ChildProcess::ReadToEnd(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (outputFd_ >= 0 && !outputEnded_ && MillisecondsUntil(deadline) > 0)
        ReadMore(deadline);
    return outputEnded_;
}

std::string ChildProcess::ReadLineHolding(const std::string& text,
                                          std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Lines without text are passed over for good. With "a\nport 5\n" and text "port", the
        // first turn moves lineStart_ to 2, the second returns "port 5" and leaves it at 9. An
        // unfinished last line waits for its line end.
        for (size_t end; (end = output_.find('\n', lineStart_)) != std::string::npos;) {
            std::string line = output_.substr(lineStart_, end - lineStart_);
            lineStart_ = end + 1;
            if (line.find(text) != std::string::npos)
                return line;
        }
        if (outputFd_ < 0 || outputEnded_ || MillisecondsUntil(deadline) == 0)
            return "";
        ReadMore(deadline);
    }
}

void ChildProcess::Signal(int number) {
    if (pid_ > 0)
        ::kill(pid_, number);
}

// Checks at least once, even with a timeout of 0, then every 10 ms. After the program is reaped,
// the stored status is returned again.
int ChildProcess::Wait(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (pid_ > 0) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            exitStatus_ = StatusOf(status);
            pid_ = -1;
            break;
        }
        if (done < 0 && errno != EINTR) { // reaped elsewhere: nothing left to wait for
            pid_ = -1;
            break;
        }
        if (Clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return exitStatus_;
}

int ChildProcess::Stop(std::chrono::milliseconds grace) {
    if (pid_ <= 0)
        return exitStatus_;
    const pid_t group = pid_;
    ::kill(-group, SIGTERM);
    ::kill(group, SIGTERM);
    // Wait also gives -1 when the program was reaped elsewhere; pid_ is then -1 too, and the
    // second test keeps SIGKILL from going to a stale id.
    if (Wait(grace) == -1 && pid_ > 0) {
        ::kill(-group, SIGKILL);
        ::kill(group, SIGKILL);
        int status = 0;
        if (::waitpid(group, &status, 0) == group)
            exitStatus_ = StatusOf(status);
        pid_ = -1;
    }
    return exitStatus_;
}

bool ProgramExists(const std::string& path) {
    return ::access(path.c_str(), X_OK) == 0;
}

bool ProgramInstalled(const std::string& name) {
    if (name.find('/') != std::string::npos)
        return ProgramExists(name);
    const char* path = std::getenv("PATH");
    // An empty entry means the current folder: "/bin::/usr/bin" looks in /bin, then ".", then
    // /usr/bin.
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (ProgramExists((folder.empty() ? "." : folder) + "/" + name))
            return true;
    }
    return false;
}

std::string MissingPrograms(const std::vector<std::string>& names) {
    std::string missing;
    for (const std::string& name : names) {
        if (!ProgramInstalled(name))
            missing += (missing.empty() ? "" : " ") + name;
    }
    return missing;
}

std::vector<int> ChildProcesses() {
    std::vector<int> children;
    std::error_code error;
    // The kernel lists children under the thread that started them, so every thread's list is
    // read. If the folder cannot be opened, error takes the failure and the result is empty.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream list(task.path() / "children");
        int pid;
        while (list >> pid)
            children.push_back(pid);
    }
    return children;
}

} // namespace trovanda::test
