// trovanda-bbs: a BBS host for the Trovanda door. It loads the door plug-in the way PowerBBS
// does and serves it to telnet callers, or with --console to the terminal it was started in.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bbs_options.h"
#include "console_session.h"
#include "door_plugin.h"
#include "host_log.h"
#include "host_platform.h"
#include "plugin_location.h"
#include "status_board.h"
#include "telnet_listener.h"

#ifndef TROVANDA_DOOR_BUILD_DIR
#define TROVANDA_DOOR_BUILD_DIR ""
#endif
#ifndef TROVANDA_TEXT_SOURCE_DIR
#define TROVANDA_TEXT_SOURCE_DIR ""
#endif
// Where an installed tree keeps the help files, relative to the program's folder
// (share/trovanda/text beside bin/), so that the tree may be moved as a whole.
#ifndef TROVANDA_INSTALLED_TEXT_DIR
#define TROVANDA_INSTALLED_TEXT_DIR ""
#endif

namespace fs = std::filesystem;
using namespace trovanda;

namespace {

bbs::TelnetListener* runningListener = nullptr;

void OnStopSignal(int) {
    if (runningListener != nullptr)
        runningListener->Stop();
}

std::string Absolute(const std::string& path) {
    if (path.empty() || path == "-")
        return path;
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

// A door named with a folder is taken from there; a bare name is looked for beside the program,
// in the installed tree's plug-in folder, then (for a program run from the build tree) where
// the build made it.
std::string FindDoor(const std::string& name) {
    if (name.find('/') != std::string::npos)
        return Absolute(name);
    return host::FindPlugin(name, TROVANDA_DOOR_BUILD_DIR);
}

std::string FindTextDirectory() {
    fs::path besideProgram = host::ProgramDirectory() / "text";
    std::error_code error;
    const fs::path sourceTree =
        host::RunsFromBuildTree() ? fs::path(TROVANDA_TEXT_SOURCE_DIR) : fs::path();
    for (const fs::path& folder :
         {besideProgram, host::InstalledFolder(TROVANDA_INSTALLED_TEXT_DIR), sourceTree}) {
        if (!folder.empty() && fs::is_directory(folder, error))
            return folder.string();
    }
    return besideProgram.string();
}

// Every path the host uses, made absolute: they are fixed before the host moves into its work
// folder.
struct HostPaths {
    std::string doorFile;
    std::string textDirectory;
    std::string downloads;
    std::string workDirectory;
    std::string windowsDirectory;
    std::string portFile;
    std::string logFile; // empty = no log
};

HostPaths ResolvePaths(const bbs::BbsOptions& options) {
    HostPaths paths;
    paths.doorFile = FindDoor(options.doorFile);
    paths.textDirectory =
        options.textDirectory.empty() ? FindTextDirectory() : Absolute(options.textDirectory);
    paths.downloads = Absolute(options.downloadDirectory);
    paths.workDirectory = options.workDirectory.empty() ? fs::current_path().string()
                                                        : Absolute(options.workDirectory);
    paths.windowsDirectory =
        options.windowsDirectory.empty() ? paths.workDirectory : Absolute(options.windowsDirectory);
    paths.portFile = Absolute(options.portFile);
    paths.logFile = options.logFile.empty()     ? paths.workDirectory + "/trovanda-bbs.log"
                    : options.logFile == "none" ? std::string()
                                                : Absolute(options.logFile);
    return paths;
}

// Opens the log, enters the work folder and names the door's Windows directory; false with a
// message on standard error.
bool EnterWorkFolder(const char* program, const HostPaths& paths, bbs::HostLog& log) {
    std::string error;
    if (!log.Open(paths.logFile, error)) {
        fprintf(stderr, "%s: %s\n", program, error.c_str());
        return false;
    }
    if (chdir(paths.workDirectory.c_str()) != 0) {
        fprintf(stderr, "%s: cannot enter the work folder %s\n", program,
                paths.workDirectory.c_str());
        return false;
    }
    host::SetHostWindowsDirectory(paths.windowsDirectory.c_str());
    return true;
}

// The text door, or null with a message on standard error.
std::unique_ptr<host::DoorPlugin> LoadDoor(const char* program, const std::string& doorFile) {
    std::string error;
    std::unique_ptr<host::DoorPlugin> plugin = host::DoorPlugin::Load(doorFile, error);
    if (!plugin) {
        fprintf(stderr, "%s: cannot load the door %s: %s\n", program, doorFile.c_str(),
                error.c_str());
        return nullptr;
    }
    if (!plugin->HasMain() || !plugin->HasEnd()) {
        fprintf(stderr, "%s: %s is no text door (POWERBBS_MAIN or POWERBBS_END missing)\n", program,
                doorFile.c_str());
        return nullptr;
    }
    return plugin;
}

// "Trovanda 1.5 (path)" when the door answers POWERBBS_INFO, else its path.
std::string DescribeDoor(const host::DoorPlugin& plugin, const std::string& doorFile) {
    if (!plugin.HasInfo())
        return doorFile;
    host::PluginInfo info = plugin.Info();
    return info.product + " " + info.version + " (" + doorFile + ")";
}

bbs::TerminalSettings TerminalSettingsFrom(const bbs::BbsOptions& options, const HostPaths& paths) {
    bbs::TerminalSettings terminal;
    terminal.textDirectory = paths.textDirectory;
    terminal.dialUpCommand = options.dialUpCommand;
    terminal.dialUpSeconds = options.dialUpSeconds;
    return terminal;
}

bbs::ListenerSettings ListenerSettingsFrom(const bbs::BbsOptions& options,
                                           const bbs::TerminalSettings& terminal) {
    bbs::ListenerSettings settings;
    settings.address = options.listenAddress;
    settings.port = options.port;
    settings.maxNodes = options.maxNodes;
    settings.maxNodesPerAddress = options.maxNodesPerAddress;
    settings.stallLimitMs = options.stallLimitSeconds * 1000;
    settings.zmodem.command = options.sendCommand;
    settings.zmodem.timeoutSeconds = options.transferSeconds;
    settings.terminal = terminal;
    settings.terminal.inactivity.limitSeconds = options.idleLimitSeconds;
    settings.terminal.inactivity.warningSeconds = options.idleWarningSeconds;
    return settings;
}

// Written whole under another name first, so that a reader never sees half a port number.
void WritePortFile(const std::string& portFile, unsigned port) {
    if (portFile.empty())
        return;
    std::string temporary = portFile + ".part";
    std::ofstream(temporary) << port << "\n";
    fs::rename(temporary, portFile);
}

// SIGINT, SIGTERM and SIGHUP stop the listener's loop; the callers are hung up after it.
void StopOnSignals(bbs::TelnetListener& listener) {
    runningListener = &listener;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signalNumber, &action, nullptr);
}

// Takes telnet callers until a stop signal, then hangs up every one; the exit status. The log's
// last line is written once the listener and its nodes are gone.
int ServeTelnetCallers(const char* program, host::DoorPlugin& plugin,
                       const bbs::BbsOptions& options, const HostPaths& paths,
                       const bbs::TerminalSettings& terminal, const std::string& doorName,
                       bbs::HostLog& log) {
    int exitCode = 0;
    {
        bbs::StatusBoard status(options.quiet ? nullptr : stdout);
        bbs::TelnetListener listener(plugin, ListenerSettingsFrom(options, terminal), log, status);
        std::string error;
        if (!listener.Listen(error)) {
            fprintf(stderr, "%s: %s\n", program, error.c_str());
            return 1;
        }
        WritePortFile(paths.portFile, listener.port());
        log.Write(0,
                  "listening on " + options.listenAddress + ":" + std::to_string(listener.port()));
        if (!options.quiet) {
            printf("trovanda-bbs: %s\ntrovanda-bbs: callers connect with: telnet %s %u\n",
                   doorName.c_str(), options.listenAddress.c_str(), listener.port());
            fflush(stdout);
        }
        StopOnSignals(listener);
        listener.Run();
        log.Write(0, "stopping: hanging up every caller");
        if (!listener.EndAllNodes(10000))
            exitCode = 1;
        runningListener = nullptr;
    }
    log.Write(0, "stopped");
    return exitCode;
}

} // namespace

