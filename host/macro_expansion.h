// The host's macros in door texts (HostExpandMacros):
//   "@n@", n = 0..15 written in decimal: a PC text colour (0 black, 1 blue, 2 green, 3 cyan,
//        4 red, 5 magenta, 6 brown, 7 light grey, 8..15 their bright forms) as an ANSI SGR
//        sequence, e.g. "@7@" -> ESC "[0;37m", "@14@" -> ESC "[1;33m" (7 bytes at most);
//   "|NODE#|": the node number in decimal (at most 7 digits).
// Anything else is kept as it stands.
//
// The door expands in place and the host cannot know the buffer's size. The door's contract is
// that the result fits: it passes "@7@" in 12 bytes and the results file name in 100. So a
// result may grow to 11 characters (the smallest buffer the door passes, less its terminator) or
// to the text's own length, whichever is more, and is cut there: never past what the door gave.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace trovanda::host {

constexpr size_t kSmallestMacroBuffer = 12;

// The expansion of text for the given node, not yet cut.
std::string ExpandMacros(std::string_view text, int nodeNumber);

// Expands the zero-terminated text in buffer in place, cut as described above; returns the new
// length.
size_t ExpandMacrosInPlace(char* buffer, int nodeNumber);

} // namespace trovanda::host
