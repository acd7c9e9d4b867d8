/*
 * Converts script text into commands, and raw bytes into quoted text. The parser takes one line at
 * a time and splits it at spaces: the first word becomes the command's name, the rest its
 * arguments. A word that starts with a quote goes to the escape reader, which moves the shared
 * position past it. The quoting function writes escapes that this reader turns back into the same
 * bytes, so the two must change together.
 */
#include "terminal_script.h"

#include <cstdio>
#include <sstream>

namespace trovanda::host {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads the quoted argument that starts at line[at] (the opening quote); false when it is not
// closed or holds an unknown escape.
bool ReadQuoted(const std::string& line, size_t& at, std::string& word) {
    // The position comes in on the opening quote and leaves just past the closing one, where the
    // caller goes on splitting.
    for (++at; at < line.size(); ++at) {
        char c = line[at];
        if (c == '"') {
            ++at;
            return true;
        }
        if (c != '\\') {
            word += c;
            continue;
        }
        if (++at >= line.size())
            return false;
        switch (line[at]) {
        case '"':
            word += '"';
            break;
        case '\\':
            word += '\\';
            break;
        case 'r':
            word += '\r';
            break;
        case 'n':
            word += '\n';
            break;
        case 't':
            word += '\t';
            break;
        case 'x': {
            // Both digits must lie on the line. "\x41" gives 4 * 16 + 1 = 65, an A; the position
            // then rests on the second digit and the loop's own step moves past it.
            if (at + 2 >= line.size())
                return false;
            int high = HexDigit(line[at + 1]), low = HexDigit(line[at + 2]);
            if (high < 0 || low < 0)
                return false;
            word += static_cast<char>(high * 16 + low);
            at += 2;
            break;
        }
        default:
            return false;
        }
    }
    return false;
}

} // namespace

bool ParseTerminalScript(const std::string& text, std::vector<TerminalCommand>& commands,
                         std::string& error) {
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t at = line.find_first_not_of(' ');
        if (at == std::string::npos || line[at] == '#')
            continue;
        TerminalCommand command;
        command.lineNumber = number;
        command.source = line.substr(at);
        std::vector<std::string> words;
        // The position is on a non-space character at each turn, so words holds at least one entry
        // when front() is called below. A quote counts only at the start of a word: a"b stays one
        // bare word, while "a"b gives two, a and b.
        while (at < line.size()) {
            std::string word;
            if (line[at] == '"') {
                if (!ReadQuoted(line, at, word)) {
                    error = "line " + std::to_string(number) + ": unterminated or bad quoted text";
                    return false;
                }
            } else {
                size_t end = line.find(' ', at);
                if (end == std::string::npos)
                    end = line.size();
                word = line.substr(at, end - at);
                at = end;
            }
            words.push_back(word);
            at = line.find_first_not_of(' ', at);
            if (at == std::string::npos)
                break;
        }
        command.name = words.front();
        command.words.assign(words.begin() + 1, words.end());
        commands.push_back(command);
    }
    return true;
}

std::string QuoteText(const std::string& text) {
    std::string out = "\"";
    // Read as unsigned, byte 233 passes the c >= 127 test and is written as \xe9; a negative char
    // would be widened to more than two hex digits.
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 32 || c >= 127) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", c);
                out += hex;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

} // namespace trovanda::host
