// trovanda-term: the caller's graphical terminal. It connects to a Trovanda board, loads the GUI
// client plug-in, shows its search window and carries frames between the client and the board.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "board_session.h"
#include "door_plugin.h"
#include "host_platform.h"
#include "term_platform.h"

#ifndef TROVANDA_CLIENT_BUILD_DIR
#define TROVANDA_CLIENT_BUILD_DIR ""
#endif
#ifndef TROVANDA_CLIENT_FILE
#define TROVANDA_CLIENT_FILE "libtrovan2.so"
#endif

namespace fs = std::filesystem;
using namespace trovanda;

namespace {

constexpr int kOfferSeconds = 10;

void Usage(FILE* out, const char* program) {
    fprintf(out,
            "usage: %s [--client FILE] [--port N] [--print-list] [--print-geometry] [--headless] "
            "[HOST]\n"
            "  Connects to the Trovanda board at HOST (default 127.0.0.1), port N (default 2323),\n"
            "  and shows the Archie search window of the client plug-in FILE (default %s,\n"
            "  looked for beside the program, then where the build made it).\n"
            "  --print-list   print the result list's entries when the terminal ends\n"
            "  --headless     no window (the session runs, nothing is shown)\n"
            "  --print-geometry  print where each control of the search window is drawn\n",
            program, TROVANDA_CLIENT_FILE);
}

std::string FindClient(const std::string& name) {
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
        return name;
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    for (const fs::path& folder :
         {error ? fs::path() : self.parent_path(), fs::path(TROVANDA_CLIENT_BUILD_DIR)}) {
        if (!folder.empty() && fs::exists(folder / name, error))
            return (folder / name).string();
    }
    return name;
}

} // namespace

int main(int argc, char** argv) {
    std::string clientFile = TROVANDA_CLIENT_FILE;
    std::string host = "127.0.0.1";
    long port = 2323;
    bool printList = false;
    bool headless = false;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if ((argument == "--client" || argument == "--port") && i + 1 < argc) {
            std::string value = argv[++i];
            if (argument == "--client") {
                clientFile = value;
            } else {
                char* end = nullptr;
                port = std::strtol(value.c_str(), &end, 10);
                if (*end != 0 || port < 1 || port > 65535) {
                    fprintf(stderr, "%s: not a port number: %s\n", argv[0], value.c_str());
                    return 2;
                }
            }
        } else if (argument == "--print-list") {
            printList = true;
        } else if (argument == "--print-geometry") {
            term::ReportGeometryOnShow(true);
        } else if (argument == "--headless") {
            headless = true;
        } else if (argument == "--help" || argument == "-h") {
            Usage(stdout, argv[0]);
            return 0;
        } else if (!argument.empty() && argument[0] != '-') {
            host = argument;
        } else {
            fprintf(stderr, "%s: unknown option %s\n", argv[0], argument.c_str());
            Usage(stderr, argv[0]);
            return 2;
        }
    }
    std::string why;
    if (!headless && !term::DisplayAvailable(why)) {
        fprintf(stderr, "%s: %s (use --headless to run without a window)\n", argv[0], why.c_str());
        return 1;
    }
    host::PrepareHostProcess();
    std::string error;
    std::string clientPath = FindClient(clientFile);
    std::unique_ptr<host::DoorPlugin> client = host::DoorPlugin::Load(clientPath, error);
    if (!client) {
        fprintf(stderr, "%s: cannot load the client plug-in %s: %s\n", argv[0], clientPath.c_str(),
                error.c_str());
        return 1;
    }
    if (!client->HasDllGui() || !client->HasFrame() || !client->HasEnd()) {
        fprintf(stderr,
                "%s: %s is no GUI client plug-in (POWERBBS_DLLGUI, POWERBBS_FRAME or "
                "POWERBBS_END missing)\n",
                argv[0], clientPath.c_str());
        return 1;
    }
    int status = 0;
    std::vector<std::string> entries;
    {
        term::BoardSession session(*client);
        if (!session.Connect(host, static_cast<uint16_t>(port))) {
            fprintf(stderr, "%s: %s\n", argv[0], session.message().c_str());
            return 1;
        }
        term::RunTerminalLoop(session, headless, kOfferSeconds);
        using Outcome = term::BoardSession::Outcome;
        bool normal = session.outcome() == Outcome::Ended;
        fprintf(normal ? stdout : stderr, "%s: %s\n", argv[0], session.message().c_str());
        status = normal ? 0 : 1;
        entries = session.lastEntries();
    }
    if (printList) {
        for (const std::string& entry : entries)
            printf("%s\n", entry.c_str());
    }
    fflush(stdout);
    return status;
}
