// The index: ls-lR lines and listings read into it, a local tree listed and read back, and the
// search over it (methods, restrictions, limits, sort orders, the verbose columns).
#include "archie/archie_time.h"
#include "archie/file_index.h"
#include "archie/listing_parser.h"
#include "archie/result_writer.h"
#include "archie/search.h"
#include "archie/tree_lister.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace trovanda::archie {
namespace {

// The macro has to be a string literal, because the compiler joins it with the path that follows.
// The counts, entry numbers and hit orders expected further down are all tied to the contents of
// this listing, so an entry added there shifts them.
const std::string sitesListing = TROVANDA_SOURCE_DIR "/tests/archie/data/sites.ls-lR";

TEST(ListingLine, ReadsTheFormsThatListingsUse) {
    // The moment the listing was made decides the year of lines that carry only a time of day. Mar
    // 20 10:00 lies before 26 Mar 1994 and stays in 1994, while Sep 7 23:00 would lie after it and
    // so falls back to 1993.
    const int64_t listed = UtcSeconds(1994, 3, 26, 4, 11);
    struct Case {
        const char* line;
        // When this is false, the fields after it are only fillers: the loop goes on to the next
        // line without comparing them.
        bool parses;
        // Ten characters are expected even where the line has an eleventh: the ACL mark of
        // "-rw-r--r--+" is accepted but not kept.
        const char* mode;
        // This is the number right before the date. For the device line, which has "1,   3" there,
        // that makes it 3.
        uint64_t size;
        const char* time; // archieTime of the mtime
        // A link keeps only the part before the arrow, so "bin -> usr/bin" gives "bin", while
        // blanks inside a name such as "old bsd" stay.
        const char* name;
    } cases[] = {
        {"-rw-r--r--   1 root     root       100503 Jan  6  1992 requiem.tar.gz", true,
         "-rw-r--r--", 100503, "00:00  6 Jan 1992", "requiem.tar.gz"},
        // A time of day instead of the year: the latest such date not after the listing.
        {"drwxrwxr-x   2 ftp      ftp          512 Sep  7 23:00 REQUIEM", true, "drwxrwxr-x", 512,
         "23:00  7 Sep 1993", "REQUIEM"},
        {"-rw-r--r--   1 ftp      ftp          512 Mar 20 10:00 recent", true, "-rw-r--r--", 512,
         "10:00 20 Mar 1994", "recent"},
        {"-rw-rw-r--   1 ftp ftp 100503 1992-01-06 23:00 requiem.tar.gz", true, "-rw-rw-r--",
         100503, "23:00  6 Jan 1992", "requiem.tar.gz"},
        {"lrwxrwxrwx   1 root     root            7 Jan  1  1993 bin -> usr/bin", true,
         "lrwxrwxrwx", 7, "00:00  1 Jan 1993", "bin"},
        // No group column, an ACL mark, a name with blanks, a device.
        {"-rw-r--r--  1 archie   1234 Feb 29  1992 old bsd", true, "-rw-r--r--", 1234,
         "00:00 29 Feb 1992", "old bsd"},
        {"-rw-r--r--+  1 a b 10 Dec 31  1993 acl", true, "-rw-r--r--", 10, "00:00 31 Dec 1993",
         "acl"},
        {"crw-rw-rw-   1 root     root       1,   3 Jan  1  1993 null", true, "crw-rw-rw-", 3,
         "00:00  1 Jan 1993", "null"},
        {"total 1234", false, "", 0, "", ""},
        {"./pub/misc:", false, "", 0, "", ""},
        {"-rw-r--r--   1 root root 12 Jan  6  1992", false, "", 0, "", ""},
        // A tenth mode character that no mode has, and an eleventh that no ls writes.
        {"-rw-r--r-Q   1 ftp      ftp          512 Jan  6  1992 odd", false, "", 0, "", ""},
        {"-rw-r--r--x  1 ftp      ftp          512 Jan  6  1992 odd", false, "", 0, "", ""},
        // A day and a time of day that no calendar has.
        {"-rw-r--r--   1 ftp      ftp          512 Jan 32  1992 odd", false, "", 0, "", ""},
        {"-rw-r--r--   1 ftp      ftp          512 Jan  6 24:00 odd", false, "", 0, "", ""},
        // Lines that end at "Mon DD": the word that would follow is not read, neither from the
        // line before (whose eighth word is a year) nor behind the last of the words kept.
        {"-rw-r--r-- 1 a b x Jan 1 1995 x", false, "", 0, "", ""},
        {"-rw-r--r-- 1 owner group 1995 Jan 12", false, "", 0, "", ""},
        {"-rw-r--r-- 1 a b c d e f g 12 Jan 6", false, "", 0, "", ""},
        {"garbage line with Jan 6 1992 in it", false, "", 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ListingLine parsed;
        // The assertion ends the test at the first wrong verdict, because the comparisons below
        // mean nothing for a line that was not parsed.
        ASSERT_EQ(ParseListingLine(c.line, listed, parsed), c.parses);
        if (!c.parses)
            continue;
        EXPECT_EQ(parsed.mode, c.mode);
        EXPECT_EQ(parsed.size, c.size);
        EXPECT_EQ(ArchieTime(parsed.mtime), c.time);
        EXPECT_EQ(parsed.name, c.name);
    }
}

// The final colon goes, a leading "./" or a missing slash becomes "/", and a slash before the
// colon is dropped unless it is the root itself. So "./pub/misc:" and "pub/misc:" give the same
// path, and ".:" and "/:" both give "/".
TEST(ListingLine, DirectoryHeadersBecomeAbsolutePaths) {
    const std::pair<const char*, const char*> cases[] = {
        {".:", "/"}, {"./pub/misc:", "/pub/misc"}, {"pub/misc:", "/pub/misc"}, {"/pub/:", "/pub"},
        {"/:", "/"}, {"./a b:", "/a b"},
    };
    for (const auto& [header, path] : cases)
        EXPECT_EQ(DirectoryFromHeader(header), path) << header;
}

TEST(Listing, HeadersNameEachHostAndEntriesKeepTheirDirectory) {
    IndexBuilder builder;
    const LoadReport report = LoadListings(sitesListing, builder);
    const FileIndex index = builder.Build();
    EXPECT_EQ(report.hosts, 3u);
    EXPECT_EQ(report.entries, 9u);
    EXPECT_EQ(report.skippedLines, 0u);
    // Asserted rather than expected, since the lines below ask for host 1 and would reach past the
    // end of a shorter table.
    ASSERT_EQ(index.HostCount(), 3u);
    EXPECT_EQ(index.host(1).name, "archive.beta.edu");
    EXPECT_EQ(index.host(1).address, "192.0.2.2");
    EXPECT_EQ(ArchieTime(index.host(1).updated), "09:00  1 Mar 1994");
    // Entry numbers run on through the hosts in the order of the listing: 2 to 4 are looked at
    // here under the first host's directories, and 8, the last of the nine, belongs to host 2. The
    // entry itself is resolved through the index, which supplies its name, kind, path and host.
    const Entry link = index.entry(3);
    EXPECT_EQ(index.name(link), "xlock.tar.Z");
    EXPECT_EQ(index.Kind(link), EntryKind::Link);
    EXPECT_EQ(index.DirectoryPath(link.directory), "/pub/X11");
    EXPECT_EQ(index.Kind(index.entry(2)), EntryKind::Directory);
    EXPECT_EQ(index.DirectoryPath(index.entry(4).directory), "/pub/msdos/games");
    EXPECT_EQ(index.HostOf(index.entry(8)), 2u);
}

// With no header to name a host, the name comes from the file name without its ".ls-lR" ending,
// and the address is derived from that name. The directory is passed instead of the file, so
// finding the listing inside it is tested too.
TEST(Listing, WithoutHeadersTheFileNamesTheHost) {
    const auto dir = std::filesystem::temp_directory_path() / "archie-index-test";
    std::filesystem::create_directories(dir);
    const auto file = dir / "ftp.plain.example.ls-lR";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the loader opens it. The first entry stands before any directory line and must land
    // in "/". Only "nonsense" may count as skipped, not the blank line or "./sub:".
    std::ofstream(file) << "-rw-r--r--  1 ftp ftp 5 Jan  1  1990 top\n\n./sub:\n"
                           "-rw-r--r--  1 ftp ftp 6 Jan  1  1990 deeper\nnonsense\n";
    IndexBuilder builder;
    const LoadReport report = LoadListings(dir.string(), builder);
    const FileIndex index = builder.Build();
    // Removed before the checks, so that a failed assertion leaves no files behind.
    std::filesystem::remove_all(dir);
    EXPECT_EQ(report.skippedLines, 1u);
    ASSERT_EQ(index.HostCount(), 1u);
    EXPECT_EQ(index.host(0).name, "ftp.plain.example");
    EXPECT_EQ(index.host(0).address, MadeUpAddress("ftp.plain.example"));
    ASSERT_EQ(index.EntryCount(), 2u);
    EXPECT_EQ(index.DirectoryPath(index.entry(0).directory), "/");
    EXPECT_EQ(index.DirectoryPath(index.entry(1).directory), "/sub");
}

TEST(TreeLister, ATreeListedAndReadBackKeepsNamesKindsAndSizes) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / "archie-tree-test";
    // A run that broke off may have left its tree here, and creating the symbolic link again over
    // an old one would throw.
    fs::remove_all(root);
    fs::create_directories(root / "pub" / "misc");
    // The 1234 bytes written here and the 6 of README are the sizes expected back at the end.
    std::ofstream(root / "pub" / "misc" / "requiem.tar.gz") << std::string(1234, 'x');
    std::ofstream(root / "README") << "hello\n";
    // A name that begins with a dot must not reach the listing. That leaves five entries: README,
    // latest, pub, misc and requiem.tar.gz.
    std::ofstream(root / ".hidden") << "not listed";
    fs::create_symlink("pub/misc/requiem.tar.gz", root / "latest");

    TreeListingOptions options;
    options.host = "ftp.tree.example";
    options.address = "192.0.2.99";
    // This has to survive the trip through the text unchanged. The modification times of the files
    // are those of the test run, so they are not compared.
    options.updated = UtcSeconds(1994, 4, 4, 0, 25);
    char* text = nullptr;
    size_t length = 0;
    // The stream allocates the buffer and keeps text and length up to date only when it is flushed
    // or closed. So it is closed first, then the text is copied by its length, and the buffer is
    // given back with free.
    FILE* out = open_memstream(&text, &length);
    const TreeListingReport report = WriteTreeListing(root.string(), options, out);
    std::fclose(out);
    const std::string listing(text, length);
    std::free(text);
    fs::remove_all(root);

    EXPECT_EQ(report.entries, 5u) << listing;
    IndexBuilder builder;
    LoadReport loaded;
    // The defaults are empty, so the host name, address and date checked below can come only from
    // the header that the lister wrote into the text.
    ParseListing(listing, ListingDefaults{}, builder, loaded);
    const FileIndex index = builder.Build();
    EXPECT_EQ(loaded.skippedLines, 0u) << listing;
    ASSERT_EQ(index.HostCount(), 1u);
    EXPECT_EQ(index.host(0).name, "ftp.tree.example");
    EXPECT_EQ(index.host(0).address, "192.0.2.99");
    EXPECT_EQ(index.host(0).updated, options.updated);
    std::vector<std::string> seen;
    for (uint32_t i = 0; i < index.EntryCount(); ++i) {
        const Entry e = index.entry(i);
        // The kind is used as a position in the string, so file, directory and link must keep the
        // values 0, 1 and 2. A new kind needs a letter here as well.
        const char kind = "fdl"[static_cast<int>(index.Kind(e))];
        // Each entry becomes one line of text, so a single comparison covers order, path, name,
        // kind and size. The size is left out for all but files, because that of a directory
        // depends on the file system.
        seen.push_back(std::string(index.DirectoryPath(e.directory)) + " " +
                       std::string(index.name(e)) + " " + kind + " " +
                       (kind == 'f' ? std::to_string(e.size) : ""));
    }
    // Each directory is listed whole before those below it, and names sort by byte value, which
    // puts README ahead of the lowercase names.
    const std::vector<std::string> expected = {"/ README f 6", "/ latest l ", "/ pub d ",
                                               "/pub misc d ", "/pub/misc requiem.tar.gz f 1234"};
    EXPECT_EQ(seen, expected) << listing;
}

// The index is built once for all the tests of this fixture and shared through a static pointer.
// They only read from it, so they can run in any order.
class SearchTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        IndexBuilder builder;
        LoadListings(sitesListing, builder);
        index_ = new FileIndex(builder.Build());
    }
    static void TearDownTestSuite() { delete index_; }

    // Searches, then sorts, then turns the hit numbers into short texts. Limits in the query
    // therefore act before the order does: they choose which hits are sorted at all.
    static std::vector<std::string> Find(Query query, SortOrder order = {}) {
        SearchResult result = Search(*index_, query);
        // The helper returns a value, so it can only record the failure and go on. Patterns that
        // are meant to fail call Search directly instead.
        EXPECT_TRUE(result.regexError.empty()) << result.regexError;
        SortHits(*index_, result.hits, order);
        std::vector<std::string> out;
        for (uint32_t id : result.hits) {
            const Entry e = index_->entry(id);
            // Nine characters are enough to tell the three hosts apart: "ftp.alpha", "archive.b"
            // and "ftp.gamma".
            out.push_back(std::string(index_->host(index_->HostOf(e)).name.substr(0, 9)) + ":" +
                          std::string(index_->name(e)));
        }
        return out;
    }
    // Everything not named here keeps the defaults of Query, whose limits must leave room for all
    // nine entries, since several tests expect every one of them.
    static Query query(SearchMethod method, std::string pattern) {
        Query q;
        q.method = method;
        q.pattern = std::move(pattern);
        return q;
    }
    static FileIndex* index_;
};
FileIndex* SearchTest::index_ = nullptr;

