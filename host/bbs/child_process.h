// A program the host starts for a node: the ZModem sender on a caller's connection, the
// sysop's dial-up command. It runs in a process group of its own, so that it and anything it
// starts (timeout starts sz) end together, and it inherits no descriptor of the host beyond its
// standard input, output and error (other callers' connections, the door's sockets).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace trovanda::bbs {

class ChildProcess {
  public:
    enum class Streams {
        Pipes,   // standard input and output are pipes to the host (non-blocking on its side)
        Detached // standard input and output are /dev/null
    };

    ChildProcess() = default;
    // Ends the process group (SIGKILL) if it still runs, and reaps it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts arguments[0], looked up in PATH, with the given arguments, in workingDirectory
    // (empty = the host's); standard error goes to /dev/null. False with a message when it
    // cannot be started.
    bool Start(const std::vector<std::string>& arguments, Streams streams, std::string& error,
               const std::string& workingDirectory = std::string());

    pid_t pid() const { return pid_; }
    int toChild() const { return toChild_; }     // the child's standard input; -1 when closed
    int fromChild() const { return fromChild_; } // the child's standard output; -1 when closed
    void CloseToChild();

    // Sends a signal to the whole process group.
    void Signal(int signalNumber);
    // Waits up to timeoutMs (-1 = as long as it takes) for the process to end; true once it has.
    bool Wait(int timeoutMs);
    // Asks it to end (SIGTERM), waits up to graceMs, then kills the group and reaps it.
    void End(int graceMs);
    bool exited() const { return exited_; }
    // The exit status as a shell shows it: the code, or 128 + the signal number.
    int exitStatus() const { return exitStatus_; }

  private:
    bool Reap(bool block);

    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    int pidDescriptor_ = -1; // readable once the child has ended; -1 = none
    bool exited_ = false;
    int exitStatus_ = -1;
};

} // namespace trovanda::bbs
