/*
 * Turns telnet command and option bytes into text through switches generated from the header's
 * X-macro lists, so a code added to a list gets its name here too, and a value listed twice fails
 * to compile.
 */
#include "archie/telnet_codes.h"

namespace trovanda::archie::telnet {

// Code 251 gives "WILL"; 236, which is not listed, gives "236".
std::string commandName(uint8_t code) {
    switch (code) {
#define X(name, value)                                                                             \
    case value:                                                                                    \
        return #name;
        TROVANDA_TELNET_COMMANDS(X)
#undef X
    }
    return std::to_string(code);
}

// Macro names cannot hold a hyphen, so underscores are replaced at run time: 6 is listed as
// TIMING_MARK and comes back as "TIMING-MARK". The braces give each case its own text variable.
std::string optionName(uint8_t code) {
    switch (code) {
#define X(name, value)                                                                             \
    case value: {                                                                                  \
        std::string text = #name;                                                                  \
        for (char& c : text)                                                                       \
            if (c == '_')                                                                          \
                c = '-';                                                                           \
        return text;                                                                               \
    }
        TROVANDA_TELNET_OPTIONS(X)
#undef X
    }
    return std::to_string(code);
}

} // namespace trovanda::archie::telnet
