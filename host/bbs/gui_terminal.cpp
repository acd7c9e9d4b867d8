/*
 * Carries a graphical caller's frames between the door and the telnet link, and turns input that
 * breaks the rules into a lost caller. NextClientFrame pulls messages from the link, parses them
 * and checks their codes, so GuiCodesReported has to come before the first frame. The first
 * failure is kept in fault_; from then on CarrierLost and InputReady answer true and no further
 * frame is handed out. SayEnd builds its closing message from that state.
 */
#include "gui_terminal.h"

#include "gui_protocol.h"
#include "host_log.h"

namespace trovanda::bbs {

GuiTerminal::GuiTerminal(int nodeNumber, TelnetLink& link, HostLog& log, StatusBoard* status,
                         TerminalSettings settings, int32_t sessionTag,
                         std::function<void()> sessionEnded)
    : NodeTerminal(nodeNumber, link, log, status, std::move(settings), std::move(sessionEnded)),
      telnet_(link), sessionTag_(sessionTag) {}

void GuiTerminal::Ignored(const char* command) {
    // insert() reports true only for a name not seen before, so a door that calls the same command
    // in a loop adds one log line, not thousands.
    if (ignoredLogged_.insert(command).second)
        log().Write(nodeNumber(), std::string(command) + " has no meaning in GUI mode: ignored");
}

void GuiTerminal::Fail(const std::string& reason) {
    // The first reason stays, so the one SayEnd sends is the one that was logged.
    if (!fault_.empty())
        return;
    fault_ = reason;
    log().Write(nodeNumber(), "GUI caller ended: " + reason);
}

bool GuiTerminal::Idle() const {
    const int limit = settings().inactivity.limitSeconds;
    return limit > 0 &&
           std::chrono::steady_clock::now() - lastFrame_ >= std::chrono::seconds(limit);
}

// Nothing here runs on a timer: a fault or an idle caller is noticed only when CarrierLost,
// InputReady or NextClientFrame asks. The link's own fault goes before inactivity.
bool GuiTerminal::Faulty() {
    if (fault_.empty()) {
        std::string fault = telnet_.GuiFault();
        if (!fault.empty())
            Fail(fault);
        else if (Idle())
            Fail("no frame for " + std::to_string(settings().inactivity.limitSeconds) + " s");
    }
    return !fault_.empty();
}

void GuiTerminal::PrintText(std::string_view) {
    Ignored("HostPrintText");
}

void GuiTerminal::Pause() {
    Ignored("HostPause");
}

std::string GuiTerminal::InputLine(int) {
    Ignored("HostInputLine");
    return std::string();
}

void GuiTerminal::ClearScreen() {
    Ignored("HostClearScreen");
}

bool GuiTerminal::AskYesNo() {
    Ignored("HostAskYesNo");
    return false;
}

char GuiTerminal::GetHotKey(std::string_view) {
    Ignored("HostGetHotKey");
    return 0;
}

void GuiTerminal::ShowFile(const std::string&) {
    Ignored("HostShowFile");
}

char GuiTerminal::ReadKey() {
    Ignored("HostReadKey");
    return 0;
}

bool GuiTerminal::KeyWaiting() {
    return false;
}

void GuiTerminal::SendFile(int, const std::string&) {
    Ignored("HostSendFile");
}

bool GuiTerminal::CarrierLost() {
    return telnet_.Gone() || Faulty();
}

bool GuiTerminal::InputReady() {
    // A lost or failed caller counts as ready too, so that a wait for input ends and the loss can
    // be noticed.
    return telnet_.Gone() || Faulty() || telnet_.GuiMessageWaiting();
}

void GuiTerminal::Log(std::string_view text) {
    // Searching from position 0 matches only at the very start: "* Trovanda - start" is passed
    // over, "no * here" is kept.
    if (text.rfind("* ", 0) != 0) // not the door's start and stop lines
        lastDoorLog_ = std::string(text);
    NodeTerminal::Log(text);
}

void GuiTerminal::SendFrame(std::string_view frame) {
    opened_ = true;
    lastFrame_ = std::chrono::steady_clock::now();
    telnet_.SendGuiBytes(EncodeGuiFrame(frame));
}

void GuiTerminal::EndGui(int32_t sessionTag) {
    if (sessionTag != sessionTag_)
        log().Write(nodeNumber(), "HostEndGui with tag " + std::to_string(sessionTag) +
                                    " ignored: this session's tag is " +
                                    std::to_string(sessionTag_));
}

std::optional<host::ClientFrame> GuiTerminal::NextClientFrame() {
    std::string payload;
    // Faulty() comes first, so after a failure queued messages stay in the link.
    if (Faulty() || !telnet_.NextGuiMessage(payload))
        return std::nullopt;
    GuiMessage message;
    std::string error;
    if (!ParseGuiPayload(payload, message, error)) {
        Fail(error);
        return std::nullopt;
    }
    if (message.kind != kGuiFrameKind) {
        Fail("a terminal sent an end message");
        return std::nullopt;
    }
    // Both ends belong to the range: with 10..20 reported, 20 passes and 21 ends the session.
    if (message.code < firstCode_ || message.code > lastCode_) {
        Fail("frame code " + std::to_string(message.code) + " outside the door's range " +
             std::to_string(firstCode_) + ".." + std::to_string(lastCode_));
        return std::nullopt;
    }
    // Only a frame that passed every check restarts the inactivity clock.
    lastFrame_ = std::chrono::steady_clock::now();
    return host::ClientFrame{message.code, std::move(message.text)};
}

void GuiTerminal::GuiCodesReported(int32_t firstCode, int32_t lastCode) {
    firstCode_ = firstCode;
    lastCode_ = lastCode;
}

void GuiTerminal::SayEnd() {
    if (!telnet_.GuiCaller())
        return; // the option is off: no message of it may be sent
    std::string reason;
    // A fault outranks a door that never opened; with neither, the reason stays empty, which marks
    // a normal end.
    if (!fault_.empty())
        reason = "The board ended the session: " + fault_ + ".";
    else if (!opened_)
        reason = "The door could not open a session" +
                 (lastDoorLog_.empty() ? std::string() : ": " + lastDoorLog_) +
                 ". Please try again later.";
    telnet_.SendGuiBytes(EncodeGuiEnd(reason));
}

} // namespace trovanda::bbs
