// The host program's command line: values in both forms, numbers in range, mistakes named.
#include <gtest/gtest.h>

#include "bbs_options.h"

namespace trovanda::bbs {
namespace {

// Puts the program name in front because argument 0 is the program, so an empty list still gives a
// count of 1. The vector is a copy, and the caller's own list stays as it was.
bool Parse(std::vector<const char*> arguments, BbsOptions& options, std::string& error,
           bool& help) {
    arguments.insert(arguments.begin(), "trovanda-bbs");
    return ParseBbsOptions(static_cast<int>(arguments.size()), arguments.data(), options, error,
                           help);
}

TEST(BbsOptions, DefaultsServeTheBuiltDoorOnLoopback) {
    BbsOptions options;
    std::string error;
    bool help = false;
    ASSERT_TRUE(Parse({}, options, error, help)) << error;
    EXPECT_EQ(options.doorFile, "libtrovan32.so");
    EXPECT_EQ(options.logFile, "") << "the log goes into the work folder";
    EXPECT_EQ(options.listenAddress, "127.0.0.1");
    EXPECT_EQ(options.port, 2323);
    EXPECT_FALSE(options.console);
    // The command is held as separate words, program first, so the check compares a list and not
    // one string.
    EXPECT_EQ(options.sendCommand, (std::vector<std::string>{"sz", "-b"}));
    EXPECT_TRUE(options.dialUpCommand.empty()) << "nothing runs for DialUp unless configured";
}

TEST(BbsOptions, ValuesInBothForms) {
    BbsOptions options;
    std::string error;
    bool help = false;
    // Both "--name=value" and "--name value" are mixed in one call. "--port=0" shows that zero is
    // accepted, and "sz -b -e" is split at its spaces into three words.
    ASSERT_TRUE(
        Parse({"--port=0", "--windows-dir", "/srv/bbs", "--console", "--send-command", "sz -b -e",
               "--dial-up-command=/usr/local/bin/dial", "--listen", "0.0.0.0", "--max-nodes", "7"},
              options, error, help))
        << error;
    EXPECT_EQ(options.port, 0);
    EXPECT_EQ(options.windowsDirectory, "/srv/bbs");
    EXPECT_TRUE(options.console);
    EXPECT_EQ(options.sendCommand, (std::vector<std::string>{"sz", "-b", "-e"}));
    EXPECT_EQ(options.dialUpCommand, (std::vector<std::string>{"/usr/local/bin/dial"}));
    EXPECT_EQ(options.listenAddress, "0.0.0.0");
    EXPECT_EQ(options.maxNodes, 7);
}

TEST(BbsOptions, MistakesAreNamed) {
    struct Case {
        std::vector<const char*> arguments;
        const char* message;
    } cases[] = {
        {{"--port", "70000"}, "--port: not a number from 0 to 65535"},
        {{"--port", "23x"}, "--port: not a number"},
        {{"--max-nodes", "0"}, "--max-nodes: not a number from 1"},
        {{"--door"}, "--door needs a value"},
        {{"--send-command", " "}, "--send-command needs a program"},
        {{"--bogus"}, "unknown option --bogus"},
    };
    // The message is searched for inside the error, so a case may give just its beginning, as
    // "--port: not a number" does for "23x".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Fresh variables for each case keep an error or help flag from an earlier one out of this
        // result.
        BbsOptions options;
        std::string error;
        bool help = false;
        EXPECT_FALSE(Parse(c.arguments, options, error, help));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_FALSE(help);
    }
    BbsOptions options;
    std::string error;
    bool help = false;
    // Help also returns false, so a caller has to look at the help flag to tell it from a mistake.
    EXPECT_FALSE(Parse({"--help"}, options, error, help));
    EXPECT_TRUE(help);
    EXPECT_NE(BbsUsage("trovanda-bbs").find("--console"), std::string::npos);
}

} // namespace
} // namespace trovanda::bbs
