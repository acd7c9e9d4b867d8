#include "bbs_options.h"

#include <charconv>
#include <sstream>

namespace trovanda::bbs {

namespace {

bool ParseNumber(const std::string& text, int low, int high, int& value) {
    int parsed = 0;
    auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (problem != std::errc() || end != text.data() + text.size() || parsed < low || parsed > high)
        return false;
    value = parsed;
    return true;
}

} // namespace

std::vector<std::string> SplitCommand(const std::string& command) {
    std::vector<std::string> words;
    std::istringstream in(command);
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

std::string BbsUsage(const std::string& program) {
    return "usage: " + program +
           " [options]\n"
           "Serves the Trovanda door to telnet callers, or to this terminal with --console.\n"
           "\n"
           "  --door FILE             the door plug-in: libtrovan32.so (default) or libtrovan.so\n"
           "  --windows-dir DIR       where the door reads TROVAN.INI (default: the work folder)\n"
           "  --text-dir DIR          the help files TROVANS.TXT ... (default: text/ beside the "
           "program)\n"
           "  --log FILE              the host's log (default trovanda-bbs.log in the work "
           "folder;\n"
           "                          - = standard error, none = no log)\n"
           "  --work-dir DIR          where the door writes its results files (default: current)\n"
           "  --listen ADDRESS        the address to take callers on (default 127.0.0.1)\n"
           "  --port N                the telnet port (default 2323; 0 = any free port)\n"
           "  --port-file FILE        write the port listened on to FILE\n"
           "  --max-nodes N           callers at once (default 32); the door itself takes six\n"
           "  --max-per-address N     callers at once from one address (default 8)\n"
           "  --idle-limit S          a caller with no key for S seconds is let go (default 300;\n"
           "                          0 = never)\n"
           "  --idle-warning S        the warning before that, S seconds ahead (default 60)\n"
           "  --console               one node on this terminal instead of telnet callers\n"
           "  --downloads DIR         where the console saves downloads (default downloads)\n"
           "  --send-command \"CMD\"    the ZModem sender (default \"sz -b\"); the file is added\n"
           "  --transfer-timeout S    the longest one transfer may take (default 600)\n"
           "  --dial-up-command \"CMD\" run for the door's DialUp setting (default: nothing runs)\n"
           "  --dial-up-timeout S     the longest the dial-up command may take (default 60)\n"
           "  --quiet                 no status lines\n"
           "  --help                  this text\n";
}

bool ParseBbsOptions(int argc, const char* const* argv, BbsOptions& options, std::string& error,
                     bool& wantsHelp) {
    wantsHelp = false;
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        std::string value;
        size_t equals = name.find('=');
        bool inlineValue = name.rfind("--", 0) == 0 && equals != std::string::npos;
        if (inlineValue) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        auto takeValue = [&](std::string& into) {
            if (inlineValue) {
                into = value;
                return true;
            }
            if (i + 1 >= argc) {
                error = name + " needs a value";
                return false;
            }
            into = argv[++i];
            return true;
        };
        auto takeNumber = [&](int low, int high, int& into) {
            std::string text;
            if (!takeValue(text))
                return false;
            if (!ParseNumber(text, low, high, into)) {
                error = name + ": not a number from " + std::to_string(low) + " to " +
                        std::to_string(high) + ": " + text;
                return false;
            }
            return true;
        };
        auto takeCommand = [&](std::vector<std::string>& into) {
            std::string text;
            if (!takeValue(text))
                return false;
            into = SplitCommand(text);
            return true;
        };

        bool ok = true;
        if (name == "--help" || name == "-h") {
            wantsHelp = true;
            return false;
        } else if (name == "--door") {
            ok = takeValue(options.doorFile);
        } else if (name == "--windows-dir") {
            ok = takeValue(options.windowsDirectory);
        } else if (name == "--text-dir") {
            ok = takeValue(options.textDirectory);
        } else if (name == "--log") {
            ok = takeValue(options.logFile);
        } else if (name == "--work-dir") {
            ok = takeValue(options.workDirectory);
        } else if (name == "--listen") {
            ok = takeValue(options.listenAddress);
        } else if (name == "--port") {
            ok = takeNumber(0, 65535, options.port);
        } else if (name == "--port-file") {
            ok = takeValue(options.portFile);
        } else if (name == "--max-nodes") {
            ok = takeNumber(1, 999, options.maxNodes);
        } else if (name == "--max-per-address") {
            ok = takeNumber(1, 999, options.maxNodesPerAddress);
        } else if (name == "--idle-limit") {
            ok = takeNumber(0, 86400, options.idleLimitSeconds);
        } else if (name == "--idle-warning") {
            ok = takeNumber(0, 86400, options.idleWarningSeconds);
        } else if (name == "--console") {
            options.console = true;
        } else if (name == "--downloads") {
            ok = takeValue(options.downloadDirectory);
        } else if (name == "--send-command") {
            ok = takeCommand(options.sendCommand);
            if (ok && options.sendCommand.empty()) {
                error = "--send-command needs a program";
                ok = false;
            }
        } else if (name == "--transfer-timeout") {
            ok = takeNumber(1, 86400, options.transferSeconds);
        } else if (name == "--dial-up-command") {
            ok = takeCommand(options.dialUpCommand);
        } else if (name == "--dial-up-timeout") {
            ok = takeNumber(1, 3600, options.dialUpSeconds);
        } else if (name == "--quiet") {
            options.quiet = true;
        } else {
            error = "unknown option " + name;
            ok = false;
        }
        if (!ok)
            return false;
    }
    return true;
}

} // namespace trovanda::bbs
