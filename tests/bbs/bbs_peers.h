// The whole programs, for tests of trovanda-bbs with real peers: a scratch folder, the local
// Archie server on a free port with an index of the test's own, trovanda-bbs itself with its
// Windows directory and work folder in the scratch folder, and a tmux session of its own for a
// real telnet client or the local console. Everything started is ended by the destructors.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace trovanda::test {

class ScratchFolder {
  public:
    // A new folder inside parent (a benchmark may choose tmpfs, /dev/shm).
    explicit ScratchFolder(const std::string& parent = "/tmp");
    ~ScratchFolder();
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

std::string ReadWholeFile(const std::filesystem::path& path);

// An ls-lR listing of one made-up FTP host holding the given files (in /pub/NAME-files).
void WriteListing(const std::filesystem::path& file, const std::string& host,
                  const std::vector<std::string>& fileNames);

class ArchieServer {
  public:
    // The program, or empty when the build has none.
    static std::string Program();
    // Starts `trovanda-archie serve --port 0 --index indexPath` with the extra arguments and
    // reads its port; false with a message.
    bool Start(const std::filesystem::path& indexPath, const std::vector<std::string>& extra,
               std::string& error);
    uint16_t port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    ~ArchieServer();

  private:
    ChildProcess process_;
    uint16_t port_ = 0;
};

class BbsServer {
  public:
    static std::string Program();
    // Another trovanda-bbs to start in place of Program() (a benchmark's reference build, which
    // finds its own door where it was built).
    void UseProgram(std::string program) { program_ = std::move(program); }
    // Writes TROVAN.INI (section TROVANDA, DefaultServer = server, then extraIni lines) into
    // folder/windows, and starts trovanda-bbs on a free port with its work folder folder/work and
    // its log folder/bbs.log; false with a message.
    bool Start(const std::filesystem::path& folder, const std::string& server,
               const std::vector<std::string>& extraArguments, std::string& error,
               const std::string& extraIni = "");
    uint16_t port() const { return port_; }
    int pid() const { return process_.pid(); }
    std::filesystem::path workFolder() const { return folder_ / "work"; }
    std::string log() const { return ReadWholeFile(folder_ / "bbs.log"); }
    // The sockets the program holds open now.
    int OpenSockets() const;
    // Asks the program to end (SIGTERM: every caller is hung up) and gives its exit status;
    // -1 when it had not started, 128 + signal when it died.
    int Stop();
    ~BbsServer();

  private:
    ChildProcess process_;
    std::filesystem::path folder_;
    std::string program_;
    uint16_t port_ = 0;
};

// A tmux server of the test's own (its own socket), with one session of 80 x 25.
class TmuxSession {
  public:
    TmuxSession();
    ~TmuxSession();
    // Runs command (through the shell) in the pane, replacing what ran there.
    void Run(const std::string& command);
    void SendKeys(const std::vector<std::string>& keys); // tmux key names or literal text
    void Type(const std::string& text);                  // literal text
    std::string Capture();
    std::string PaneTitle();
    // Polls the pane until it shows text; false after timeout.
    bool WaitForScreen(const std::string& text, std::chrono::milliseconds timeout);
    // Polls until the pane's program has exited.
    bool WaitForExit(std::chrono::milliseconds timeout);

  private:
    std::string Tmux(const std::string& arguments);
    std::string socket_;
};

// The programs a tmux test needs, or a skip message naming what is missing.
std::string MissingForTmux(const std::vector<std::string>& more);

} // namespace trovanda::test
