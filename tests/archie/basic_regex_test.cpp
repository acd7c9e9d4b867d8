// The find command's regular expressions in RE2's syntax: each pattern of the table is either
// translated, and then RE2 takes exactly the names regexec takes, or left to regexec; and the
// literals read from it are held by every name regexec takes.
#include "archie/basic_regex.h"
#include "archie/listing_parser.h"
#include "archie/synthetic_listing.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <cstdio>
#include <filesystem>
#include <regex.h>

namespace trovanda::archie {
namespace {

namespace fs = std::filesystem;

// The names of the sample listings, a synthetic one and a few made to trip a translation.
const std::vector<std::string>& Names() {
    static const std::vector<std::string> names = [] {
        IndexBuilder builder;
        LoadListings(TROVANDA_SOURCE_DIR "/archie/sample/historic-1994.ls-lR", builder);
        LoadListings(TROVANDA_SOURCE_DIR "/tests/archie/data/sites.ls-lR", builder);
        const fs::path synthetic = fs::path(::testing::TempDir()) / "basic-regex-synthetic.ls-lR";
        FILE* out = std::fopen(synthetic.c_str(), "w");
        SyntheticOptions options;
        options.entries = 20000;
        options.hosts = 3;
        WriteSyntheticListing(options, out);
        std::fclose(out);
        LoadListings(synthetic.string(), builder);
        fs::remove(synthetic);
        const FileIndex index = builder.Build();
        std::vector<std::string> all = {
            "a*b",   "*star", "^caret", "x^y",      "dollar$", "x$y",    "back\\slash", "[br]acket",
            "]x",    "a-b",   "a.b",    "aab",      "abab",    "zzz",    "caf\xe9",     "\xff\x80",
            "tab\t", "a{2}",  "a|b",    "(paren)",  "a+b",     "a?b",    "ab",          "abb",
            "abbb",  "b",     "-",      "ZIP.ZIP",  "ZiP",     "x\\y",   "a\\{2\\}",    "aaaa",
        };
        for (uint32_t id = 0; id < index.EntryCount(); ++id)
            all.emplace_back(index.name(id));
        return all;
    }();
    return names;
}

std::string Joined(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items)
        out += (out.empty() ? "" : "|") + item;
    return out;
}

TEST(BasicRegex, TranslatedPatternsTakeTheNamesRegexecTakes) {
    const struct Case {
        const char* pattern;
        bool exact;
        const char* literals; // joined by '|'
    } cases[] = {
        // literals, anchors, and the places where ^ $ * are plain bytes
        {"unzip", true, "unzip"},
        {"^unzip", true, "unzip"},
        {"\\.hqx$", true, ".hqx"},
        {"^README$", true, "README"},
        {"*star", true, "*star"},
        {"^*star", true, "*star"},
        {"x^y", true, "x^y"},
        {"x$y", true, "x$y"},
        {"a\\(*b\\)", true, "a"},
        // any byte, classes, ranges, brackets with ] - \ and high bytes in them
        {"v.ne", true, "v|ne"},
        {"[0-9]\\.tar", true, ".tar"},
        {"^[A-Z][A-Z]*$", true, ""},
        {"[[:upper:]][[:digit:]]", true, ""},
        {"[^a-z0-9.-]", true, ""},
        {"[]x]", true, ""},
        {"[^]a]b", true, "b"},
        {"[a-]b", true, "b"},
        {"[\\]", true, ""},
        {"caf[\xe9\xe8]", true, "caf"},
        {"[\x80-\xff]", true, ""},
        // repetition: the byte before an operator that allows none is no literal
        {"x*lock", true, "lock"},
        {"ab*c", true, "a|c"},
        {"gcc-[0-9]\\{1,2\\}\\.1", true, "gcc-|.1"},
        {"o\\{2\\}", true, "o"},
        {"ab\\{0,3\\}c", true, "a|c"},
        {"a\\{,3\\}b", true, "b"},
        {"ab\\{2,\\}", true, "ab"},
        {"ab\\+c", true, "ab|c"},
        {"un\\?zip", true, "u|zip"},
        // groups and alternation: no literals from inside a group, none at all from a top-level
        // alternation
        {"\\(un\\)*zip", true, "zip"},
        {"x\\(ab\\)\\{2\\}y", true, "x|y"},
        {"zip\\|lock", true, ""},
        {"ab\\(c\\|d\\)e", true, "ab|e"},
        {"\\(\\)x", true, "x"},
        // left to regexec
        {"\\(.\\)\\1", false, ""},
        {"\\(zip\\).*\\1", false, ""},
        {"tar\\(.\\)gz\\1", false, "tar|gz"},
        {"\\<tar\\>", false, ""},
        {"x\\bgz", false, "x"},
        {"\\w*zip", false, ""},
        {"x\\|\\|y", false, ""},
        {"\\|x", false, ""},
        {"^^x", false, ""},
        {"[[=a=]]", false, ""},
        {"[[.-.]]", false, ""},
        {"a\\{1001\\}", false, ""},
        {"abc\\{0,2000\\}", false, "ab"},
    };
    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingLatin1);
    options.set_never_nl(true);
    options.set_log_errors(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        regex_t posix;
        ASSERT_EQ(regcomp(&posix, c.pattern, REG_NEWLINE | REG_NOSUB), 0);
        const TranslatedRegex t = TranslateBasicRegex(c.pattern);
        EXPECT_EQ(t.exact, c.exact) << t.re2;
        EXPECT_EQ(Joined(t.literals), c.literals);
        std::unique_ptr<RE2> re2;
        if (t.exact) {
            re2 = std::make_unique<RE2>(t.re2, options);
            ASSERT_TRUE(re2->ok()) << t.re2 << ": " << re2->error();
        }
        for (const std::string& name : Names()) {
            const bool posixTakes = regexec(&posix, name.c_str(), 0, nullptr, 0) == 0;
            if (re2) {
                ASSERT_EQ(RE2::PartialMatch(name, *re2), posixTakes) << name << " " << t.re2;
            }
            for (const std::string& literal : t.literals) {
                ASSERT_TRUE(!posixTakes || name.find(literal) != std::string::npos)
                    << name << " " << literal;
            }
        }
        regfree(&posix);
    }
}

} // namespace
} // namespace trovanda::archie
