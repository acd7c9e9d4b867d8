// The find command's search over the index: the match methods of the `search` variable, the
// `match_domain` and `match_path` restrictions, the `maxhits`, `maxmatch` and `maxhitspm`
// limits and the `sortby` orders.
#pragma once

#include "archie/file_index.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovanda::archie {

enum class SearchMethod { Exact, Sub, SubCase, Regex, ExactSub, ExactSubCase, ExactRegex };

std::optional<SearchMethod> SearchMethodNamed(std::string_view name);
std::string_view SearchMethodName(SearchMethod method);

enum class SortKey { None, Hostname, Time, Size, Filename };

struct SortOrder {
    SortKey key = SortKey::None;
    bool reversed = false;
};

// "size", "rsize", ..., also "nothing"/"rnothing" and "rnone" (both the same as "none").
std::optional<SortOrder> SortOrderNamed(std::string_view name);

struct Query {
    SearchMethod method = SearchMethod::Sub;
    std::string pattern;
    // Either list empty: no restriction. Domains match the end of the host name at a dot,
    // paths anywhere in the directory path; both without regard to case.
    std::vector<std::string> domains;
    std::vector<std::string> paths;
    size_t maxHits = 100;         // hits in all
    size_t maxMatch = 100;        // distinct names
    size_t maxHitsPerMatch = 100; // hits of one name
    // From how many bytes of names on a regular expression that reads every name does so in
    // parallel.
    size_t parallelFrom = size_t{32} << 20;
    // Told of every hit as it is taken, for a caller that may have to stop the search early.
    std::function<void(uint32_t)> onHit;
};

struct SearchResult {
    std::vector<uint32_t> hits; // entries in listing order
    std::string regexError;     // what regcomp said about a bad pattern; empty otherwise
};

SearchResult Search(const FileIndex& index, const Query& query);

// The threads a regular expression without a literal searches a large index with.
size_t RegexScanThreads();

// Orders hits: hostname and filename ascending, time newest first, size largest first; the
// reversed orders the other way round. Ties keep listing order.
void SortHits(const FileIndex& index, std::vector<uint32_t>& hits, SortOrder order);

// "ca:mx:uk" -> {"ca", "mx", "uk"}; empty items are left out.
std::vector<std::string> SplitColonList(std::string_view list);

// ASCII letters in lower case, everything else as it is (Archie's words and terminal types).
std::string LowerCase(std::string_view text);

} // namespace trovanda::archie
