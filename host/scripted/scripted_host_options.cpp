/*
 * Fills ScriptedHostOptions from the command line in one pass from left to right. Options may
 * stand before, between or after the plain arguments, the first of which is the plug-in and the
 * later ones the scripts. The first bad argument ends the pass, with the fields set so far left as
 * they are.
 */
#include "scripted_host_options.h"

#include <cstdio>
#include <cstdlib>

namespace trovanda::host {

int ScriptedHostUsage() {
    fprintf(stderr,
            "usage: scripted_host [--exports] [--info] [--gui TAG] [--windows-directory DIR] "
            "[--setting KEY=VALUE]... [--node N] PLUGIN [SCRIPT]\n");
    return 2;
}

bool ParseScriptedHostOptions(int argc, const char* const* argv, ScriptedHostOptions& options) {
    bool havePlugin = false;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        // An option that needs a value but comes last matches none of its branches and falls
        // through to the "--" test below, so it counts as bad usage.
        bool hasValue = i + 1 < argc;
        if (argument == "--exports") {
            options.exports = true;
        } else if (argument == "--check-queue") {
            options.checkQueue = true;
        } else if (argument == "--info") {
            options.info = true;
        } else if (argument == "--gui" && hasValue) {
            options.gui = true;
            options.sessionTag = static_cast<int32_t>(std::strtol(argv[++i], nullptr, 10));
        } else if (argument == "--windows-directory" && hasValue) {
            options.windowsDirectory = argv[++i];
        } else if (argument == "--setting" && hasValue) {
            std::string setting = argv[++i];
            // The first '=' divides key from value: "A=B=C" gives key "A" and value "B=C", and
            // "A=" an empty value.
            size_t equals = setting.find('=');
            if (equals == std::string::npos || equals == 0)
                return false;
            options.settings.emplace_back(setting.substr(0, equals), setting.substr(equals + 1));
        } else if (argument == "--node" && hasValue) {
            options.nodeNumber = std::atoi(argv[++i]);
        } else if (argument.rfind("--", 0) == 0) {
            return false;
        } else if (!havePlugin) {
            options.pluginName = argument;
            havePlugin = true;
        } else {
            options.scripts.push_back(argument);
        }
    }
    return havePlugin;
}

} // namespace trovanda::host
