// What the relay benchmarks share: a loopback server that plays an Archie server as fast as the
// machine allows (or says nothing at all), a caller that writes the door's screen to a descriptor
// and walks through one search, and loading the door plug-in with a TROVAN.INI of the run's own.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "caller_terminal.h"
#include "door_plugin.h"

namespace trovanda::bench {

// An Archie-like answer of about size bytes: verbose FILE lines, CR LF line ends, with no text
// the door reacts to (no prompt, no login question) and no byte 255.
std::string MakeArchieAnswer(size_t size);

// Plays an Archie server on a loopback port. Dialogue mode: "login: ", then the prompt after the
// user name and after every command; "find" is answered with the answer and the prompt; "quit"
// closes. Raw mode (rawPort): the answer at once, then close, for the reference loop. Silent
// mode: accepts and says nothing until the client closes.
class ArchieLikeServer {
  public:
    enum class Mode { Dialogue, Silent };
    ArchieLikeServer(Mode mode, std::string answer);
    ~ArchieLikeServer();

    uint16_t port() const { return port_; }
    uint16_t rawPort() const { return rawPort_; }

  private:
    void Serve(int listener, bool raw);
    void Dialogue(int client);

    Mode mode_;
    std::string answer_;
    int listener_ = -1;
    int rawListener_ = -1;
    uint16_t port_ = 0;
    uint16_t rawPort_ = 0;
    std::atomic<bool> stopping_{false};
    std::vector<std::thread> threads_;
};

// A caller for one search: types a find text, starts the search, answers no to the download and
// leaves. Everything the door prints goes to screenFd with one write per HostPrintText. When
// ctrlCAfter is set, it presses Ctrl-C that long after the search started.
class BenchCaller : public host::CallerTerminal {
  public:
    explicit BenchCaller(int screenFd,
                         std::chrono::milliseconds ctrlCAfter = std::chrono::milliseconds(0));

    void PrintText(std::string_view text) override;
    void Pause() override {}
    std::string InputLine(int) override { return "relay"; }
    void ClearScreen() override {}
    bool AskYesNo() override { return false; }
    char GetHotKey(std::string_view allowedKeys) override;
    void ShowFile(const std::string&) override {}
    char ReadKey() override;
    bool CarrierLost() override { return false; }
    void DialUp(const std::string&) override {}
    bool KeyWaiting() override;
    void Log(std::string_view text) override;
    void MacrosExpanded(std::string_view, std::string_view) override {}
    void SendFile(int, const std::string&) override {}
    void SetActivity(std::string_view) override {}
    void SendFrame(std::string_view) override {}
    void EndGui(int32_t) override {}
    bool InputReady() override { return KeyWaiting(); }

    // When the search began (the door asked for its first key after "find").
    std::chrono::steady_clock::time_point searchStarted() const { return searchStarted_; }
    const std::vector<std::string>& logLines() const { return logLines_; }

  private:
    int screenFd_;
    std::chrono::milliseconds ctrlCAfter_;
    int hotKeys_ = 0;
    bool ctrlCGiven_ = false;
    std::chrono::steady_clock::time_point searchStarted_{};
    std::vector<std::string> logLines_;
};

// A directory of the run's own holding TROVAN.INI with DefaultServer=127.0.0.1:port, made the
// layer's Windows directory and the current directory (the results file lands there).
class BenchDirectory {
  public:
    explicit BenchDirectory(uint16_t port);
    ~BenchDirectory();
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    std::string previous_;
};

// libtrovan32 of this build tree; exits the program with a message when it cannot be loaded.
std::unique_ptr<host::DoorPlugin> LoadDoor();

// Runs one text session of node 1 with the caller. When it has not ended within limit (a search
// that hangs) the program ends at once with a message and exit status 1: the node's thread is
// still in the door, so nothing could be torn down.
bool RunTextSession(const host::DoorPlugin& door, host::CallerTerminal& caller,
                    std::chrono::seconds limit);

} // namespace trovanda::bench
