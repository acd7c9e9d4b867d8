// A readable notation for telnet byte streams, so that cases and failures read as
// "IAC DO NAWS" rather than "255 253 31".
//
// Notation: tokens separated by blanks. A command or option name from the door's name table
// ("IAC", "WILL", "NAWS", "TERMINAL-TYPE") or a decimal number 0..255 is one byte; 'text' is its
// bytes, with \r \n \\ \' and \xNN escapes. A token followed by *N is repeated N times.
#pragma once

#include <string>
#include <string_view>

namespace telnet_test {

// Bytes of a notation text; a token that is none of the above fails the calling test.
std::string Bytes(std::string_view notation);

// A byte stream as telnet commands and quoted text runs, in the notation above.
std::string DescribeTelnet(std::string_view bytes);

// Plain bytes as one quoted text in the notation above (no command is looked for).
std::string DescribeText(std::string_view bytes);

} // namespace telnet_test
