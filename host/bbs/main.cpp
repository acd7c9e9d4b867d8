// trovanda-bbs: a BBS host for the Trovanda door. It loads the door plug-in the way PowerBBS
// does and serves it to telnet callers, or with --console to the terminal it was started in.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bbs_options.h"
#include "console_session.h"
#include "door_plugin.h"
#include "host_platform.h"
#include "host_log.h"
#include "status_board.h"
#include "telnet_listener.h"

#ifndef TROVANDA_DOOR_BUILD_DIR
#define TROVANDA_DOOR_BUILD_DIR ""
#endif
#ifndef TROVANDA_TEXT_SOURCE_DIR
#define TROVANDA_TEXT_SOURCE_DIR ""
#endif
// Where an installed tree keeps the plug-ins and the help files, relative to the program's folder
// (lib/trovanda and share/trovanda/text beside bin/), so that the tree may be moved as a whole.
#ifndef TROVANDA_INSTALLED_PLUGIN_DIR
#define TROVANDA_INSTALLED_PLUGIN_DIR ""
#endif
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

fs::path ProgramDirectory() {
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::current_path() : self.parent_path();
}

std::string Absolute(const std::string& path) {
    if (path.empty() || path == "-")
        return path;
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

// A folder of the installed tree, relative to the program; empty when the build names none.
fs::path Installed(const char* relative) {
    return *relative == 0 ? fs::path() : (ProgramDirectory() / relative).lexically_normal();
}

// A door named without a folder is looked for beside the program, in the installed tree's plug-in
// folder, then where the build made it.
std::string FindDoor(const std::string& name) {
    if (name.find('/') != std::string::npos)
        return Absolute(name);
    std::error_code error;
    for (const fs::path& folder : {ProgramDirectory(), Installed(TROVANDA_INSTALLED_PLUGIN_DIR),
                                   fs::path(TROVANDA_DOOR_BUILD_DIR)}) {
        if (!folder.empty() && fs::exists(folder / name, error))
            return (folder / name).string();
    }
    return name;
}

std::string FindTextDirectory() {
    std::error_code error;
    for (const fs::path& folder :
         {ProgramDirectory() / "text", Installed(TROVANDA_INSTALLED_TEXT_DIR),
          fs::path(TROVANDA_TEXT_SOURCE_DIR)}) {
        if (!folder.empty() && fs::is_directory(folder, error))
            return folder.string();
    }
    return (ProgramDirectory() / "text").string();
}

} // namespace

int main(int argc, char** argv) {
    bbs::BbsOptions options;
    std::string error;
    bool wantsHelp = false;
    if (!bbs::ParseBbsOptions(argc, argv, options, error, wantsHelp)) {
        if (wantsHelp) {
            fputs(bbs::BbsUsage(argv[0]).c_str(), stdout);
            return 0;
        }
        fprintf(stderr, "%s: %s\n%s", argv[0], error.c_str(), bbs::BbsUsage(argv[0]).c_str());
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);

    // Every path is fixed before the host moves into its work folder.
    std::string doorFile = FindDoor(options.doorFile);
    std::string textDirectory =
        options.textDirectory.empty() ? FindTextDirectory() : Absolute(options.textDirectory);
    std::string downloads = Absolute(options.downloadDirectory);
    std::string workDirectory = options.workDirectory.empty() ? fs::current_path().string()
                                                              : Absolute(options.workDirectory);
    std::string windowsDirectory =
        options.windowsDirectory.empty() ? workDirectory : Absolute(options.windowsDirectory);
    std::string portFile = Absolute(options.portFile);
    std::string logFile = options.logFile.empty()     ? workDirectory + "/trovanda-bbs.log"
                          : options.logFile == "none" ? std::string()
                                                      : Absolute(options.logFile);

    bbs::HostLog log;
    if (!log.Open(logFile, error)) {
        fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return 1;
    }
    if (chdir(workDirectory.c_str()) != 0) {
        fprintf(stderr, "%s: cannot enter the work folder %s\n", argv[0], workDirectory.c_str());
        return 1;
    }
    host::SetHostWindowsDirectory(windowsDirectory.c_str());

    std::unique_ptr<host::DoorPlugin> plugin = host::DoorPlugin::Load(doorFile, error);
    if (!plugin) {
        fprintf(stderr, "%s: cannot load the door %s: %s\n", argv[0], doorFile.c_str(),
                error.c_str());
        return 1;
    }
    if (!plugin->HasMain() || !plugin->HasEnd()) {
        fprintf(stderr, "%s: %s is no text door (POWERBBS_MAIN or POWERBBS_END missing)\n", argv[0],
                doorFile.c_str());
        return 1;
    }
    std::string doorName = doorFile;
    if (plugin->HasInfo()) {
        host::PluginInfo info = plugin->Info();
        doorName = info.product + " " + info.version + " (" + doorFile + ")";
    }
    log.Write(0, "door " + doorName + ", TROVAN.INI in " + windowsDirectory + ", help files in " +
                     textDirectory);

    bbs::TerminalSettings terminal;
    terminal.textDirectory = textDirectory;
    terminal.dialUpCommand = options.dialUpCommand;
    terminal.dialUpSeconds = options.dialUpSeconds;

    if (options.console)
        return bbs::RunConsoleSession(*plugin, log, terminal, downloads, 1000);

    bbs::StatusBoard status(options.quiet ? nullptr : stdout);
    bbs::ListenerSettings settings;
    settings.address = options.listenAddress;
    settings.port = options.port;
    settings.maxNodes = options.maxNodes;
    settings.maxNodesPerAddress = options.maxNodesPerAddress;
    settings.zmodem.command = options.sendCommand;
    settings.zmodem.timeoutSeconds = options.transferSeconds;
    settings.terminal = terminal;
    settings.terminal.inactivity.limitSeconds = options.idleLimitSeconds;
    settings.terminal.inactivity.warningSeconds = options.idleWarningSeconds;
    int exitCode = 0;
    {
        bbs::TelnetListener listener(*plugin, settings, log, status);
        if (!listener.Listen(error)) {
            fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
            return 1;
        }
        if (!portFile.empty()) {
            std::string temporary = portFile + ".part";
            std::ofstream(temporary) << listener.port() << "\n";
            fs::rename(temporary, portFile);
        }
        log.Write(0,
                  "listening on " + options.listenAddress + ":" + std::to_string(listener.port()));
        if (!options.quiet) {
            printf("trovanda-bbs: %s\ntrovanda-bbs: callers connect with: telnet %s %u\n",
                   doorName.c_str(), options.listenAddress.c_str(), listener.port());
            fflush(stdout);
        }
        runningListener = &listener;
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        for (int signalNumber : {SIGINT, SIGTERM, SIGHUP})
            sigaction(signalNumber, &action, nullptr);
        listener.Run();
        log.Write(0, "stopping: hanging up every caller");
        if (!listener.EndAllNodes(10000))
            exitCode = 1;
        runningListener = nullptr;
    }
    log.Write(0, "stopped");
    return exitCode;
}
