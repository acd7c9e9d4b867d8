// The terminal of a TCP connection: the telnet engine in front of the session.
#pragma once

#include "archie/terminal.h"
#include "telnet_engine.h"

namespace trovanda::archie {

// The server's telnet: at connect it asks for what a real telnet daemon asks for (WILL ECHO,
// WILL SGA, DO TTYPE, DO NAWS); it agrees to ECHO, SGA and BINARY on its side and to TTYPE, NAWS,
// SGA and BINARY on the client's, answers AYT with "[Yes]", and writes '\n' as CR LF.
extern const TelnetProgram kArchieTelnet;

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
    void Negotiate(std::chrono::milliseconds timeout);

    std::string terminalType() const override { return telnet_.terminalType(); }
    int rows() const override { return telnet_.rows(); }
    int columns() const override { return telnet_.columns(); }

  protected:
    bool SendRaw(std::string_view bytes) override;
    Receive ReceiveRaw(std::string& into, std::chrono::milliseconds timeout) override;
    Decoded Decode(unsigned char raw, unsigned char& data) override;
    std::string CommandName() const override { return telnet_.LastCommandName(); }
    bool IsInterrupt() const override { return telnet_.lastCode() == kTelnetIp; }
    std::string Encode(std::string_view text) const override;
    bool Echoes() const override { return telnet_.Ours(kTelnetOptionEcho); }
    void CloseTransport() override;
    std::string BurstBytes(size_t count) const override;
    // Ends early when the client hangs up or the server stops.
    void Pause(std::chrono::milliseconds time) override;
    int ClientFd() const override { return socket_; }
    int StopFd() const override { return stopFd_; }

  private:
    int socket_;
    int stopFd_;
    TelnetEngine telnet_{kArchieTelnet};
};

} // namespace trovanda::archie
