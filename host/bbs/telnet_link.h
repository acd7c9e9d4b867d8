// A caller on a telnet connection: keys and screen text through the server side of the telnet
// layer (telnet_server_side.h), and files sent by ZModem with lrzsz's sz running on the caller's
// connection.
#pragma once

#include <string>
#include <vector>

#include "descriptor_link.h"
#include "telnet_server_side.h"
#include "zmodem_residue.h"

namespace trovanda::bbs {

struct ZmodemSettings {
    // The sender and its arguments; the file's path is added last.
    std::vector<std::string> command{"sz", "-b"};
    // The longest one transfer may take; `timeout` ends the sender then.
    int timeoutSeconds = 600;
    // How long the caller's telnet client may take to agree to BINARY.
    int negotiationMs = 5000;
    // How long the caller's receiver may take to answer the sender (its ZRINIT) before the host
    // cancels the transfer: a telnet client without ZModem never answers, and the sender would
    // repeat its request until its own timeout.
    int receiverAnswerMs = 10000;
};

class TelnetLink : public DescriptorLink {
  public:
    // Takes over the connected socket (closed by the destructor) and makes it non-blocking.
    TelnetLink(int socket, host::Baton* baton, ZmodemSettings zmodem, int stallLimitMs = 120000);
    ~TelnetLink() override;

    // Sends the opening negotiation that puts the caller's client into character mode and asks
    // whether it is a graphical terminal.
    void Start();
    bool GuiCaller() const { return telnet_.GuiCaller(); }

    // A graphical terminal's session (gui_protocol.h). Takes in what has arrived without
    // waiting; the next message's payload, or false when none is complete.
    bool NextGuiMessage(std::string& payload);
    bool GuiMessageWaiting();
    // What ends the terminal's session: a malformed or oversized message, a flood of them, plain
    // bytes where only messages may come, or the terminal withdrawing the GUI option (WONT).
    // Empty while none.
    std::string GuiFault();
    // Bytes already in the protocol's form (EncodeGuiFrame, EncodeGuiEnd), in order; held back
    // like screen text until the node waits or enough are waiting.
    void SendGuiBytes(std::string_view bytes) { WriteHeld(bytes); }

    // Runs the sender with its standard input and output on the connection: BINARY is agreed in
    // both directions for the time of the transfer, every byte 255 the sender writes is doubled,
    // doubled 255s from the caller are undone. The sender is bounded by `timeout` and ended when
    // the caller goes.
    TransferResult SendFile(const std::string& path) override;

    void Hangup() override;
    // Closes the connection.
    void Close() override;
    // Closes it without waiting for the caller to close too (a connection turned away, on the
    // listener's thread).
    void CloseAtOnce();
    // The other side has closed its end (or the connection is closed): it is no caller any more,
    // though its node may not have seen it yet. Safe from any thread, takes nothing in.
    bool PeerLeft();

    const TelnetServerSide& telnet() const { return telnet_; }

  protected:
    void Filter(std::string_view in, std::string& keys, std::string& replies) override;
    void EncodeScreen(std::string_view text, std::string& out) override {
        telnet_.EncodeText(text, out);
    }
    // Converted text has no bare CR or LF left, so doubling IAC is all its telnet encoding.
    void EncodeScreenText(std::string_view text, ScreenLineEnds& lineEnds,
                          std::string& out) override {
        lineEnds.ConvertForTelnet(text, out);
    }

  private:
    bool AgreeBinary(bool on);
    // Moves bytes between the sender and the connection until the sender ends or the caller
    // goes; returns the sender's exit status, or -1 when the caller went first. The caller's
    // bytes go through `receiver`; when no receiver has answered within receiverAnswerMs, it
    // ends the sender, cancels the transfer on the caller's side and sets `unanswered`.
    int RelayTransfer(class ChildProcess& sender, class ZmodemReceiverWatch& receiver,
                      bool& unanswered);
    // Drops what the caller's receiver still sends after the transfer (its last acknowledgements),
    // so that none of it is taken for a key.
    void DrainAfterTransfer();

    std::mutex socketLock_; // Close() against Hangup() from another thread
    int socket_;
    ZmodemSettings zmodem_;
    TelnetServerSide telnet_;
    ZmodemResidue residue_; // armed by the first transfer: the receiver may go on sending
};

} // namespace trovanda::bbs
