// The settings of the host program, from its command line.
#pragma once

#include <string>
#include <vector>

namespace trovanda::bbs {

struct BbsOptions {
    std::string doorFile = "libtrovan32.so"; // the plug-in; a bare name is looked for beside
                                             // the program, then in the build's door folder
    std::string windowsDirectory; // where the door finds TROVAN.INI; empty = the work folder
    std::string textDirectory;    // the help files; empty = "text" beside the program
    std::string logFile;          // "" = trovanda-bbs.log in the work folder, "-" = standard error,
                                  // "none" = no log
    std::string workDirectory;    // the door's results files are made here; empty = current
    std::string listenAddress = "127.0.0.1"; // callers are taken on this address only
    int port = 2323;                         // 0 = any free port (see portFile)
    std::string portFile;                    // the port listened on is written here once listening
    int maxNodes = 32;           // callers beyond this are told the board is full by the host
    int maxNodesPerAddress = 8;  // callers at once from one address; more are told the same
    int idleLimitSeconds = 300;  // a telnet caller with no key for this long is let go; 0 = never
    int idleWarningSeconds = 60; // the warning comes this long before
    int stallLimitSeconds =
        120;              // a caller who takes (almost) nothing we send for this long is gone
    bool console = false; // one node on this terminal instead of telnet callers
    std::string downloadDirectory = "downloads";      // the console's downloads
    std::vector<std::string> sendCommand{"sz", "-b"}; // ZModem sender; the file is added
    int transferSeconds = 600;                        // the longest one ZModem transfer may take
    std::vector<std::string> dialUpCommand; // run for HostDialUp with the door's text added
    int dialUpSeconds = 60;
    bool quiet = false; // no status lines on standard output
};

// Parses the arguments (argv[0] is the program). On a mistake returns false with a message;
// "--help" returns false with an empty message and sets wantsHelp.
bool ParseBbsOptions(int argc, const char* const* argv, BbsOptions& options, std::string& error,
                     bool& wantsHelp);

// The usage text.
std::string BbsUsage(const std::string& program);

// Splits a command given as one argument ("sz -b -e") at blanks; no quoting.
std::vector<std::string> SplitCommand(const std::string& command);

} // namespace trovanda::bbs
