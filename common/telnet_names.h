// Telnet commands and options by name for the logs and test reports of the programs around the
// door, so that they print "WILL ECHO", not "251 1". The names come from the one list in
// protocol/telnet_codes.h; these are the short ones ("SGA", "TTYPE").
#pragma once

#include <cstdint>
#include <string>

#include "telnet_codes.h"

namespace trovanda {

// "WILL", "IAC"; a byte that is no command gives its decimal value.
std::string TelnetCommandName(uint8_t command);
// "ECHO", "SGA", "TIMING-MARK"; an unknown option gives its decimal value.
std::string TelnetOptionName(uint8_t option);
// "DO ECHO": a negotiation of the given verb (WILL, WONT, DO, DONT) and option.
std::string NegotiationName(uint8_t verb, uint8_t option);

} // namespace trovanda
