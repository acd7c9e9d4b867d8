// The server side of a caller's telnet connection, as a byte-at-a-time state machine that does
// no I/O: Receive() takes the bytes that arrived and gives the caller's data and the replies to
// send back. All state lives in the object, so a stream cut anywhere parses the same.
//
// The host wants an ordinary telnet client in character mode: it offers WILL ECHO and WILL SGA
// (and asks DO SGA), so the client sends each key as it is typed and leaves the echo to the host.
// Every other option is refused. BINARY is agreed in both directions only for a file transfer.
// It also asks DO TROVANDA-GUI: a graphical terminal agrees and then sends the GUI protocol's
// messages as that option's subnegotiations (gui_protocol.h), which are gathered for the node.
//
// Options are negotiated without loops (RFC 854, RFC 1143 in short): a request that does not
// change an option's state is not answered, and an answer to the host's own request is not
// answered again.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trovanda::bbs {

class TelnetServerSide {
  public:
    // Keys: the caller types; a line end (CR LF, CR NUL, a bare CR or a bare LF) arrives as one
    // CR, interrupt process as Ctrl-C (3) and erase character as backspace (8).
    // Raw: a transfer program's bytes; only the telnet escapes are undone (IAC IAC, and CR NUL
    // while the caller does not send BINARY).
    enum class InputMode { Keys, Raw };

    // The opening requests: WILL ECHO, WILL SGA, DO SGA, DO TROVANDA-GUI.
    std::string Start();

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
    bool OpeningAnswered() const;
    bool HostSendsBinary() const { return host_[kBinaryOption].enabled; }
    bool CallerSendsBinary() const { return caller_[kBinaryOption].enabled; }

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
    bool HostOption(uint8_t option) const { return host_[option].enabled; }
    bool CallerOption(uint8_t option) const { return caller_[option].enabled; }

    // Screen text for the caller: every byte 255 doubled, and a CR that is not the start of a
    // CR LF (it only takes the cursor back, to write over a prompt) sent as CR NUL. The first
    // form appends to out (what the host writes to a caller comes through it, in one piece per
    // text, with no allocation of its own).
    void EncodeText(std::string_view text, std::string& out) const;
    std::string EncodeText(std::string_view text) const;
    // A transfer program's bytes: every 255 doubled, and while the host does not send BINARY,
    // a NUL after every CR.
    std::string EncodeRaw(std::string_view bytes) const;

  private:
    static constexpr uint8_t kBinaryOption = 0;

    struct OptionState {
        bool enabled = false;
        bool requested = false; // the host asked to change it and awaits the answer
    };
    enum class State { Data, Iac, Verb, SubOption, Sub, SubIac };

    bool HostMayEnable(uint8_t option) const;
    bool CallerMayEnable(uint8_t option) const;
    void Negotiate(uint8_t verb, uint8_t option, std::string& replies);
    void DeliverData(uint8_t byte, std::string& data);
    void SubnegotiationByte(uint8_t byte);
    void EndSubnegotiation();

    std::array<OptionState, 256> host_{};   // options the host performs (WILL / WONT)
    std::array<OptionState, 256> caller_{}; // options the caller performs (DO / DONT)
    bool binaryWanted_ = false;
    InputMode mode_ = InputMode::Keys;
    State state_ = State::Data;
    uint8_t verb_ = 0;
    bool afterCr_ = false;
    uint8_t subOption_ = 0;
    std::string subPayload_;
    bool subTooLong_ = false;
    std::vector<std::string> guiMessages_;
    std::string guiError_;
};

} // namespace trovanda::bbs
