// Bytes as printable text and back, for logs, records and scripts that must show every byte of a
// line: \r \n \t \\, and \xNN (two lower-case hex digits) for every other byte outside 0x20-0x7e.
// Each text form may add escapes of its own (the extras below); reading one back accepts exactly
// the escapes its writer makes, so a text form's readers stay as strict as they were.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace trovanda {

enum EscapeExtras : unsigned {
    kEscapeNoExtras = 0,
    kEscapeNulAsZero = 1, // NUL as \0 rather than \x00 (the Archie server's log)
    kEscapeQuote = 2,     // " as \" (texts shown in double quotes)
};

// The value of a hexadecimal digit (either case), or -1 for any other character.
int HexValue(char c);

std::string EscapeBytes(std::string_view bytes, unsigned extras);

// Reads the escape that starts at text[at] (a backslash) into byte and moves at past it; false for
// an escape cut short, an unknown one, or one the extras do not allow.
bool ReadEscape(std::string_view text, size_t& at, unsigned extras, char& byte);

// Every escape of text undone into out; false as ReadEscape.
bool UnescapeBytes(std::string_view text, unsigned extras, std::string& out);

// Text from elsewhere (a caller, a board, an Archie server) made safe to show on a terminal or
// to keep as one line of a log, as cat -v shows it: a C0 control as ^X (ESC ^[, line feed ^J),
// DEL as ^?, and a C1 control (0x80-0x9f, which an 8-bit terminal obeys: 0x9b starts a control
// sequence as ESC [ does) as M-^X (0x9b M-^[). Every other byte stands as it is. A UTF-8
// character whose encoding holds a byte 0x80-0x9f shows that byte escaped: no terminal mode may
// take it for a control.
std::string ShowControlCharacters(std::string_view text);

} // namespace trovanda
