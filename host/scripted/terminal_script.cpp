/*
 * Splits a scenario into commands, line by line and then word by word. One position walks along
 * the line, and both the quoted and the plain branch leave it just behind the word they read. The
 * first unreadable line ends the parse, with the commands before it already appended to the
 * caller's vector.
 */
#include "terminal_script.h"

#include <sstream>

#include "escaped_text.h"

namespace trovanda::host {

namespace {

// Reads the quoted argument that starts at line[at] (the opening quote); false when it is not
// closed or holds an unknown escape.
bool ReadQuoted(const std::string& line, size_t& at, std::string& word) {
    ++at;
    while (at < line.size()) {
        char c = line[at];
        if (c == '"') {
            ++at;
            return true;
        }
        if (c != '\\') {
            word += c;
            ++at;
            continue;
        }
        char byte = 0;
        // The loop relies on ReadEscape to move at past the whole escape.
        if (!ReadEscape(line, at, kEscapeQuote, byte))
            return false;
        word += byte;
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
        // Blank and comment lines are counted too, so the number matches the line in the scenario
        // file.
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t at = line.find_first_not_of(' ');
        // Only a # at the start of a line's text makes a comment; further on it is part of an
        // argument.
        if (at == std::string::npos || line[at] == '#')
            continue;
        TerminalCommand command;
        command.lineNumber = number;
        command.source = line.substr(at);
        std::vector<std::string> words;
        while (at < line.size()) {
            std::string word;
            // A quote counts only at the start of a word: a"b stays one plain word, while "a"b
            // gives the two words a and b.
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
        // There is at least one word here, since lines without any text were skipped above.
        command.name = words.front();
        command.words.assign(words.begin() + 1, words.end());
        commands.push_back(command);
    }
    return true;
}

} // namespace trovanda::host
