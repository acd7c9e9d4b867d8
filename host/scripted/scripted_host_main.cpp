// scripted_host: loads a door plug-in by file name as a PowerBBS host does and runs nodes'
// sessions from caller scripts, several at once with the single runner, then prints what
// happened. The same program is built for POSIX and for Windows, so the two builds of the door can
// be compared record for record.
//
//   scripted_host [--exports] [--info] [--gui TAG] [--windows-directory DIR]
//                 [--setting KEY=VALUE]... [--node N] PLUGIN [SCRIPT...]
//
//   --exports            print the plug-in's export table as the host finds it (by name, and by
//                        ordinal where the platform has ordinals) and end
//   --info               first print POWERBBS_INFO's answer: info "1.5" "Trovanda" 0
//   --gui TAG            a GUI session with that session tag instead of a text session
//   --check-queue        GUI sessions: messages queued around the door's calls, and what was left
//                        of them recorded (ScriptedCaller::CheckQueueAroundExports)
//   --windows-directory  where the plug-in finds TROVAN.INI (POSIX only)
//   --setting KEY=VALUE  written into section [TROVANDA] of TROVAN.INI in the Windows directory
//                        before the sessions start (e.g. a loopback DefaultServer)
//   --node N             the first node's number (default 1)
//   SCRIPT...            one caller script file per node, in the text form of caller_script.h
//                        ("when ended N" waits for node N's end); the nodes are numbered from
//                        the first node's number on and started in this order. None: one node
//                        whose caller gives no answers.
//
// Output: the info line, then for each node "node N" and its session record, one event per line.
// Exit status 0, 1 when the plug-in or a script cannot be loaded or the sessions do not end, 2 for
// bad usage.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "door_plugin.h"
#include "host_platform.h"
#include "scripted_caller.h"
#include "scripted_host_options.h"
#include "session_record.h"
#include "session_runner.h"

using namespace trovanda::host;

namespace {

using Callers = std::vector<std::unique_ptr<ScriptedCaller>>;

// The Windows directory and TROVAN.INI as the options ask, before the plug-in is loaded; the exit
// status when that fails.
std::optional<int> PrepareWindowsDirectory(const ScriptedHostOptions& options) {
    if (!options.windowsDirectory.empty() &&
        !SetHostWindowsDirectory(options.windowsDirectory.c_str())) {
        fprintf(stderr, "scripted_host: --windows-directory is not possible on this platform\n");
        return 2;
    }
    for (const auto& [key, value] : options.settings) {
        if (!WritePrivateProfileStringA("TROVANDA", key.c_str(), value.c_str(), "TROVAN.INI")) {
            fprintf(stderr, "scripted_host: cannot write %s into TROVAN.INI\n", key.c_str());
            return 1;
        }
    }
    return std::nullopt;
}

// POWERBBS_INFO's answer as one line; false when the plug-in has none.
bool PrintInfo(const DoorPlugin& plugin, const std::string& pluginName) {
    if (!plugin.HasInfo()) {
        fprintf(stderr, "scripted_host: %s has no POWERBBS_INFO\n", pluginName.c_str());
        return false;
    }
    PluginInfo answer = plugin.Info();
    printf("info %s %s %d\n", QuoteText(answer.version).c_str(), QuoteText(answer.product).c_str(),
           static_cast<int>(answer.result));
    return true;
}

bool HasSessionExports(const DoorPlugin& plugin, const ScriptedHostOptions& options) {
    bool present = options.gui ? plugin.HasDllGui() && plugin.HasFrame() && plugin.HasEnd()
                               : plugin.HasMain() && plugin.HasEnd();
    if (!present)
        fprintf(stderr, "scripted_host: %s lacks the exports of a %s session\n",
                options.pluginName.c_str(), options.gui ? "GUI" : "text");
    return present;
}

// One caller a script (a silent one when there are none); false when a script cannot be read.
// A script's "when ended N" asks the runner.
bool LoadCallers(const ScriptedHostOptions& options, SessionRunner& runner, Callers& callers) {
    if (options.scripts.empty())
        callers.push_back(std::make_unique<ScriptedCaller>());
    for (const std::string& scriptName : options.scripts) {
        std::ifstream file(scriptName, std::ios::binary);
        if (!file) {
            fprintf(stderr, "scripted_host: cannot read %s\n", scriptName.c_str());
            return false;
        }
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::string error;
        std::optional<CallerScript> script =
            CallerScript::Parse(text, error, [&](int node) { return &runner.Ended(node); });
        if (!script) {
            fprintf(stderr, "scripted_host: %s: %s\n", scriptName.c_str(), error.c_str());
            return false;
        }
        callers.push_back(std::make_unique<ScriptedCaller>(std::move(*script)));
    }
    return true;
}

// Starts one node a caller, numbered from the first node's number on, and waits for them all.
// Sessions that do not end leave the door's threads running, so the program ends at once.
void RunNodes(const ScriptedHostOptions& options, SessionRunner& runner, const Callers& callers) {
    for (size_t i = 0; i < callers.size(); ++i) {
        if (options.checkQueue)
            callers[i]->CheckQueueAroundExports();
        NodePlan plan;
        plan.nodeNumber = options.nodeNumber + static_cast<int>(i);
        plan.terminal = callers[i].get();
        plan.sessions = {SessionPlan{options.gui ? SessionKind::Gui : SessionKind::Text,
                                     options.sessionTag, true}};
        runner.Start(plan);
    }
    if (!runner.WaitAll(std::chrono::seconds(60))) {
        fprintf(stderr, "scripted_host: the sessions did not end within 60 s\n");
        fflush(stderr);
        std::_Exit(1);
    }
}

void PrintRecords(const ScriptedHostOptions& options, const Callers& callers) {
    for (size_t i = 0; i < callers.size(); ++i)
        printf("node %d\n%s", options.nodeNumber + static_cast<int>(i),
               callers[i]->record().Text().c_str());
    fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    ScriptedHostOptions options;
    if (!ParseScriptedHostOptions(argc, argv, options))
        return ScriptedHostUsage();
    if (std::optional<int> failed = PrepareWindowsDirectory(options))
        return *failed;

    std::string error;
    std::unique_ptr<DoorPlugin> plugin = DoorPlugin::Load(options.pluginName, error);
    if (!plugin) {
        fprintf(stderr, "scripted_host: cannot load %s: %s\n", options.pluginName.c_str(),
                error.c_str());
        return 1;
    }
    if (options.exports) {
        printf("%s", plugin->DescribeExports().c_str());
        fflush(stdout);
        return 0;
    }
    if (options.info && !PrintInfo(*plugin, options.pluginName))
        return 1;
    if (!HasSessionExports(*plugin, options))
        return 1;

    SessionRunner runner(*plugin);
    Callers callers;
    if (!LoadCallers(options, runner, callers))
        return 1;
    RunNodes(options, runner, callers);
    PrintRecords(options, callers);
    return 0;
}
