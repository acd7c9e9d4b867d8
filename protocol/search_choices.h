// The match methods and sort orders a search may ask for, each listed once: the index is the
// `method` or `sortOrder` value of SearchSettings, and every name of a choice comes from its row.
#pragma once

#include "build_profile.h"

// X(Name, Archie keyword, token of frame 1200245 (0: none), TROVAN.INI key, default menu label)
#define TROVANDA_SEARCH_METHODS(X)                                                                 \
    X(Exact, "exact", 0, "Exact", "exact")                                                         \
    X(Sub, "sub", "SE_SUB", "Sub", "substring")                                                    \
    X(Subcase, "subcase", "SE_SUBCASE", "Subcase", "substring, case sensitive")                    \
    X(Regex, "regex", "SE_REGEX", "Regex", "regular expression")                                   \
    X(ExactSub, "exact_sub", "SE_EXACT_SUB", "ExactSub", "first exact, then substring")            \
    X(ExactSubcase, "exact_subcase", "SE_EXACT_SUBCASE", "ExactSubcase",                           \
      "first exact, then substr/case")                                                             \
    X(ExactRegex, "exact_regex", "SE_EXACT_REGEX", "ExactRegex",                                   \
      "first exact, then regular expression")

// X(Name, Archie keyword and TROVAN.INI key, default menu label)
#define TROVANDA_SORT_ORDERS(X)                                                                    \
    X(None, "none", "none")                                                                        \
    X(Hostname, "hostname", "hostname")                                                            \
    X(Time, "time", "time, latest first")                                                          \
    X(Size, "size", "size, largest first")                                                         \
    X(Filename, "filename", "filename")                                                            \
    X(Rhostname, "rhostname", "hostname, reverse")                                                 \
    X(Rtime, "rtime", "time, oldest first")                                                        \
    X(Rsize, "rsize", "size, smallest first")                                                      \
    X(Rfilename, "rfilename", "filename, reverse")

enum {
#define TROVANDA_METHOD_ID(Name, keyword, token, key, label) kMethod##Name,
    TROVANDA_SEARCH_METHODS(TROVANDA_METHOD_ID)
#undef TROVANDA_METHOD_ID
        kMethodCount, // 7
};

enum {
#define TROVANDA_SORT_ID(Name, keyword, label) kSort##Name,
    TROVANDA_SORT_ORDERS(TROVANDA_SORT_ID)
#undef TROVANDA_SORT_ID
        kSortOrderCount, // 9
};

// Archie keywords of method 0..6, for "set search".
inline constexpr const char* kMethodKeywords[kMethodCount] = {
#define TROVANDA_METHOD_KEYWORD(Name, keyword, token, key, label) keyword,
    TROVANDA_SEARCH_METHODS(TROVANDA_METHOD_KEYWORD)
#undef TROVANDA_METHOD_KEYWORD
};

// Tokens of frame 1200245 by method; 0 for Exact, which the client never sends.
inline constexpr const char* kMethodTokens[kMethodCount] = {
#define TROVANDA_METHOD_TOKEN(Name, keyword, token, key, label) token,
    TROVANDA_SEARCH_METHODS(TROVANDA_METHOD_TOKEN)
#undef TROVANDA_METHOD_TOKEN
};

// TROVAN.INI keys of the menu's method names, and the names used when a key is missing.
inline constexpr const char* kMethodNameKeys[kMethodCount] = {
#define TROVANDA_METHOD_KEY(Name, keyword, token, key, label) key,
    TROVANDA_SEARCH_METHODS(TROVANDA_METHOD_KEY)
#undef TROVANDA_METHOD_KEY
};
inline constexpr const char* kMethodNameDefaults[kMethodCount] = {
#define TROVANDA_METHOD_LABEL(Name, keyword, token, key, label) label,
    TROVANDA_SEARCH_METHODS(TROVANDA_METHOD_LABEL)
#undef TROVANDA_METHOD_LABEL
};

// Archie keywords of sortOrder 0..8, for "set sortby"; the same words are the TROVAN.INI keys.
inline constexpr const char* kSortKeywords[kSortOrderCount] = {
#define TROVANDA_SORT_KEYWORD(Name, keyword, label) keyword,
    TROVANDA_SORT_ORDERS(TROVANDA_SORT_KEYWORD)
#undef TROVANDA_SORT_KEYWORD
};
inline constexpr const char* const* kSortNameKeys = kSortKeywords;
inline constexpr const char* kSortNameDefaults[kSortOrderCount] = {
#define TROVANDA_SORT_LABEL(Name, keyword, label) label,
    TROVANDA_SORT_ORDERS(TROVANDA_SORT_LABEL)
#undef TROVANDA_SORT_LABEL
};

static_assert(kMethodCount == 7 && kSortOrderCount == 9, "the menu's choices");
