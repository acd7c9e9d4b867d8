#include "zmodem_transfer.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>
#include <vector>

namespace trovanda::test {
namespace {

bool OnPath(const char* program) {
    std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Starts argv with fd as its standard input and output, in directory (empty = this one).
// Everything the child needs is made before fork: the test process has other threads.
pid_t Spawn(const std::vector<std::string>& argv, int fd, int otherFd,
            const std::string& directory) {
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const char* where = directory.empty() ? nullptr : directory.c_str();
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    if (where && chdir(where) != 0)
        _exit(126);
    dup2(fd, 0);
    dup2(fd, 1);
    close(fd);
    close(otherFd);
    execvp(args[0], args.data());
    _exit(127);
}

// Waits for pid until deadline, then kills it. Returns the exit status, or -1 when killed.
int WaitBounded(pid_t pid, std::chrono::steady_clock::time_point deadline) {
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

} // namespace

bool ZmodemAvailable() {
    return OnPath("sz") && OnPath("rz") && OnPath("timeout");
}

ZmodemResult TransferByZmodem(const std::string& file, const std::string& receiveDirectory,
                              std::chrono::seconds limit) {
    ZmodemResult result;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) {
        result.message = "socketpair failed";
        return result;
    }
    std::string seconds = std::to_string(limit.count());
    pid_t sender = Spawn({"timeout", seconds, "sz", "-q", "-b", file}, pair[0], pair[1], "");
    pid_t receiver =
        Spawn({"timeout", seconds, "rz", "-q", "-b", "-y"}, pair[1], pair[0], receiveDirectory);
    close(pair[0]);
    close(pair[1]);
    auto deadline = std::chrono::steady_clock::now() + limit + std::chrono::seconds(5);
    int sent = WaitBounded(sender, deadline);
    int received = WaitBounded(receiver, deadline);
    result.ok = sent == 0 && received == 0;
    if (!result.ok)
        result.message =
            "sz ended with " + std::to_string(sent) + ", rz with " + std::to_string(received);
    return result;
}

} // namespace trovanda::test
