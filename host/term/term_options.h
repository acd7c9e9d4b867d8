// The settings of trovanda-term, from its command line.
#pragma once

#include <string>

namespace trovanda::term {

struct TermOptions {
    std::string clientFile;         // the GUI client plug-in; empty = the platform's default
    std::string host = "127.0.0.1"; // the board
    long port = 2323;
    bool printList = false;     // the result list's entries on standard output at the end
    bool printGeometry = false; // where each control of the search window is drawn
    bool printLabelInk = false; // each labelled control's ink within and beyond its rectangle
    bool printKeys = false;     // after each key let go, the search window's state; each frame
    bool printClient = false;   // print the client plug-in that would be loaded, and end
    bool headless = false;      // no window: the session runs, nothing is shown
};

enum class TermArguments {
    Run,
    Help,          // --help: the usage on standard output, exit 0
    BadValue,      // the message alone, exit 2
    UnknownOption, // the message and the usage, exit 2
};

// Parses the arguments (argv[0] is the program); error holds the message for BadValue and
// UnknownOption.
TermArguments ParseTermOptions(int argc, const char* const* argv, TermOptions& options,
                               std::string& error);

// The usage text; defaultClient is the client plug-in taken without --client.
std::string TermUsage(const std::string& program, const std::string& defaultClient);

} // namespace trovanda::term
