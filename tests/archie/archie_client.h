// A telnet client for tests of the Archie server, on a loopback port. It answers the server's
// option negotiation the way its policy says (by default like the door: DO for ECHO, SGA and
// BINARY, WILL NAWS with a window size, everything else refused), keeps the text with the
// telnet commands taken out, and records every received block as it came from recv().
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/loopback.h"

namespace trovanda::archie::test {

using namespace std::chrono_literals;

struct ClientPolicy {
    bool acceptEcho = true;
    std::string terminalType; // empty: refuse TERMINAL-TYPE
    bool sendWindowSize = true;
    int columns = 80;
    int rows = 24;
    size_t receiveLimit = 4096; // bytes per recv()
};

class ArchieClient {
  public:
    // Connects to the loopback port, trying again for up to connectWithin (a server that is
    // still starting); throws when no connection was made.
    explicit ArchieClient(uint16_t port, ClientPolicy policy = {},
                          std::chrono::milliseconds connectWithin = 0ms);
    ~ArchieClient();
    ArchieClient(const ArchieClient&) = delete;
    ArchieClient& operator=(const ArchieClient&) = delete;

    void Send(std::string_view bytes);

    // Receives until the text not yet taken contains `marker` (endsWith: ends with it); false
    // after the timeout or when the server closed first.
    bool WaitFor(std::string_view marker, std::chrono::milliseconds timeout = 5s);
    bool WaitForEnd(std::string_view marker, std::chrono::milliseconds timeout = 5s);
    // Receives until the server closes; false after the timeout.
    bool WaitForClose(std::chrono::milliseconds timeout = 5s);
    // One recv() block, telnet commands taken out (the text is also kept for Take()); nullopt
    // after the timeout or when the server closed.
    std::optional<std::string> ReceiveBlock(std::chrono::milliseconds timeout = 5s);
    // Receives whatever comes within `time`.
    void ReceiveFor(std::chrono::milliseconds time);

    std::string Take(); // the text not yet taken
    const std::string& pending() const { return text_; }
    bool closedByServer() const { return connection_.closed(); }

    const std::vector<std::string>& rawBlocks() const { return blocks_; }
    std::string RawReceived() const;
    // Telnet commands received, by name: "WILL ECHO", "DO NAWS", "NOP", "SB TTYPE", ...
    const std::vector<std::string>& commands() const { return commands_; }

    // Waits for "login: ", answers archie and returns the text up to and including the prompt.
    std::string Login(std::string_view prompt = "archie> ");
    // Sends the line with CR LF and returns what came before the next prompt, without the echo
    // of the line.
    std::string Command(std::string_view line, std::string_view prompt = "archie> ");

  private:
    bool ReceiveOnce(std::chrono::milliseconds timeout);
    // Receives until done() holds, the server closes or the timeout passes; whether done() holds.
    bool ReceiveUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    void Keep(const std::string& block); // a received block, recorded and filtered
    void Filter(const std::string& block);
    void Answer(uint8_t verb, uint8_t option);

    trovanda::test::LoopbackConnection connection_;
    ClientPolicy policy_;
    std::string text_;
    std::vector<std::string> blocks_;
    std::vector<std::string> commands_;
    enum class Phase { Text, Iac, Verb, Sub, SubIac } phase_ = Phase::Text;
    uint8_t verb_ = 0;
    std::string sub_;
};

// One parsed line of a find answer, whitespace-insensitive, so that lines from a recorded
// transcript (whose spaces a web page collapsed) and from the server compare equal.
struct ResultLine {
    std::string kind; // "host", "updated", "location", "file", "directory"
    std::vector<std::string> fields;
    bool operator==(const ResultLine&) const = default;
};
std::vector<ResultLine> ParseResultLines(std::string_view text);
std::string Describe(const std::vector<ResultLine>& lines);

// "host:name" of every FILE/DIRECTORY line, in order.
std::vector<std::string> HitsOf(std::string_view text);

std::string ReadTextFile(const std::string& path);
std::vector<std::string> ReadLines(const std::string& path);

} // namespace trovanda::archie::test
