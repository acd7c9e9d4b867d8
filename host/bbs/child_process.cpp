/*
 * Starts a program in a process group of its own, with pipes to it if asked, and sees it through
 * to its end. Start fills in the pid and descriptors; Reap alone calls waitpid and sets exited_,
 * and Wait, End and the destructor go through it. Once the child is reaped the system may give its
 * number to another process, so Signal and Reap check exited_ before they use pid_.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace trovanda::bbs {

namespace {

void CloseDescriptor(int& fd) {
    if (fd >= 0)
        close(fd);
    fd = -1;
}

} // namespace

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !exited_) {
        Signal(SIGKILL);
        Reap(true);
    }
    CloseDescriptor(toChild_);
    CloseDescriptor(fromChild_);
    CloseDescriptor(pidDescriptor_);
}

bool ChildProcess::Start(const std::vector<std::string>& arguments, Streams streams,
                         std::string& error, const std::string& workingDirectory) {
    if (arguments.empty()) {
        error = "no program given";
        return false;
    }
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    if (streams == Streams::Pipes) {
        // Close-on-exec from the moment of creation keeps a program started at the same time by
        // another thread from inheriting these ends.
        if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) {
            error = std::string("pipe: ") + strerror(errno);
            CloseDescriptor(input[0]);
            CloseDescriptor(input[1]);
            return false;
        }
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (streams == Streams::Pipes) {
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Actions run in the order they were added, so the pipe ends are already copied to 0 and 1
    // when everything from 3 up is closed.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Group 0 means a new group numbered like the child, which lets Signal address it as -pid_.
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE); // the host ignores it; the child must not inherit that
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGHUP);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    // The child would otherwise inherit the calling thread's mask, and a signal blocked there
    // would stay blocked in the child.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF |
                                              POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp returns the error number instead of setting errno, hence strerror(result)
    // below.
    int result = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);

    // The host lets go of the child's ends; while it held the write end, reading fromChild_ would
    // never reach end of file.
    CloseDescriptor(input[0]);
    CloseDescriptor(output[1]);
    if (result != 0) {
        error = "cannot start " + arguments[0] + ": " + strerror(result);
        CloseDescriptor(input[1]);
        CloseDescriptor(output[0]);
        return false;
    }
    pid_ = pid;
    exited_ = false;
    pidDescriptor_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    toChild_ = input[1];
    fromChild_ = output[0];
    if (toChild_ >= 0)
        fcntl(toChild_, F_SETFL, fcntl(toChild_, F_GETFL) | O_NONBLOCK);
    if (fromChild_ >= 0)
        fcntl(fromChild_, F_SETFL, fcntl(fromChild_, F_GETFL) | O_NONBLOCK);
    return true;
}

void ChildProcess::CloseToChild() {
    CloseDescriptor(toChild_);
}

void ChildProcess::Signal(int signalNumber) {
    if (pid_ > 0 && !exited_)
        kill(-pid_, signalNumber);
}

bool ChildProcess::Reap(bool block) {
    if (pid_ <= 0 || exited_)
        return exited_;
    int status = 0;
    pid_t done;
    do {
        // WNOHANG gives 0 while the child still runs, so the comparison with pid_ below returns
        // false.
        done = waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done != pid_)
        return false;
    exited_ = true;
    // Exit code 3 stays 3; an end by SIGKILL, signal 9, becomes 137.
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

bool ChildProcess::Wait(int timeoutMs) {
    if (timeoutMs < 0)
        return Reap(true);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    if (pidDescriptor_ >= 0) {
        // The process descriptor becomes readable when the child ends.
        while (!Reap(false)) {
            // Worked out anew on each pass, because poll can return early when a signal arrives.
            // Reap comes first, so a timeout of 0 still reports a child that has ended.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd watch{pidDescriptor_, POLLIN, 0};
            poll(&watch, 1, static_cast<int>(left.count()));
        }
        return true;
    }
    // Without process descriptors: look at its state a few times a second for the time asked.
    while (!Reap(false)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void ChildProcess::End(int graceMs) {
    if (pid_ <= 0 || exited_)
        return;
    Signal(SIGTERM);
    if (!Wait(graceMs)) {
        // SIGKILL cannot be caught or ignored; the blocking Reap then collects the status, so that
        // no zombie stays behind.
        Signal(SIGKILL);
        Reap(true);
    }
}

} // namespace trovanda::bbs
