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
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "door_plugin.h"
#include "host_platform.h"
#include "scripted_caller.h"
#include "session_record.h"
#include "session_runner.h"

using namespace trovanda::host;

namespace {

int Usage() {
    fprintf(stderr,
            "usage: scripted_host [--exports] [--info] [--gui TAG] [--windows-directory DIR] "
            "[--setting KEY=VALUE]... [--node N] PLUGIN [SCRIPT]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    bool exports = false;
    bool checkQueue = false;
    bool info = false;
    bool gui = false;
    int32_t sessionTag = 0;
    int nodeNumber = 1;
    const char* windowsDirectory = nullptr;
    const char* pluginName = nullptr;
    std::vector<const char*> scriptNames;
    std::vector<std::string> settings;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--exports") {
            exports = true;
        } else if (argument == "--check-queue") {
            checkQueue = true;
        } else if (argument == "--info") {
            info = true;
        } else if (argument == "--gui" && i + 1 < argc) {
            gui = true;
            sessionTag = static_cast<int32_t>(std::strtol(argv[++i], nullptr, 10));
        } else if (argument == "--windows-directory" && i + 1 < argc) {
            windowsDirectory = argv[++i];
        } else if (argument == "--setting" && i + 1 < argc) {
            settings.push_back(argv[++i]);
        } else if (argument == "--node" && i + 1 < argc) {
            nodeNumber = std::atoi(argv[++i]);
        } else if (argument.rfind("--", 0) == 0) {
            return Usage();
        } else if (!pluginName) {
            pluginName = argv[i];
        } else {
            scriptNames.push_back(argv[i]);
        }
    }
    if (!pluginName)
        return Usage();

    if (windowsDirectory && !SetHostWindowsDirectory(windowsDirectory)) {
        fprintf(stderr, "scripted_host: --windows-directory is not possible on this platform\n");
        return 2;
    }

    for (const std::string& setting : settings) {
        size_t equals = setting.find('=');
        if (equals == std::string::npos || equals == 0)
            return Usage();
        std::string key = setting.substr(0, equals);
        if (!WritePrivateProfileStringA("TROVANDA", key.c_str(), setting.c_str() + equals + 1,
                                        "TROVAN.INI")) {
            fprintf(stderr, "scripted_host: cannot write %s into TROVAN.INI\n", key.c_str());
            return 1;
        }
    }

    std::string error;
    std::unique_ptr<DoorPlugin> plugin = DoorPlugin::Load(pluginName, error);
    if (!plugin) {
        fprintf(stderr, "scripted_host: cannot load %s: %s\n", pluginName, error.c_str());
        return 1;
    }
    if (exports) {
        printf("%s", plugin->DescribeExports().c_str());
        fflush(stdout);
        return 0;
    }
    if (info) {
        if (!plugin->HasInfo()) {
            fprintf(stderr, "scripted_host: %s has no POWERBBS_INFO\n", pluginName);
            return 1;
        }
        PluginInfo answer = plugin->Info();
        printf("info %s %s %d\n", QuoteText(answer.version).c_str(),
               QuoteText(answer.product).c_str(), static_cast<int>(answer.result));
    }
    if (gui ? !plugin->HasDllGui() || !plugin->HasFrame() || !plugin->HasEnd()
            : !plugin->HasMain() || !plugin->HasEnd()) {
        fprintf(stderr, "scripted_host: %s lacks the exports of a %s session\n", pluginName,
                gui ? "GUI" : "text");
        return 1;
    }

    SessionRunner runner(*plugin);
    std::vector<std::unique_ptr<ScriptedCaller>> callers;
    if (scriptNames.empty())
        callers.push_back(std::make_unique<ScriptedCaller>());
    for (const char* scriptName : scriptNames) {
        std::ifstream file(scriptName, std::ios::binary);
        if (!file) {
            fprintf(stderr, "scripted_host: cannot read %s\n", scriptName);
            return 1;
        }
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::optional<CallerScript> script =
            CallerScript::Parse(text, error, [&](int node) { return &runner.Ended(node); });
        if (!script) {
            fprintf(stderr, "scripted_host: %s: %s\n", scriptName, error.c_str());
            return 1;
        }
        callers.push_back(std::make_unique<ScriptedCaller>(std::move(*script)));
    }
    for (size_t i = 0; i < callers.size(); ++i) {
        if (checkQueue)
            callers[i]->CheckQueueAroundExports();
        NodePlan plan;
        plan.nodeNumber = nodeNumber + static_cast<int>(i);
        plan.terminal = callers[i].get();
        plan.sessions = {SessionPlan{gui ? SessionKind::Gui : SessionKind::Text, sessionTag, true}};
        runner.Start(plan);
    }
    if (!runner.WaitAll(std::chrono::seconds(60))) {
        fprintf(stderr, "scripted_host: the sessions did not end within 60 s\n");
        fflush(stderr);
        std::_Exit(1);
    }
    for (size_t i = 0; i < callers.size(); ++i)
        printf("node %d\n%s", nodeNumber + static_cast<int>(i),
               callers[i]->record().Text().c_str());
    fflush(stdout);
    return 0;
}
