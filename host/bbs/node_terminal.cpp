#include "node_terminal.h"

#include "child_process.h"
#include "host_log.h"
#include "status_board.h"

namespace trovanda::bbs {

NodeTerminal::NodeTerminal(int nodeNumber, CallerLink& link, HostLog& log, StatusBoard* status,
                           TerminalSettings settings, std::function<void()> sessionEnded)
    : nodeNumber_(nodeNumber), link_(link), log_(log), status_(status),
      settings_(std::move(settings)), sessionEnded_(std::move(sessionEnded)) {}

void NodeTerminal::DialUp(const std::string& command) {
    link_.Flush(); // the screen is up to date while the command runs
    if (settings_.dialUpCommand.empty()) {
        log_.Write(nodeNumber_, "dial-up asked for (" + command + "); no dial-up command is set");
        return;
    }
    std::vector<std::string> arguments = settings_.dialUpCommand;
    arguments.push_back(command);
    ChildProcess dialer;
    std::string error;
    if (!dialer.Start(arguments, ChildProcess::Streams::Detached, error)) {
        log_.Write(nodeNumber_, "dial-up: " + error);
        return;
    }
    if (!dialer.Wait(settings_.dialUpSeconds * 1000)) {
        dialer.End(2000);
        log_.Write(nodeNumber_, "dial-up command stopped after " +
                                    std::to_string(settings_.dialUpSeconds) + " seconds");
        return;
    }
    log_.Write(nodeNumber_,
               "dial-up command ended with status " + std::to_string(dialer.exitStatus()));
}

void NodeTerminal::Log(std::string_view text) {
    log_.Write(nodeNumber_, text);
}

void NodeTerminal::SetActivity(std::string_view text) {
    log_.Write(nodeNumber_, "activity: " + std::string(text));
    if (status_ != nullptr)
        status_->Set(nodeNumber_, text);
}

void NodeTerminal::ExportReturned(std::string_view name, intptr_t result) {
    (void)result;
    link_.Flush();
    if (name == "POWERBBS_END" && sessionEnded_)
        sessionEnded_();
}

} // namespace trovanda::bbs
