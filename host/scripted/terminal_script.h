// The scenario language of the scripted terminal: one command per line, "#" starts a comment
// line. A command is a word and its arguments; an argument in double quotes may hold blanks and
// the escapes \" \\ \r \n \t \xNN (escaped_text.h), so a frame text of one blank is written " ".
#pragma once

#include <string>
#include <vector>

namespace trovanda::host {

struct TerminalCommand {
    int lineNumber = 0;
    std::string source;             // the line as written, for the record
    std::string name;               // the first word
    std::vector<std::string> words; // the arguments, quotes removed and escapes resolved
};

// Reads a scenario; false with a message naming the line when a line cannot be read.
bool ParseTerminalScript(const std::string& text, std::vector<TerminalCommand>& commands,
                         std::string& error);

} // namespace trovanda::host
