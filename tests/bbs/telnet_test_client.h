// A telnet caller for tests of the BBS host, on a loopback connection: it answers the host's
// option requests as Debian's telnet client does (agrees to ECHO, SGA and BINARY, refuses the
// rest), sends keys with CR NUL line ends, collects what the host shows, and can take a ZModem
// download by piping the transfer through a real `rz` (which tmux cannot attach to a telnet
// client's stream).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/loopback.h"

namespace trovanda::test {

class TelnetTestClient {
  public:
    TelnetTestClient() = default;
    ~TelnetTestClient();
    TelnetTestClient(const TelnetTestClient&) = delete;
    TelnetTestClient& operator=(const TelnetTestClient&) = delete;
    // A fresh caller in place of this one (whose connection must be closed).
    TelnetTestClient& operator=(TelnetTestClient&& other) noexcept;

    // fromAddress: a loopback address of the caller's own (127.0.0.2, ...); null = any.
    bool Connect(uint16_t port, const char* fromAddress = nullptr);
    void Close();
    bool connected() const { return connection_.connected(); }
    // The host has closed the connection.
    bool closed() const { return connection_.closed(); }

    // Keys as typed: every 255 doubled, a CR sent as CR NUL (CR alone while sending BINARY).
    void Send(std::string_view keys);
    // Bytes as they stand (telnet commands of a test's own).
    void SendRaw(std::string_view bytes);

    // Reads until everything shown since the connection began holds text; false after timeout.
    bool WaitFor(std::string_view text, std::chrono::milliseconds timeout);
    // The same, looking only at what was shown after mark.
    bool WaitForAfter(size_t mark, std::string_view text, std::chrono::milliseconds timeout);
    // Reads until the host closes the connection; false after timeout.
    bool WaitForClose(std::chrono::milliseconds timeout);
    // Everything shown so far (telnet commands removed, line ends and ANSI sequences kept).
    const std::string& screen() const { return screen_; }
    size_t mark() const { return screen_.size(); }
    std::string ShownSince(size_t mark) const { return screen_.substr(mark); }
    // "WILL ECHO", "DO BINARY", ... as received from the host, in order.
    const std::vector<std::string>& negotiations() const { return negotiations_; }

    // Waits for the host's ZModem start, then runs `timeout -k 5 seconds rz -b -y` in directory
    // with the transfer piped through it both ways (telnet escapes undone and added). Returns rz's
    // exit status, or -1 when no transfer began within the time.
    int ReceiveByZmodem(const std::string& directory, std::chrono::seconds seconds);

  private:
    // Receives until done() holds, the host closes or the timeout passes; whether done() holds.
    bool ReceiveUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    void Filter(std::string_view bytes, std::string& data);
    void Negotiate(uint8_t verb, uint8_t option);
    std::string EncodeForHost(std::string_view bytes) const;

    LoopbackConnection connection_;
    std::string screen_;
    std::vector<std::string> negotiations_;
    enum class State { Data, Iac, Verb, Sub, SubIac } state_ = State::Data;
    uint8_t verb_ = 0;
    bool afterCr_ = false;
    bool hostSendsBinary_ = false;   // the host WILL BINARY, we said DO
    bool clientSendsBinary_ = false; // we WILL BINARY
    bool agreed_[256] = {};          // host options we said DO to
    bool offered_[256] = {};         // our options we said WILL to
};

} // namespace trovanda::test
