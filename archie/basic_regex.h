// The find command's regular expressions are POSIX basic ones, as regcomp reads them (with the
// GNU operators \| \+ \?). Most translate exactly into RE2's syntax, whose automaton matches in
// time linear in the name; what does not (back-references, word and buffer anchors, GNU escapes,
// equivalence classes and collating elements, an operator on an operator, counts RE2 refuses)
// is matched by regexec as before. Either way, the strings every match must contain are read
// from the pattern, so that the trigram index can name the candidates.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace trovanda::archie {

struct TranslatedRegex {
    bool exact = false; // `re2` matches exactly the names the pattern matches
    std::string re2;    // RE2 syntax, bytes as Latin-1, a name at a time
    // Strings each matching name holds (as the pattern spells them; to be folded for trigrams).
    // Empty when the pattern has none or is an alternation at its top.
    std::vector<std::string> literals;
};

// `pattern` must be one regcomp accepts (without REG_EXTENDED).
TranslatedRegex TranslateBasicRegex(std::string_view pattern);

} // namespace trovanda::archie
