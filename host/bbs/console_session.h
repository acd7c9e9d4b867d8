// The local console mode: one node, number 1, on the terminal the host was started in.
#pragma once

#include <string>

#include "door_plugin.h"
#include "text_terminal.h"

namespace trovanda::bbs {

class HostLog;

// Runs one text session of the door on standard input and output (raw mode while it lasts) and
// returns when it has ended: the caller left the door, standard input ended, or a signal asked
// the host to end. Downloads are saved in downloadDirectory. Returns the exit code.
int RunConsoleSession(const host::DoorPlugin& plugin, HostLog& log, TerminalSettings settings,
                      const std::string& downloadDirectory, int yieldWaitMs);

} // namespace trovanda::bbs