using Hits = std::vector<std::string>;

TEST_F(SearchTest, EachMethodMatchesItsWay) {
    using M = SearchMethod;
    const struct Case {
        M method;
        const char* pattern;
        // Compared as a list, so the order counts too: without a sort order the hits come as the
        // entries stand in the index.
        Hits hits;
    } cases[] = {
        {M::Exact, "xlock.zip", {"ftp.alpha:xlock.zip", "ftp.gamma:xlock.zip"}},
        {M::Exact, "XLOCK.ZIP", {}},
        {M::Exact, "lock.zip", {}},
        {M::SubCase, "XLOCK", {"ftp.alpha:XLOCK.README"}},
        {M::Sub, "readme", {"ftp.alpha:XLOCK.README"}},
        {M::Sub, "B.TXT", {"ftp.gamma:axlockb.txt"}},
        {M::Regex,
         "^xlock\\.[tz]",
         {"ftp.alpha:xlock.tar.Z", "ftp.alpha:xlock.zip", "archive.b:xlock.tar.Z",
          "ftp.gamma:xlock.zip"}},
        {M::Regex, "b\\.txt$", {"ftp.gamma:axlockb.txt"}},
        {M::Regex, "^xlock$", {"ftp.alpha:xlock"}},
        {M::Regex, "2\\.[0-9]", {"ftp.alpha:xlock-2.3.tar.Z", "archive.b:xlock-2.1.tar.Z"}},
        {M::ExactSub, "xlock", {"ftp.alpha:xlock"}},         // the exact match wins
        {M::ExactSub, "README", {"ftp.alpha:XLOCK.README"}}, // no exact match: substring
        {M::ExactSubCase, "readme", {}},
        {M::ExactRegex, "^x.*zip$", {"ftp.alpha:xlock.zip", "ftp.gamma:xlock.zip"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(SearchMethodName(c.method)) + " " + c.pattern);
        EXPECT_EQ(Find(query(c.method, c.pattern)), c.hits);
    }
    // All nine names contain "xlock" when case is ignored. With case respected XLOCK.README drops
    // out, which leaves eight.
    EXPECT_EQ(Find(query(M::Sub, "xlock")).size(), 9u);
    EXPECT_EQ(Find(query(M::SubCase, "xlock")).size(), 8u);
}

TEST_F(SearchTest, ABadRegularExpressionIsReportedNotMatched) {
    // An open bracket, an open group and an open repeat count. The last two are errors only where
    // the backslash gives parentheses and braces their special meaning, as in POSIX basic
    // expressions; elsewhere "\(x" would be a plain parenthesis.
    for (const char* pattern : {"[abc", "\\(x", "x\\{2"}) {
        const SearchResult result = Search(*index_, query(SearchMethod::Regex, pattern));
        EXPECT_FALSE(result.regexError.empty()) << pattern;
        EXPECT_TRUE(result.hits.empty());
    }
}

// A domain has to match whole labels at the end of the host name, so "lpha.de" finds nothing,
// while a path word may match anywhere in the directory: "dos" also finds "/pub/msdos/games".
// Words in one list are alternatives, but both lists must be met: "de:edu" with "x11" gives 4 + 2
// = 6.
TEST_F(SearchTest, DomainAndPathRestrictHostsAndDirectories) {
    const struct Case {
        const char* domains;
        const char* paths;
        size_t hits;
    } cases[] = {
        {"de", "", 5},           {"EDU:uk", "", 4}, {"co.uk", "", 2},     {"lpha.de", "", 0},
        {"ftp.alpha.de", "", 5}, {"", "msdos", 1},  {"", "X11", 6},       {"", "dos", 3},
        {"", "PC:DOS:IBM", 3},   {"uk", "dos", 2},  {"de:edu", "x11", 6}, {"", "nowhere", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.domains) + " / " + c.paths);
        Query q = query(SearchMethod::Sub, "xlock");
        // An empty text has to end up as no restriction: the rows with "" in one column still find
        // hits by the other.
        q.domains = SplitColonList(c.domains);
        q.paths = SplitColonList(c.paths);
        EXPECT_EQ(Find(q).size(), c.hits);
    }
}