int main(int argc, char** argv) {
    const char* program = argv[0];
    bbs::BbsOptions options;
    std::string error;
    bool wantsHelp = false;
    if (!bbs::ParseBbsOptions(argc, argv, options, error, wantsHelp)) {
        if (wantsHelp) {
            fputs(bbs::BbsUsage(program).c_str(), stdout);
            return 0;
        }
        fprintf(stderr, "%s: %s\n%s", program, error.c_str(), bbs::BbsUsage(program).c_str());
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);

    HostPaths paths = ResolvePaths(options);
    bbs::HostLog log;
    if (!EnterWorkFolder(program, paths, log))
        return 1;
    std::unique_ptr<host::DoorPlugin> plugin = LoadDoor(program, paths.doorFile);
    if (!plugin)
        return 1;
    std::string doorName = DescribeDoor(*plugin, paths.doorFile);
    log.Write(0, "door " + doorName + ", TROVAN.INI in " + paths.windowsDirectory +
                     ", help files in " + paths.textDirectory);

    bbs::TerminalSettings terminal = TerminalSettingsFrom(options, paths);
    if (options.console)
        return bbs::RunConsoleSession(*plugin, log, terminal, paths.downloads, 1000);
    return ServeTelnetCallers(program, *plugin, options, paths, terminal, doorName, log);
}
