// trovanda-term: the caller's graphical terminal. It connects to a Trovanda board, loads the GUI
// client plug-in, shows its search window and carries frames between the client and the board.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board_session.h"
#include "door_plugin.h"
#include "escaped_text.h"
#include "host_platform.h"
#include "plugin_location.h"
#include "term_options.h"
#include "term_platform.h"
#include "terminal_messages.h"

#ifndef TROVANDA_CLIENT_BUILD_DIR
#define TROVANDA_CLIENT_BUILD_DIR ""
#endif
#ifndef TROVANDA_CLIENT_FILE
#define TROVANDA_CLIENT_FILE "libtrovan2.so"
#endif

using namespace trovanda;

namespace {

constexpr int kOfferSeconds = 10;

// The GUI client plug-in, or null with a message on standard error.
std::unique_ptr<host::DoorPlugin> LoadClient(const char* program, const std::string& clientPath) {
    std::string error;
    std::unique_ptr<host::DoorPlugin> client = host::DoorPlugin::Load(clientPath, error);
    if (!client) {
        fprintf(stderr, "%s: cannot load the client plug-in %s: %s\n", program, clientPath.c_str(),
                error.c_str());
        return nullptr;
    }
    if (!client->HasDllGui() || !client->HasFrame() || !client->HasEnd()) {
        fprintf(stderr,
                "%s: %s is no GUI client plug-in (POWERBBS_DLLGUI, POWERBBS_FRAME or "
                "POWERBBS_END missing)\n",
                program, clientPath.c_str());
        return nullptr;
    }
    return client;
}

// Connects to the board and runs the session until it ends; the exit status. The result list's
// entries are kept for after the session, whose end closes the client's windows.
int RunSession(const char* program, host::DoorPlugin& client, const term::TermOptions& options,
               std::vector<std::string>& entries) {
    term::BoardSession session(client);
    if (!session.Connect(options.host, static_cast<uint16_t>(options.port))) {
        fprintf(stderr, "%s: %s\n", program, session.message().c_str());
        return 1;
    }
    term::RunTerminalLoop(session, options.headless, kOfferSeconds);
    bool normal = session.outcome() == term::BoardSession::Outcome::Ended;
    // The message may hold the board's own text: nothing of it may drive the caller's terminal.
    fprintf(normal ? stdout : stderr, "%s: %s\n", program,
            ShowControlCharacters(session.message()).c_str());
    entries = session.lastEntries();
    return normal ? 0 : 1;
}

// The options, or the exit status when the arguments end the program (help, or a mistake).
std::optional<int> ReadArguments(int argc, char** argv, term::TermOptions& options) {
    const char* program = argv[0];
    std::string error;
    switch (term::ParseTermOptions(argc, argv, options, error)) {
    case term::TermArguments::Run:
        return std::nullopt;
    case term::TermArguments::Help:
        fputs(term::TermUsage(program, TROVANDA_CLIENT_FILE).c_str(), stdout);
        return 0;
    case term::TermArguments::BadValue:
        fprintf(stderr, "%s: %s\n", program, error.c_str());
        return 2;
    case term::TermArguments::UnknownOption:
        break;
    }
    fprintf(stderr, "%s: %s\n%s", program, error.c_str(),
            term::TermUsage(program, TROVANDA_CLIENT_FILE).c_str());
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const char* program = argv[0];
    term::TermOptions options;
    if (std::optional<int> ended = ReadArguments(argc, argv, options))
        return *ended;
    term::ReportGeometryOnShow(options.printGeometry);
    term::ReportLabelInkOnShow(options.printLabelInk);
    term::PrintKeysAndFrames(options.printKeys);
    std::string why;
    if (!options.headless && !options.printClient && !term::DisplayAvailable(why)) {
        fprintf(stderr, "%s: %s (use --headless to run without a window)\n", program, why.c_str());
        return 1;
    }

    host::PrepareHostProcess();
    std::string clientPath =
        host::FindPlugin(options.clientFile.empty() ? TROVANDA_CLIENT_FILE : options.clientFile,
                         TROVANDA_CLIENT_BUILD_DIR);
    std::unique_ptr<host::DoorPlugin> client = LoadClient(program, clientPath);
    if (!client)
        return 1;
    if (options.printClient) {
        printf("%s\n", clientPath.c_str());
        fflush(stdout);
        return 0;
    }

    std::vector<std::string> entries;
    int status = RunSession(program, *client, options, entries);
    if (options.printList) {
        for (const std::string& entry : entries)
            printf("%s\n", ShowControlCharacters(entry).c_str());
    }
    fflush(stdout);
    return status;
}
