/*
 * Expands macros in one pass from left to right, building a new string that is never scanned
 * again. The in-place form runs that pass on a copy, then cuts the result to what the buffer can
 * hold.
 */
#include "macro_expansion.h"

#include <algorithm>
#include <cstring>

namespace trovanda::host {

namespace {

constexpr std::string_view kNodeMacro = "|NODE#|";
constexpr int kLargestNodeNumber = 9999999; // 7 digits

// ANSI colour numbers of the eight PC colours, in PC order.
constexpr char kAnsiOfPcColour[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

// Length of an "@n@" colour macro at the start of text, or 0; colour receives n.
size_t ColourMacroAt(std::string_view text, int& colour) {
    if (text.size() < 3 || text[0] != '@')
        return 0;
    size_t digits = 0;
    int value = 0;
    while (digits < 2 && 1 + digits < text.size() && text[1 + digits] >= '0' &&
           text[1 + digits] <= '9') {
        value = value * 10 + (text[1 + digits] - '0');
        ++digits;
    }
    // "@14@" passes with two digits and value 14, and 4 characters are consumed. "@16@" exceeds 15
    // and "@007@" has a third digit where the "@" must be, so both stay as text.
    if (digits == 0 || 1 + digits >= text.size() || text[1 + digits] != '@' || value > 15)
        return 0;
    colour = value;
    return digits + 2;
}

std::string ColourSequence(int colour) {
    std::string sequence = "\x1b[0;3Xm";
    sequence[2] = colour >= 8 ? '1' : '0';
    sequence[5] = kAnsiOfPcColour[colour % 8];
    return sequence;
}

} // namespace

std::string ExpandMacros(std::string_view text, int nodeNumber) {
    std::string result;
    size_t at = 0;
    while (at < text.size()) {
        std::string_view rest = text.substr(at);
        int colour = 0;
        if (size_t length = ColourMacroAt(rest, colour)) {
            result += ColourSequence(colour);
            at += length;
        } else if (rest.substr(0, kNodeMacro.size()) == kNodeMacro) {
            // The clamp keeps the number within the macro's own 7 characters, so only colours can
            // lengthen a text.
            result += std::to_string(std::clamp(nodeNumber, 0, kLargestNodeNumber));
            at += kNodeMacro.size();
        } else {
            // Only one character is passed over, so in "@@7@" the second "@" can still start a
            // macro.
            result += text[at++];
        }
    }
    return result;
}

size_t ExpandMacrosInPlace(char* buffer, int nodeNumber) {
    size_t original = strlen(buffer);
    std::string expanded = ExpandMacros(std::string_view(buffer, original), nodeNumber);
    // "@7@" may grow from 3 to 7 characters under the limit of 11; a 20-character text is cut at
    // 20.
    size_t limit = std::max(original, kSmallestMacroBuffer - 1);
    if (expanded.size() > limit)
        expanded.resize(limit);
    memcpy(buffer, expanded.data(), expanded.size());
    buffer[expanded.size()] = 0;
    return expanded.size();
}

} // namespace trovanda::host
