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
    bool sendRaw(std::string_view bytes) override;
    Receive receiveRaw(std::string& into, std::chrono::milliseconds timeout) override;
    Decoded decode(unsigned char raw, unsigned char& data) override;
    std::string commandName() const override { return telnet_.lastCommand(); }
    bool isInterrupt() const override;
    std::string encode(std::string_view text) const override {
        return TelnetServer::encodeOutput(text);
    }
    bool echoes() const override { return telnet_.echoing(); }
    void closeTransport() override;
    std::string burstBytes(size_t count) const override;
    // Ends early when the client hangs up or the server stops.
    void pause(std::chrono::milliseconds time) override;
    int clientFd() const override { return socket_; }
    int stopFd() const override { return stopFd_; }

  private:
    int socket_;
    int stopFd_;
    TelnetServer telnet_;
};

} // namespace trovanda::archie