TEST_F(SearchTest, LimitsCountHitsNamesAndHitsPerName) {
    Query q = query(SearchMethod::Sub, "xlock");
    q.maxHits = 3;
    EXPECT_EQ(Find(q),
              (Hits{"ftp.alpha:xlock-2.3.tar.Z", "ftp.alpha:XLOCK.README", "ftp.alpha:xlock"}));
    // The sort orders the hits found, not the whole index.
    EXPECT_EQ(Find(q, {SortKey::Size, false}),
              (Hits{"ftp.alpha:xlock-2.3.tar.Z", "ftp.alpha:XLOCK.README", "ftp.alpha:xlock"}));
    // Zero means no hits at all, not an unlimited search.
    q.maxHits = 0;
    EXPECT_TRUE(Find(q).empty());
    q = query(SearchMethod::Sub, "xlock");
    // This limit counts different names, and the search stops after the second one.
    q.maxMatch = 2;
    EXPECT_EQ(Find(q), (Hits{"ftp.alpha:xlock-2.3.tar.Z", "ftp.alpha:XLOCK.README"}));
    q = query(SearchMethod::Sub, "xlock");
    q.maxHitsPerMatch = 1;
    // The nine hits have seven different names, since xlock.tar.Z and xlock.zip each occur on two
    // hosts. One hit for each name gives seven.
    EXPECT_EQ(Find(q).size(), 7u);
}

