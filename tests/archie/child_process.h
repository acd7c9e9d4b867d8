// A child program for tests: started with pipes on its standard input and output, ended with
// SIGTERM (then SIGKILL) by its own process id when the test is done with it.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace trovanda::archie::test {

class ChildProcess {
  public:
    explicit ChildProcess(std::vector<std::string> argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void Write(const std::string& bytes);
    void CloseInput();
    // Reads standard output until it holds `marker` (or the timeout, or its end).
    bool ReadUntil(const std::string& marker, std::chrono::milliseconds timeout);
    // Reads standard output to its end; false after the timeout.
    bool ReadToEnd(std::chrono::milliseconds timeout);
    const std::string& output() const { return output_; }
    // Waits for the child to exit by itself; its exit status, or -1 after the timeout.
    int Wait(std::chrono::milliseconds timeout);
    void Stop();
    // Sends a signal to the child while it runs.
    void Signal(int number);

  private:
    pid_t pid_ = -1;
    int input_ = -1;
    int outputFd_ = -1;
    std::string output_;
    bool ended_ = false;
};

bool ProgramExists(const std::string& path);

} // namespace trovanda::archie::test
