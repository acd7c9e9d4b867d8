#include "console_session.h"

#include <unistd.h>

#include <chrono>

#include "console_link.h"
#include "console_mode.h"
#include "host_log.h"
#include "session_runner.h"

namespace trovanda::bbs {

int RunConsoleSession(const host::DoorPlugin& plugin, HostLog& log, TerminalSettings settings,
                      const std::string& downloadDirectory, int yieldWaitMs) {
    constexpr int kNode = 1;
    host::SessionRunner runner(plugin);
    settings.activityInTitle = true;
    ConsoleLink link(STDIN_FILENO, STDOUT_FILENO, &runner.baton(), downloadDirectory);
    TextTerminal terminal(kNode, link, log, nullptr, std::move(settings));
    ConsoleMode mode(STDIN_FILENO, link.hangupWriteFd());
    log.Write(kNode, "local console session");

    host::NodePlan plan;
    plan.nodeNumber = kNode;
    plan.terminal = &terminal;
    plan.yieldWaitMs = yieldWaitMs;
    runner.Start(plan);
    // The session ends when the caller leaves the door, when standard input ends or when a
    // signal hangs up the link; the runner waits as long as that takes.
    while (!runner.WaitAll(std::chrono::hours(24))) {
    }
    terminal.Say("\r");
    log.Write(kNode, "local console session ended");
    return 0;
}

} // namespace trovanda::bbs
