// What the door's scenario tests share: the plug-in of the build tree, loaded by file name as a
// host loads it, and a clean Windows directory so that every session reads the default settings.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "door_plugin.h"
#include "scripted_caller.h"
#include "session_runner.h"

namespace door_test {

using namespace trovanda::host;

constexpr auto kSessionLimit = std::chrono::seconds(60);

// Loaded once for the process and never unloaded, as a host keeps it.
const DoorPlugin& Plugin();

// The record lines of a session that the door turns away because all six slots are owned.
std::string TurnedAwayRecord();

// The number of live windows of the process.
int LiveWindowCount();

// Starts a node that runs one text session (POWERBBS_MAIN, then POWERBBS_END).
void StartTextNode(SessionRunner& runner, int nodeNumber, ScriptedCaller& caller);

} // namespace door_test
