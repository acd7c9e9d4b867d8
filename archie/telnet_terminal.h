// The terminal of a TCP connection: a telnet server side in front of the session.
#pragma once

#include "archie/telnet_server.h"
#include "archie/terminal.h"

namespace trovanda::archie {

class TelnetTerminal : public Terminal {
  public:
    // Takes ownership of the connected socket. When `stopFd` (if not -1) becomes readable, the
    // connection counts as closed.
    TelnetTerminal(int socket, const FaultSwitches& faults, CommandLog::Writer log,
                   int stopFd = -1);
    ~TelnetTerminal() override;

    // Sends WILL ECHO, WILL SGA, DO TTYPE, DO NAWS and waits until the client has answered them
    // (and sent its terminal type and window size if it agreed to), until it starts to type,
    // or until the timeout.
    void negotiate(std::chrono::milliseconds timeout);

    std::string terminalType() const override { return telnet_.terminalType(); }
    int rows() const override { return telnet_.rows(); }
    int columns() const override { return telnet_.columns(); }

  protected:
    bool SendRaw(std::string_view bytes) override;
    Receive ReceiveRaw(std::string& into, std::chrono::milliseconds timeout) override;
    Decoded Decode(unsigned char raw, unsigned char& data) override;
    std::string CommandName() const override { return telnet_.lastCommand(); }
    bool isInterrupt() const override;
    std::string Encode(std::string_view text) const override {
        return TelnetServer::encodeOutput(text);
    }
    bool Echoes() const override { return telnet_.echoing(); }
    void CloseTransport() override;
    std::string BurstBytes(size_t count) const override;
    // Ends early when the client hangs up or the server stops.
    void Pause(std::chrono::milliseconds time) override;
    int ClientFd() const override { return socket_; }
    int StopFd() const override { return stopFd_; }

  private:
    int socket_;
    int stopFd_;
    TelnetServer telnet_;
};

} // namespace trovanda::archie
