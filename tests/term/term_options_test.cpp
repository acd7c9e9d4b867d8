/*
 * Checks command-line parsing from both sides: the fields a full argument list fills, and the
 * result and error text a refused one gives back.
 */
#include "term_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trovanda::term {
namespace {

TermArguments Parse(std::vector<const char*> arguments, TermOptions& options, std::string& error) {
    // The program name takes argv[0], so {"--port", "0"} arrives as three arguments. No null
    // pointer ends this array, unlike main's argv, so parsing must stop at argc.
    arguments.insert(arguments.begin(), "trovanda-term");
    return ParseTermOptions(static_cast<int>(arguments.size()), arguments.data(), options, error);
}

TEST(TermOptions, TakesEveryOptionAndTheBoard) {
    TermOptions options;
    std::string error;
    // Stops the test on failure, since the fields below mean nothing then; 65535 is the highest
    // port accepted, 65536 being refused below.
    ASSERT_EQ(Parse({"--client", "/opt/c.so", "--port", "65535", "--print-list", "--headless",
                     "--print-geometry", "--print-label-ink", "--print-keys", "--print-client", "board.local"},
                    options, error),
              TermArguments::Run);
    EXPECT_EQ(options.clientFile, "/opt/c.so");
    EXPECT_EQ(options.port, 65535);
    EXPECT_EQ(options.host, "board.local");
    EXPECT_TRUE(options.printList && options.headless && options.printGeometry &&
                options.printLabelInk && options.printKeys && options.printClient);
}

// An empty string after --port counts as a value and is a bad one, while --port in last place is
// an unknown option.
TEST(TermOptions, RefusesWhatIsNoPortOrNoOption) {
    struct Case {
        std::vector<const char*> arguments;
        TermArguments result;
        const char* error;
    } cases[] = {
        {{"--port", "0"}, TermArguments::BadValue, "not a port number: 0"},
        {{"--port", "65536"}, TermArguments::BadValue, "not a port number: 65536"},
        {{"--port", "23x"}, TermArguments::BadValue, "not a port number: 23x"},
        {{"--port", ""}, TermArguments::BadValue, "not a port number: "},
        {{"--port"}, TermArguments::UnknownOption, "unknown option --port"}, // no value follows
        {{"--client"}, TermArguments::UnknownOption, "unknown option --client"},
        {{"-x"}, TermArguments::UnknownOption, "unknown option -x"},
        {{""}, TermArguments::UnknownOption, "unknown option "},
        {{"board", "--help"}, TermArguments::Help, ""},
    };
    for (const Case& c : cases) {
        // Fresh for each row, so an earlier error cannot leak into the Help row, which expects
        // none.
        TermOptions options;
        std::string error;
        // front() needs every row to hold at least one argument.
        EXPECT_EQ(Parse(c.arguments, options, error), c.result) << c.arguments.front();
        EXPECT_EQ(error, c.error);
    }
}

} // namespace
} // namespace trovanda::term
