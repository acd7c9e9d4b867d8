/*
 * Turns telnet command and option bytes into the names that logs show, by expanding the two X
 * lists of telnet_codes.h into switch cases, so a new list entry gets its name here with no
 * further edit. A byte outside the lists leaves the switch and is given in decimal.
 */
#include "telnet_codes.h"

namespace trovanda {

std::string TelnetCommandName(uint8_t command) {
    switch (command) {
#define X(name, value)                                                                             \
    case value:                                                                                    \
        return #name;
        TROVANDA_TELNET_COMMANDS(X)
#undef X
    }
    return std::to_string(command);
}

std::string TelnetOptionName(uint8_t option) {
    switch (option) {
// The braces give each case its own scope, since C++ forbids jumping past an initialised local to
// a later case label.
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
    return std::to_string(option);
}

std::string NegotiationName(uint8_t verb, uint8_t option) {
    return TelnetCommandName(verb) + " " + TelnetOptionName(option);
}

} // namespace trovanda
