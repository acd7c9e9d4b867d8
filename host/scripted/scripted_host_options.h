// The settings of scripted_host, from its command line (the options are described at the top of
// scripted_host_main.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace trovanda::host {

struct ScriptedHostOptions {
    bool exports = false;    // print the export table and end
    bool checkQueue = false; // GUI sessions: ScriptedCaller::CheckQueueAroundExports
    bool info = false;       // print POWERBBS_INFO's answer first
    bool gui = false;        // GUI sessions with sessionTag instead of text sessions
    int32_t sessionTag = 0;
    int nodeNumber = 1;                                        // the first node's number
    std::string windowsDirectory;                              // empty = the platform's own
    std::string pluginName;                                    // required
    std::vector<std::string> scripts;                          // one caller script file per node
    std::vector<std::pair<std::string, std::string>> settings; // [TROVANDA] keys and values
};

// Parses the arguments (argv[0] is the program); false for bad usage: an unknown option, no
// plug-in, or a setting without "KEY=".
bool ParseScriptedHostOptions(int argc, const char* const* argv, ScriptedHostOptions& options);

// Writes the usage line to standard error and returns the exit status of bad usage.
int ScriptedHostUsage();

} // namespace trovanda::host
