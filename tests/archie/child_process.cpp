/*
 * Runs a program behind two pipes and lets a test talk to it within time limits. What the child
 * prints is gathered in one buffer that is never cleared, so a marker seen once is found again at
 * once. A positive pid_ means a child not yet reaped; Wait reaps it and sets pid_ to -1, after
 * which signals and Stop do nothing. The destructor stops the child before it closes the pipes.
 */
#include "child_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace trovanda::archie::test {

using Clock = std::chrono::steady_clock;

ChildProcess::ChildProcess(std::vector<std::string> argv) {
    int in[2], out[2];
    // Close-on-exec keeps the original pipe ends out of the child, while the dup2 copies stay
    // open. Otherwise the child would hold a write end of its own input and never see it end.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> args;
    for (std::string& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    const int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    outputFd_ = out[0];
    if (rc != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + argv[0]);
    }
}

ChildProcess::~ChildProcess() {
    Stop();
    if (input_ >= 0)
        ::close(input_);
    if (outputFd_ >= 0)
        ::close(outputFd_);
}

void ChildProcess::Write(const std::string& bytes) {
    if (input_ >= 0) [[maybe_unused]]
        ssize_t n = ::write(input_, bytes.data(), bytes.size());
}

void ChildProcess::CloseInput() {
    if (input_ >= 0)
        ::close(input_);
    input_ = -1;
}

bool ChildProcess::ReadUntil(const std::string& marker, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (output_.find(marker) == std::string::npos) {
        if (ended_)
            return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{outputFd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(outputFd_, buffer, sizeof buffer);
        if (n <= 0)
            ended_ = true;
        else
            output_.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

bool ChildProcess::ReadToEnd(std::chrono::milliseconds timeout) {
    // The marker starts with a NUL byte, which text output does not contain, so the read goes on
    // to the end or the timeout.
    ReadUntil(std::string(1, '\0') + "never", timeout);
    return ended_;
}

int ChildProcess::Wait(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (pid_ > 0) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            pid_ = -1;
            // Death by a signal is reported as a shell does: SIGTERM, 15, gives 143.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (Clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

void ChildProcess::Stop() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    // Wait also returns -1 when there is no child left, so pid_ tells a timeout from that.
    if (Wait(std::chrono::seconds(3)) == -1 && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        Wait(std::chrono::seconds(3));
    }
}

void ChildProcess::Signal(int number) {
    if (pid_ > 0)
        ::kill(pid_, number);
}

bool ProgramExists(const std::string& path) {
    return ::access(path.c_str(), X_OK) == 0;
}

} // namespace trovanda::archie::test
