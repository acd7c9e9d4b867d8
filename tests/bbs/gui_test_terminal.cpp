/*
 * Plays the terminal's end of a board session over one connection. Bytes are taken in only during
 * a wait: ReceiveUntil hands each block to the stream reader, then Take answers negotiations and
 * sorts the messages into frames, end reason and plain text. The accessors therefore show what
 * earlier waits gathered, not what may still be on its way.
 */
#include "gui_test_terminal.h"

namespace trovanda::test {

GuiTestTerminal::~GuiTestTerminal() {
    Close();
}

bool GuiTestTerminal::Connect(uint16_t port) {
    return connection_.Connect(port);
}

void GuiTestTerminal::Close() {
    connection_.Close();
}

void GuiTestTerminal::SendRaw(std::string_view bytes) {
    connection_.Send(bytes);
}

void GuiTestTerminal::SendFrame(int32_t code, std::string_view text) {
    SendRaw(EncodeGuiFrame(code, text));
}

void GuiTestTerminal::SendSearch(const std::string& server, const std::string& domain,
                                 const std::string& path, const std::string& methodToken,
                                 const std::string& findText) {
    // Server and search text go out even when empty, the text last; with no domain or path the
    // codes sent are 1200242, 1200245, 1200246.
    SendFrame(1200242, server);
    if (!domain.empty())
        SendFrame(1200243, domain);
    if (!path.empty())
        SendFrame(1200244, path);
    if (!methodToken.empty())
        SendFrame(1200245, methodToken);
    SendFrame(1200246, findText);
}

void GuiTestTerminal::Take() {
    for (const GuiStreamReader::Negotiation& asked : reader_.negotiations()) {
        // Answered as trovanda-term answers, so the board sees every request answered.
        SendRaw(AnswerAsGuiCaller(asked));
    }
    // The reader keeps its lists from block to block, so without clearing, the next block would
    // answer this request again and store the same frames twice.
    reader_.negotiations().clear();
    for (GuiMessage& message : reader_.messages()) {
        // An end message stays out of frames_, so a refused terminal can have an end reason and no
        // frames.
        if (message.kind == kGuiEndKind)
            endReason_ = message.text;
        else
            frames_.push_back(std::to_string(message.code) + ";" + message.text);
    }
    reader_.messages().clear();
    text_ += reader_.text();
    reader_.text().clear();
}

bool GuiTestTerminal::ReceiveUntil(const std::function<bool()>& done,
                                   std::chrono::milliseconds timeout) {
    return connection_.ReceiveUntil(
        done,
        [this](const std::string& block) {
            reader_.Receive(block);
            Take();
        },
        timeout);
}

bool GuiTestTerminal::WaitForFrame(std::string_view prefix, std::chrono::milliseconds timeout,
                                   size_t from) {
    return ReceiveUntil(
        [&] {
            // Frames of every code count towards from; take frames().size() before a request to
            // ignore older ones.
            for (size_t i = from; i < frames_.size(); ++i) {
                if (frames_[i].rfind(prefix, 0) == 0)
                    return true;
            }
            return false;
        },
        timeout);
}

bool GuiTestTerminal::WaitForEnd(std::chrono::milliseconds timeout) {
    return ReceiveUntil([this] { return endReason_.has_value(); }, timeout);
}

bool GuiTestTerminal::WaitForClose(std::chrono::milliseconds timeout) {
    return ReceiveUntil([this] { return closed(); }, timeout);
}

std::vector<std::string> GuiTestTerminal::FrameTexts(int32_t code) const {
    std::string prefix = std::to_string(code) + ";";
    std::vector<std::string> texts;
    for (const std::string& frame : frames_) {
        if (frame.rfind(prefix, 0) == 0)
            texts.push_back(frame.substr(prefix.size()));
    }
    return texts;
}

} // namespace trovanda::test
