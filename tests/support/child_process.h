// A program a test starts: trovanda-archie, trovanda-bbs, socat with telnetd, sz or rz. It runs
// in a process group of its own, so that it and whatever it starts end together, and it inherits
// no descriptor of the test beyond its standard input, output and error (the test's sockets
// close when the test closes them). Every wait is bounded; the destructor ends the group
// (SIGTERM, then SIGKILL) and reaps the program.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace trovanda::test {

// Where each standard stream of a child program goes.
enum class ChildStream {
    Pipe,        // a pipe to the test (Write, ReadUntil, ...)
    Null,        // /dev/null
    Inherit,     // the test's own
    SameAsOutput // standard error only: wherever standard output goes
};

struct ChildOptions {
    ChildStream input = ChildStream::Null;
    ChildStream output = ChildStream::Pipe;
    ChildStream errors = ChildStream::Inherit;
    // Standard input and output both this descriptor (a socket end), in place of the above.
    int stdio = -1;
    std::string workingDirectory = std::string(); // empty: the test's
};

class ChildProcess {
  public:
    using Stream = ChildStream;
    using Options = ChildOptions;

    ChildProcess() = default;
    // Starts argv (argv[0] looked up in PATH when it names no folder); started() says whether
    // it did.
    explicit ChildProcess(std::vector<std::string> argv, Options options = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // False, with the reason in error, when the program cannot be started.
    bool Start(std::vector<std::string> argv, Options options, std::string& error);
    bool started() const { return started_; }
    // The process id while it has not been reaped; -1 after.
    pid_t pid() const { return pid_; }
    bool running() const { return pid_ > 0; }

    // Its standard input and output pipes (-1 when there are none), for a test that waits on
    // them together with other descriptors.
    int inputFd() const { return input_; }
    int outputFd() const { return outputFd_; }
    void Write(const std::string& bytes);
    void CloseInput();

    // Reads its output until what came since the start holds marker; false after the timeout or
    // at the output's end.
    bool ReadUntil(const std::string& marker, std::chrono::milliseconds timeout);
    // Reads its output to its end; false after the timeout.
    bool ReadToEnd(std::chrono::milliseconds timeout);
    // The next line of its output (not given before) that holds text, without its line end;
    // empty when none came within the timeout.
    std::string ReadLineHolding(const std::string& text, std::chrono::milliseconds timeout);
    // Everything read from its output so far.
    const std::string& output() const { return output_; }

    // Sends a signal to the program (not its group) while it runs.
    void Signal(int number);
    // Waits up to timeout for it to end by itself: its exit status as a shell shows it (the code,
    // or 128 + the signal), or -1 while it still runs.
    int Wait(std::chrono::milliseconds timeout);
    // Asks the group to end (SIGTERM), waits up to grace, then kills the group (SIGKILL) and
    // reaps it. Its exit status; -1 when it never started.
    int Stop(std::chrono::milliseconds grace = std::chrono::seconds(3));
    // The exit status once it has ended; -1 before.
    int exitStatus() const { return exitStatus_; }

  private:
    bool ReadMore(std::chrono::steady_clock::time_point deadline);

    pid_t pid_ = -1;
    bool started_ = false;
    int input_ = -1;
    int outputFd_ = -1;
    bool outputEnded_ = false;
    std::string output_;
    size_t lineStart_ = 0; // where the first line ReadLineHolding has not looked at begins
    int exitStatus_ = -1;
};

// True when path names an executable file.
bool ProgramExists(const std::string& path);
// True when name is an executable file in one of PATH's folders.
bool ProgramInstalled(const std::string& name);
// The programs of the list that are missing from PATH, joined with blanks; empty when all are
// there.
std::string MissingPrograms(const std::vector<std::string>& names);
// The process ids of this process's children, of all its threads.
std::vector<int> ChildProcesses();

} // namespace trovanda::test
