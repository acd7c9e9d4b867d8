// The help system's topics: a tree whose root is the text of a bare `help`.
#pragma once

#include <string_view>
#include <vector>

namespace trovanda::archie {

struct HelpTopic {
    std::string_view name; // "" for the root
    std::string_view text; // printed as it stands, lines ending in '\n'
    std::vector<HelpTopic> subtopics;
};

const HelpTopic& HelpRoot();

} // namespace trovanda::archie
