// scripted_terminal: plays the graphical terminal's part for one session of the GUI client
// plug-in, from a scenario file, and prints the record (scripted_terminal.h has the commands).
// The same program is built for POSIX and for Windows, so the native plug-in and trovan2.dll
// under Wine can be run on one scenario and their records compared.
//
//   scripted_terminal PLUGIN SCENARIO
//
// Exit status 0, 1 when the plug-in or the scenario cannot be loaded or a command fails, 2 for
// bad usage.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "door_plugin.h"
#include "host_platform.h"
#include "scripted_terminal.h"
#include "terminal_script.h"

using namespace trovanda::host;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: scripted_terminal PLUGIN SCENARIO\n");
        return 2;
    }
    std::ifstream file(argv[2], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::vector<TerminalCommand> commands;
    std::string error;
    if (!ParseTerminalScript(text, commands, error)) {
        std::fprintf(stderr, "%s: %s\n", argv[2], error.c_str());
        return 1;
    }
    PrepareHostProcess();
    std::unique_ptr<DoorPlugin> plugin = DoorPlugin::Load(argv[1], error);
    if (!plugin) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    ScriptedTerminal terminal(*plugin, stdout);
    return terminal.Run(commands) ? 0 : 1;
}
