// A graphical terminal for tests of the board, at the level of the board's GUI protocol
// (gui_protocol.h): it connects on loopback, agrees to DO TROVANDA-GUI and refuses every other
// option, sends frames as the client would, and collects the board's frames, its end message
// and any plain text. It can also misbehave on purpose (raw bytes, stop reading).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui_protocol.h"
#include "support/loopback.h"

namespace trovanda::test {

class GuiTestTerminal {
  public:
    GuiTestTerminal() = default;
    ~GuiTestTerminal();
    GuiTestTerminal(const GuiTestTerminal&) = delete;
    GuiTestTerminal& operator=(const GuiTestTerminal&) = delete;

    bool Connect(uint16_t port);
    void Close();

    void SendFrame(int32_t code, std::string_view text);
    void SendRaw(std::string_view bytes);
    // The client's search request: server, the filters and method that are set, the text.
    void SendSearch(const std::string& server, const std::string& domain, const std::string& path,
                    const std::string& methodToken, const std::string& findText);

    // Reads until a frame starting with prefix ("1200243;") has come since frame index from;
    // false after timeout or when the board closed first.
    bool WaitForFrame(std::string_view prefix, std::chrono::milliseconds timeout, size_t from = 0);
    // Reads until the board's end message; false after timeout.
    bool WaitForEnd(std::chrono::milliseconds timeout);
    // Reads until the board closes the connection; false after timeout.
    bool WaitForClose(std::chrono::milliseconds timeout);

    // The board's frames as "code;text", in order.
    const std::vector<std::string>& frames() const { return frames_; }
    // The texts of the frames with one code, in order.
    std::vector<std::string> FrameTexts(int32_t code) const;
    // The board's end message, once it came.
    const std::optional<std::string>& endReason() const { return endReason_; }
    // Plain text the board sent (its busy message).
    const std::string& text() const { return text_; }
    const std::string& protocolError() const { return reader_.error(); }
    bool closed() const { return connection_.closed(); }

  private:
    // Receives until done() holds, the board closes or the timeout passes; whether done() holds.
    bool ReceiveUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    void Take();

    LoopbackConnection connection_;
    GuiStreamReader reader_;
    std::vector<std::string> frames_;
    std::optional<std::string> endReason_;
    std::string text_;
};

} // namespace trovanda::test