TEST_F(SearchTest, EverySortOrder) {
    const Hits none = {
        "ftp.alpha:xlock-2.3.tar.Z", "ftp.alpha:XLOCK.README", "ftp.alpha:xlock",
        "ftp.alpha:xlock.tar.Z",     "ftp.alpha:xlock.zip",    "archive.b:xlock-2.1.tar.Z",
        "archive.b:xlock.tar.Z",     "ftp.gamma:xlock.zip",    "ftp.gamma:axlockb.txt"};
    // Largest first. The link xlock.tar.Z, whose size is 15, comes last.
    const Hits size = {
        "archive.b:xlock.tar.Z",     "ftp.alpha:xlock.zip",       "ftp.gamma:xlock.zip",
        "ftp.alpha:xlock-2.3.tar.Z", "archive.b:xlock-2.1.tar.Z", "ftp.gamma:axlockb.txt",
        "ftp.alpha:XLOCK.README",    "ftp.alpha:xlock",           "ftp.alpha:xlock.tar.Z"};
    // Newest first, ending with the file of 4 Jul 1990.
    const Hits time = {
        "ftp.alpha:XLOCK.README", "ftp.gamma:xlock.zip",       "archive.b:xlock-2.1.tar.Z",
        "ftp.alpha:xlock.tar.Z",  "ftp.alpha:xlock-2.3.tar.Z", "ftp.gamma:axlockb.txt",
        "ftp.alpha:xlock",        "ftp.alpha:xlock.zip",       "archive.b:xlock.tar.Z"};
    const Hits hostname = {
        "archive.b:xlock-2.1.tar.Z", "archive.b:xlock.tar.Z", "ftp.alpha:xlock-2.3.tar.Z",
        "ftp.alpha:XLOCK.README",    "ftp.alpha:xlock",       "ftp.alpha:xlock.tar.Z",
        "ftp.alpha:xlock.zip",       "ftp.gamma:xlock.zip",   "ftp.gamma:axlockb.txt"};
    // Not the mirror image of the list above: the hosts change places, but the entries of one host
    // stay in index order.
    const Hits rhostname = {
        "ftp.gamma:xlock.zip",    "ftp.gamma:axlockb.txt",     "ftp.alpha:xlock-2.3.tar.Z",
        "ftp.alpha:XLOCK.README", "ftp.alpha:xlock",           "ftp.alpha:xlock.tar.Z",
        "ftp.alpha:xlock.zip",    "archive.b:xlock-2.1.tar.Z", "archive.b:xlock.tar.Z"};
    // Names compare by byte value: capitals come first, and "-" sorts before ".". Equal names stay
    // in index order, which is why the reversed list also has ftp.alpha before ftp.gamma for
    // xlock.zip and cannot be made by turning this one round.
    const Hits filename = {
        "ftp.alpha:XLOCK.README",    "ftp.gamma:axlockb.txt",     "ftp.alpha:xlock",
        "archive.b:xlock-2.1.tar.Z", "ftp.alpha:xlock-2.3.tar.Z", "ftp.alpha:xlock.tar.Z",
        "archive.b:xlock.tar.Z",     "ftp.alpha:xlock.zip",       "ftp.gamma:xlock.zip"};
    const Hits rfilename = {
        "ftp.alpha:xlock.zip",   "ftp.gamma:xlock.zip",       "ftp.alpha:xlock.tar.Z",
        "archive.b:xlock.tar.Z", "ftp.alpha:xlock-2.3.tar.Z", "archive.b:xlock-2.1.tar.Z",
        "ftp.alpha:xlock",       "ftp.gamma:axlockb.txt",     "ftp.alpha:XLOCK.README"};
    // Good only for keys without ties in this data, as size and time are; entries with equal keys
    // would not change places. The list is taken by value, so the original stays as it is.
    auto reversed = [](Hits h) {
        std::reverse(h.begin(), h.end());
        return h;
    };
    const std::pair<const char*, Hits> cases[] = {
        {"none", none},
        {"rnone", none},
        {"nothing", none},
        {"size", size},
        {"rsize", reversed(size)},
        {"time", time},
        {"rtime", reversed(time)},
        {"hostname", hostname},
        {"rhostname", rhostname},
        {"filename", filename},
        {"rfilename", rfilename},
    };
    for (const auto& [name, hits] : cases) {
        SCOPED_TRACE(name);
        const auto order = SortOrderNamed(name);
        // The order is dereferenced on the next line, so an unknown name has to end the test here.
        ASSERT_TRUE(order.has_value());
        EXPECT_EQ(Find(query(SearchMethod::Sub, "xlock"), *order), hits);
    }
    EXPECT_FALSE(SortOrderNamed("big").has_value());
    // The "r" is only a prefix that reverses a key, so alone it names no order.
    EXPECT_FALSE(SortOrderNamed("r").has_value());
}

