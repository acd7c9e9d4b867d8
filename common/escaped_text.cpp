/*
 * Turns bytes into printable text and back. UnescapeBytes copies plain characters and hands each
 * backslash to ReadEscape, which must be given the extras EscapeBytes had, or \0 and \" are
 * refused. ShowControlCharacters is for display only: a real ^ is not escaped, so its output
 * cannot be reversed.
 */
#include "escaped_text.h"

namespace trovanda {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

} // namespace

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string EscapeBytes(std::string_view bytes, unsigned extras) {
    std::string out;
    out.reserve(bytes.size() + 8);
    for (char c : bytes) {
        // A signed char would make bytes from 0x80 negative, spoiling the range test and the index
        // byte >> 4.
        unsigned char byte = static_cast<unsigned char>(c);
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\\') {
            // Doubling the backslash keeps a literal \n in the input, two characters, apart from
            // an escaped line feed.
            out += "\\\\";
        } else if (c == '\0' && (extras & kEscapeNulAsZero) != 0) {
            out += "\\0";
        } else if (c == '"' && (extras & kEscapeQuote) != 0) {
            out += "\\\"";
        } else if (byte >= 0x20 && byte < 0x7f) {
            out += c;
        } else {
            out += "\\x";
            out += kHexDigits[byte >> 4];
            out += kHexDigits[byte & 15];
        }
    }
    return out;
}

std::string ShowControlCharacters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        unsigned char byte = static_cast<unsigned char>(c);
        // 0x9b becomes M- and then 0x1b, which the next test shows as ^[ because 0x1b + 0x40 is
        // 0x5b.
        if (byte >= 0x80 && byte < 0xa0) {
            out += "M-";
            byte = static_cast<unsigned char>(byte - 0x80);
        }
        if (byte < 0x20 || byte == 0x7f) {
            out += '^';
            out += static_cast<char>(byte == 0x7f ? '?' : byte + '@');
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

// Every false return comes before byte and at are changed, so the caller still stands at the
// backslash.
bool ReadEscape(std::string_view text, size_t& at, unsigned extras, char& byte) {
    if (at + 1 >= text.size() || text[at] != '\\')
        return false;
    char name = text[at + 1];
    size_t length = 2;
    switch (name) {
    case 'r':
        byte = '\r';
        break;
    case 'n':
        byte = '\n';
        break;
    case 't':
        byte = '\t';
        break;
    case '\\':
        byte = '\\';
        break;
    case '0':
        if ((extras & kEscapeNulAsZero) == 0)
            return false;
        byte = '\0';
        break;
    case '"':
        if ((extras & kEscapeQuote) == 0)
            return false;
        byte = '"';
        break;
    case 'x': {
        // All four characters of \xNN must be there: with at 0, text needs a size of at least 4.
        if (at + 3 >= text.size())
            return false;
        int high = HexValue(text[at + 2]), low = HexValue(text[at + 3]);
        if (high < 0 || low < 0)
            return false;
        byte = static_cast<char>(high * 16 + low);
        length = 4;
        break;
    }
    default:
        return false;
    }
    at += length;
    return true;
}

bool UnescapeBytes(std::string_view text, unsigned extras, std::string& out) {
    out.clear();
    size_t at = 0;
    while (at < text.size()) {
        if (text[at] != '\\') {
            out += text[at++];
            continue;
        }
        char byte = 0;
        // On failure out keeps what was decoded before the bad escape.
        if (!ReadEscape(text, at, extras, byte))
            return false;
        out += byte;
    }
    return true;
}

} // namespace trovanda
