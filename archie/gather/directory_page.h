// Reading the directory index pages that web servers generate (Apache's mod_autoindex, nginx's
// autoindex, lighttpd's mod_dirlisting) into entries: each link to a name inside the directory,
// with the time and size the page shows beside it.
//
// The name comes from the link's target, not its text: Apache shortens long names in the text
// ("a-very-long-na..>"). A target ending in '/' is a directory. Links that leave the directory
// (parent, absolute elsewhere, other sites, sort orders "?C=N;O=D", fragments) are not entries.
//
// Sizes: servers round them ("4.9K", "12M", binary multiples) unless set to exact bytes (nginx's
// default, Apache without suffix). A rounded figure is taken as it stands, and marked so, rather
// than asked for by a HEAD request per file: a tree of a million files would cost a million
// requests, while a search door shows sizes only as a guide.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trovanda::archie::gather {

struct PageEntry {
    std::string name;
    bool directory = false;
    uint64_t size = 0;
    bool sizeRounded = false; // the page gave "4.9K", not bytes
    int64_t mtime = -1;       // UTC seconds as the page shows them; -1: none shown
};

// `directoryPath` is the decoded path of the page ("/pub/x/"), for links that name it whole.
std::vector<PageEntry> ParseDirectoryPage(std::string_view html, std::string_view directoryPath);

// "%20" and the like decoded; nothing else changed.
std::string PercentDecoded(std::string_view text);
// "&amp;", "&#x26;", "&#38;", "&lt;", "&gt;", "&quot;", "&apos;", "&nbsp;" decoded.
std::string EntitiesDecoded(std::string_view text);

} // namespace trovanda::archie::gather
