/*
 * Turns the command line into settings and an outcome for the caller to act on. Parsing is one
 * left-to-right pass that writes straight into the caller's options, so a setting without an
 * argument keeps the value it came in with and a later argument replaces an earlier one. The first
 * help request or mistake ends the pass and leaves in place what was already written. The usage
 * text is built separately and returned, not printed.
 */
#include "term_options.h"

#include <cstdlib>

namespace trovanda::term {

std::string TermUsage(const std::string& program, const std::string& defaultClient) {
    return "usage: " + program +
           " [--client FILE] [--port N] [--print-list] [--print-geometry] [--print-label-ink] [--print-keys] "
           "[--headless] [--print-client] [HOST]\n"
           "  Connects to the Trovanda board at HOST (default 127.0.0.1), port N (default 2323),\n"
           "  and shows the Archie search window of the client plug-in FILE (default " +
           defaultClient +
           ",\n"
           "  looked for beside the program, in the installed tree, then where the build made "
           "it).\n"
           "  --print-list   print the result list's entries when the terminal ends\n"
           "  --headless     no window (the session runs, nothing is shown)\n"
           "  --print-geometry  print where each control of the search window is drawn\n"
           "  --print-label-ink  print each labelled control's ink inside and outside its\n"
           "                 rectangle, drawn alone (POSIX)\n"
           "  --print-keys   after each key let go, print the focus, checks, fields and Search;\n"
           "                 print each frame sent to the board\n"
           "  --print-client  print which client plug-in would be loaded, load it, and end\n";
}

TermArguments ParseTermOptions(int argc, const char* const* argv, TermOptions& options,
                               std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        // An option with a value matches only when another argument follows it; a final "--port"
        // falls through to the unknown-option branch. The value is taken as it stands, even if it
        // starts with a dash.
        if ((argument == "--client" || argument == "--port") && i + 1 < argc) {
            std::string value = argv[++i];
            if (argument == "--client") {
                options.clientFile = value;
                continue;
            }
            char* end = nullptr;
            options.port = std::strtol(value.c_str(), &end, 10);
            // strtol stops at the first character it cannot use, so "23x" leaves end on the x and
            // is refused. An empty value gives 0 and an overflowing one gives a limit of long; the
            // range test refuses both.
            if (*end != 0 || options.port < 1 || options.port > 65535) {
                error = "not a port number: " + value;
                return TermArguments::BadValue;
            }
        } else if (argument == "--print-list") {
            options.printList = true;
        } else if (argument == "--print-geometry") {
            options.printGeometry = true;
        } else if (argument == "--print-label-ink") {
            options.printLabelInk = true;
        } else if (argument == "--print-keys") {
            options.printKeys = true;
        } else if (argument == "--print-client") {
            options.printClient = true;
        } else if (argument == "--headless") {
            options.headless = true;
        } else if (argument == "--help" || argument == "-h") {
            return TermArguments::Help;
        } else if (!argument.empty() && argument[0] != '-') {
            options.host = argument;
        } else {
            error = "unknown option " + argument;
            return TermArguments::UnknownOption;
        }
    }
    return TermArguments::Run;
}

} // namespace trovanda::term
