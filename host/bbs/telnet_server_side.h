// The board's side of a caller's telnet connection: the telnet engine (telnet_engine.h) with
// trovanda-bbs's options, the caller's keys or a transfer's bytes taken from its data, and the GUI
// protocol's messages gathered. No I/O: Receive() takes the bytes that arrived and gives the
// caller's data and the replies to send back.
//
// The host wants an ordinary telnet client in character mode: it offers WILL ECHO and WILL SGA
// (and asks DO SGA), so the client sends each key as it is typed and leaves the echo to the host.
// Every other option is refused. BINARY is agreed in both directions only for a file transfer.
// It also asks DO TROVANDA-GUI: a graphical terminal agrees and then sends the GUI protocol's
// messages as that option's subnegotiations (gui_protocol.h), which are gathered for the node.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "telnet_engine.h"

namespace trovanda::bbs {

// trovanda-bbs's telnet: WILL ECHO, WILL SGA, DO SGA and DO TROVANDA-GUI at connect, BINARY both
// ways while a transfer wants it, everything else refused.
extern const TelnetProgram kBoardTelnet;

class TelnetServerSide {
  public:
    // Keys: the caller types; a line end (CR LF, CR NUL, a bare CR or a bare LF) arrives as one
    // CR, interrupt process as Ctrl-C (3) and erase character as backspace (8).
    // Raw: a transfer program's bytes; only the telnet escapes are undone (IAC IAC, and CR NUL
    // while the caller does not send BINARY).
    enum class InputMode { Keys, Raw };

    TelnetServerSide();

    // The opening requests: WILL ECHO, WILL SGA, DO SGA, DO TROVANDA-GUI.
    std::string Start() { return engine_.Start(); }

    // Filters bytes from the caller: appends the caller's data to data and the answers the host
    // owes to replies.
    void Receive(std::string_view bytes, std::string& data, std::string& replies);

    void SetInputMode(InputMode mode) { mode_ = mode; }
    InputMode inputMode() const { return mode_; }

    // Asks for BINARY in both directions (on) or back to the network virtual terminal (off);
    // returns the requests to send.
    std::string RequestBinary(bool on);
    // No answer to a BINARY request is outstanding.
    bool BinarySettled() const;
    // The caller has answered every opening request (agreed or refused): a telnet client.
    bool OpeningAnswered() const { return engine_.OpeningAnswered(); }
    bool HostSendsBinary() const { return engine_.Ours(kTelnetOptionBinary); }
    bool CallerSendsBinary() const { return engine_.Theirs(kTelnetOptionBinary); }

    // The caller has answered DO TROVANDA-GUI (either way): it is known what kind of caller it is.
    bool GuiAnswered() const;
    // The caller is a graphical terminal.
    bool GuiCaller() const;
    // The GUI messages' payloads received so far (kind and what follows, 255s undone); the node
    // takes them. A message longer than the protocol allows, or more messages waiting than a
    // terminal ever sends ahead, make guiError() say so.
    std::vector<std::string>& guiMessages() { return guiMessages_; }
    const std::string& guiError() const { return guiError_; }

    // Whether an option is in force on the host's side (WILL) or the caller's side (DO).
    bool HostOption(uint8_t option) const { return engine_.Ours(option); }
    bool CallerOption(uint8_t option) const { return engine_.Theirs(option); }

    // Screen text for the caller: every byte 255 doubled, and a CR that is not the start of a
    // CR LF (it only takes the cursor back, to write over a prompt) sent as CR NUL. The first
    // form appends to out (what the host writes to a caller comes through it, in one piece per
    // text, with no allocation of its own).
    void EncodeText(std::string_view text, std::string& out) const {
        engine_.EncodeText(text, out);
    }
    std::string EncodeText(std::string_view text) const;
    // A transfer program's bytes: every 255 doubled, and while the host does not send BINARY,
    // a NUL after every CR.
    std::string EncodeRaw(std::string_view bytes) const { return engine_.EncodeRaw(bytes); }

  private:
    void DeliverData(uint8_t byte, std::string& data);
    void EndSubnegotiation();
    bool IsGuiMessage(std::string_view subnegotiation) const;
    bool ReadingGuiMessage() const;

    TelnetEngine engine_;
    InputMode mode_ = InputMode::Keys;
    bool afterCr_ = false;
    std::vector<std::string> guiMessages_;
    std::string guiError_;
};

} // namespace trovanda::bbs
