/*
 * Takes names from the TelnetCommandText and TelnetOptionText lookups; where one gives null, the
 * byte's decimal value stands in, so an unnamed byte still shows in the logs.
 */
#include "telnet_names.h"

namespace trovanda {

namespace {

std::string TextOrNumber(const char* text, uint8_t value) {
    return text ? std::string(text) : std::to_string(value);
}

} // namespace

std::string TelnetCommandName(uint8_t command) {
    return TextOrNumber(TelnetCommandText(command), command);
}

std::string TelnetOptionName(uint8_t option) {
    return TextOrNumber(TelnetOptionText(option, 1), option);
}

std::string NegotiationName(uint8_t verb, uint8_t option) {
    return TelnetCommandName(verb) + " " + TelnetOptionName(option);
}

} // namespace trovanda