TEST_F(SearchTest, VerboseAnswerHasTheThreeXColumns) {
    // This name exists on two hosts, as a link on one and a file on the other, so the answer shows
    // a host heading twice and both kinds of mode.
    Query q = query(SearchMethod::Exact, "xlock.tar.Z");
    const SearchResult result = Search(*index_, q);
    EXPECT_EQ(FormatResults(*index_, result.hits, OutputFormat::Verbose),
              "\n"
              "Host ftp.alpha.de    (192.0.2.1)\n"
              "Last updated 10:00  1 Apr 1994\n"
              "\n"
              "    Location: /pub/X11\n"
              "      FILE    lrwxrwxrwx            15  00:00  1 Jun 1993  xlock.tar.Z\n"
              "\n"
              "Host archive.beta.edu    (192.0.2.2)\n"
              "Last updated 09:00  1 Mar 1994\n"
              "\n"
              "    Location: /mirrors/unix/x11\n"
              "      FILE    -rw-r--r--         70000  12:00  4 Jul 1990  xlock.tar.Z\n");
    EXPECT_EQ(FormatResults(*index_, {}, OutputFormat::Verbose), "\n# No matches were found.\n");
    // The terse form repeats host and full path on each line instead of using headings, and pads
    // the size on the left so that 15 and 70000 end in line with each other after the date.
    EXPECT_EQ(FormatResults(*index_, result.hits, OutputFormat::Terse),
              "ftp.alpha.de  00:00  1 Jun 1993      15 /pub/X11/xlock.tar.Z\n"
              "archive.beta.edu  12:00  4 Jul 1990   70000 /mirrors/unix/x11/xlock.tar.Z\n");
    // Each restriction is named only if there is one: with an empty domain its label goes as well,
    // as the next check shows.
    EXPECT_EQ(SearchTypeLine("sub", "de", "pub"), "# Search type: sub, Domain: de, Path: pub.\n");
    EXPECT_EQ(SearchTypeLine("exact", "", "x11"), "# Search type: exact, Path: x11.\n");
}

} // namespace
} // namespace trovanda::archie
