// The terminal of standard input and output, for running the session behind a real telnet
// daemon (in place of login) or in a pipe: no telnet, no echo of our own (a pty echoes), the
// terminal type from TERM and the size from the terminal when there is one.
#pragma once

#include "archie/terminal.h"

namespace trovanda::archie {

class StdioTerminal : public Terminal {
  public:
    StdioTerminal(int input, int output, const FaultSwitches& faults, CommandLog::Writer log);
    ~StdioTerminal() override;

    std::string terminalType() const override;
    int rows() const override;
    int columns() const override;

  protected:
    bool SendRaw(std::string_view bytes) override;
    Receive ReceiveRaw(std::string& into, std::chrono::milliseconds timeout) override;
    Decoded Decode(unsigned char raw, unsigned char& data) override {
        data = raw;
        return Decoded::Data;
    }
    std::string Encode(std::string_view text) const override { return std::string(text); }
    bool Echoes() const override { return false; }
    void SetLocalEcho(bool on) override;
    void CloseTransport() override;

  private:
    int input_;
    int output_;
    bool echoTurnedOff_ = false;
};

} // namespace trovanda::archie
