// The index file: what is mapped answers every find exactly as the parsed listings do, and a
// file that is damaged, cut short, of another version or no index at all is refused by name.
#include "archie/file_index.h"
#include "archie/index_file.h"
#include "archie/listing_parser.h"
#include "archie/result_writer.h"
#include "archie/search.h"
#include "archie/synthetic_listing.h"
#include "archie/trigram_index.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace trovanda::archie {
namespace {

namespace fs = std::filesystem;

const std::string sitesListing = TROVANDA_SOURCE_DIR "/tests/archie/data/sites.ls-lR";
const std::string historicListing = TROVANDA_SOURCE_DIR "/archie/sample/historic-1994.ls-lR";

// Creates the directory but leaves an existing file of that name alone; the tests overwrite their
// files and remove them when done.
fs::path Scratch(const std::string& name) {
    const fs::path dir = fs::path(::testing::TempDir()) / "archie-index-file-test";
    fs::create_directories(dir);
    return dir / name;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The sample listings and a synthetic one of 40,000 entries, parsed.
const FileIndex& Parsed() {
    // Parsed on first use and then shared by the tests in this process, so the large listing is
    // generated only once.
    static const FileIndex index = [] {
        const fs::path synthetic = Scratch("synthetic.ls-lR");
        FILE* out = std::fopen(synthetic.c_str(), "w");
        SyntheticOptions options;
        options.entries = 40000;
        options.hosts = 7;
        WriteSyntheticListing(options, out);
        // Closing writes out what is still buffered; the listing read below would otherwise lack
        // its end.
        std::fclose(out);
        IndexBuilder builder;
        for (const std::string& path : {historicListing, sitesListing, synthetic.string()})
            LoadListings(path, builder);
        // The file can go before Build, since LoadListings has already read it into the builder.
        fs::remove(synthetic);
        return builder.Build();
    }();
    return index;
}

// Joins the error text and two output formats into one string, so that a single comparison covers
// a failed expression, the hits, their order and their fields.
std::string Answer(const FileIndex& index, const Query& query, SortOrder order) {
    SearchResult r = Search(index, query);
    SortHits(index, r.hits, order);
    return r.regexError + FormatResults(index, r.hits, OutputFormat::Verbose) +
           FormatResults(index, r.hits, OutputFormat::Machine);
}

TEST(IndexFile, TheMappedIndexAnswersEveryFindAsTheParsedListings) {
    const fs::path file = Scratch("round-trip.index");
    WriteIndexFile(Parsed(), file.string());
    ASSERT_TRUE(IsIndexFile(file.string()));
    const auto mapped = MappedIndexFile::Open(file.string());
    EXPECT_EQ(mapped->Verify(), "");
    const FileIndex index = mapped->Index();
    ASSERT_EQ(index.EntryCount(), Parsed().EntryCount());
    ASSERT_EQ(index.HostCount(), Parsed().HostCount());
    // A mapped index reports the whole file as its memory, header included.
    EXPECT_EQ(index.memoryBytes(), fs::file_size(file));
    // A step of 997 takes about forty samples spread over the index, which keeps the check quick
    // while it still reaches the far end of the tables.
    for (uint32_t id = 0; id < index.EntryCount(); id += 997) {
        const Entry a = Parsed().entry(id), b = index.entry(id);
        EXPECT_EQ(Parsed().name(a), index.name(b));
        EXPECT_EQ(Parsed().DirectoryPath(a.directory), index.DirectoryPath(b.directory));
        EXPECT_EQ(a.size, b.size);
    }
    using M = SearchMethod;
    // Domains and paths are colon-separated lists. The last pattern is an unclosed bracket, so the
    // error text of a bad expression is compared as well.
    const struct Case {
        M method;
        const char* pattern;
        const char* domains;
        const char* paths;
    } cases[] = {
        {M::Sub, "requiem", "", ""},          {M::Sub, "XLOCK", "", ""},
        {M::SubCase, "README", "", ""},       {M::Exact, "xlock.zip", "", ""},
        {M::Exact, "Makefile", "de:edu", ""}, {M::Regex, "^gcc-[0-9]\\.1[0-9]*\\.tar", "", ""},
        {M::Regex, "\\.hqx$", "", "mac"},     {M::ExactSub, "zterm", "", ""},
        {M::ExactRegex, "^vine", "", ""},     {M::Sub, "e", "fi", "pub"},
        {M::Regex, "[bad", "", ""},
    };
    const SortOrder orders[] = {
        {}, {SortKey::Filename, false}, {SortKey::Size, true}, {SortKey::Hostname, false}};
    for (const Case& c : cases) {
        for (const SortOrder& order : orders) {
            SCOPED_TRACE(std::string(SearchMethodName(c.method)) + " " + c.pattern + " " +
                         c.domains + " " + c.paths);
            Query q;
            q.method = c.method;
            q.pattern = c.pattern;
            q.domains = SplitColonList(c.domains);
            q.paths = SplitColonList(c.paths);
            // The three limits are equal, and where a broad pattern reaches one of them, both
            // indexes must stop with the same hits.
            q.maxHits = q.maxMatch = q.maxHitsPerMatch = 1000;
            const std::string expected = Answer(Parsed(), q, order);
            EXPECT_EQ(Answer(index, q, order), expected);
        }
    }
    fs::remove(file);
}

// Every pattern through every method, answered from the trigram index of a version 2 file and by
// reading every name of a version 1 file of the same listings, one slice after the other and in
// slices in parallel: the same answers, byte for byte, whole and cut short by maxhits.
TEST(IndexFile, TheTrigramIndexAnswersAsReadingEveryName) {
    const fs::path current = Scratch("trigrams.index"), old = Scratch("version-1.index");
    WriteIndexFile(Parsed(), current.string());
    WriteIndexFile(Parsed(), old.string(), 1);
    const auto withTrigrams = MappedIndexFile::Open(current.string());
    const auto scanned = MappedIndexFile::Open(old.string());
    EXPECT_EQ(withTrigrams->Verify(), "");
    EXPECT_EQ(scanned->Verify(), "");
    EXPECT_EQ(scanned->version(), 1u);
    const FileIndex a = withTrigrams->Index(), b = scanned->Index();
    ASSERT_FALSE(a.tables().trigrams.empty());
    ASSERT_TRUE(b.tables().trigrams.empty()) << "a version 1 file has no trigram index";
    const char* patterns[] = {
        // literals: rare, common, of many trigrams, with case and punctuation
        "requiem", "xlock", "zterm-sys7", "tar.gz", "README", "ReadMe", "UNZIP", "Makefile",
        "bm2font.tar.gz", "00-index.txt", "ls-lR.Z",
        // shorter than a trigram, and exactly one
        "e", "Zi", ".c", "zip", "ZIP",
        // nothing: trigrams no name holds, and ones that all occur but never together
        "qqqxyzzy", "zipxlock", "requiemx",
        // anchors, classes, repetition, groups
        "^unzip", "\\.hqx$", "^README$", "^[A-Z][A-Z]*$", "[0-9]\\.tar", "gcc-[0-9]\\{1,2\\}\\.1",
        "x*lock", "^x.*[0-9]$", "o\\{2\\}", "\\(un\\)*zip", "[[:upper:]]\\{3\\}",
        "[^a-z0-9.-]", "zip\\|lock", "un\\?zip", "e\\+", "^vine", "v.ne",
        // back-references and other extensions
        "\\(.\\)\\1", "\\(zip\\).*\\1", "\\<tar\\>", "\\bgz", "\\w*zip",
        // everything, nothing but an empty name, and bad ones
        ".*", "^", "$", "^$", "[bad", "a\\{2,1\\}",
    };
    using M = SearchMethod;
    for (const char* pattern : patterns) {
        for (M method : {M::Exact, M::Sub, M::SubCase, M::Regex, M::ExactSub, M::ExactSubCase,
                         M::ExactRegex}) {
            for (size_t maxHits : {size_t{1000}, size_t{7}}) {
                SCOPED_TRACE(std::string(SearchMethodName(method)) + " " + pattern + " " +
                             std::to_string(maxHits));
                Query q;
                q.method = method;
                q.pattern = pattern;
                q.maxHits = q.maxMatch = q.maxHitsPerMatch = maxHits;
                const SortOrder order{maxHits == 7 ? SortKey::Filename : SortKey::None, false};
                const std::string scanned = Answer(b, q, order);
                EXPECT_EQ(Answer(a, q, order), scanned);
                q.parallelFrom = 0;
                EXPECT_EQ(Answer(b, q, order), scanned) << "in parallel";
            }
        }
    }
    // The empty line after the last name is no name; an empty name is one, last or not.
    Query empty;
    empty.method = M::Regex;
    empty.pattern = "^$";
    EXPECT_TRUE(Search(b, empty).hits.empty());
    IndexBuilder withEmptyNames;
    withEmptyNames.AddHost("ftp.example", "", 0);
    withEmptyNames.AddDirectory("/");
    for (const char* name : {"abc", "", "xyz", "x", "", "abcd", ""})
        withEmptyNames.AddEntry(name, "-rw-r--r--", 1, 0);
    const FileIndex small = withEmptyNames.Build();
    for (size_t parallelFrom : {size_t{1} << 30, size_t{0}}) {
        empty.parallelFrom = parallelFrom;
        EXPECT_EQ(Search(small, empty).hits, (std::vector<uint32_t>{1, 4, 6})) << parallelFrom;
    }
    fs::remove(current);
    fs::remove(old);
}

// The posting lists give back exactly the groups of the names that hold a trigram: runs of
// neighbouring groups (no bits per gap), gaps of every width, a block boundary.
TEST(IndexFile, PostingListsHoldExactlyTheGroupsOfTheirTrigram) {
    IndexBuilder builder;
    builder.AddHost("ftp.example", "", 0);
    builder.AddDirectory("/pub");
    std::vector<uint32_t> expected;
    const uint32_t entries = 200000;
    for (uint32_t id = 0; id < entries; ++id) {
        const uint32_t group = id / kTrigramGroup;
        // In the first 130 groups in a row, then ever farther apart, then the last group.
        const bool holds = group < 130 || (group & (group - 1)) == 0 ||
                           group == (entries - 1) / kTrigramGroup;
        const bool first = id % kTrigramGroup == 1;
        builder.AddEntry(holds && first ? "Zqj" : "abc", "-rw-r--r--", 1, 0);
        if (holds && first)
            expected.push_back(id - 1);
    }
    const fs::path file = Scratch("postings.index");
    WriteIndexFile(builder.Build(), file.string());
    const FileIndex index = MappedIndexFile::Open(file.string())->Index();
    std::vector<uint32_t> groups;
    EXPECT_TRUE(ForEachCandidate(index, {"zQJ"}, [&](uint32_t id) {
        if (id % kTrigramGroup == 0)
            groups.push_back(id);
        return true;
    }));
    EXPECT_EQ(groups, expected);
    size_t all = 0;
    EXPECT_TRUE(ForEachCandidate(index, {"abc"}, [&](uint32_t) { return ++all < entries; }));
    EXPECT_EQ(all, entries);
    size_t none = 0;
    EXPECT_TRUE(ForEachCandidate(index, {"abczqj"}, [&](uint32_t) { return ++none; }));
    EXPECT_EQ(none, 0u);
    EXPECT_FALSE(ForEachCandidate(index, {"ab"}, [](uint32_t) { return true; }))
        << "a literal shorter than a trigram leaves the search to a scan";
    fs::remove(file);
}

TEST(IndexFile, ADamagedOrForeignFileIsRefusedByName) {
    const fs::path good = Scratch("good.index");
    WriteIndexFile(Parsed(), good.string());
    const std::string bytes = ReadFile(good);
    auto patched = [&](size_t at, char value) {
        std::string b = bytes;
        b[at] = value;
        return b;
    };
    std::string otherVersion = bytes;
    otherVersion[8] = static_cast<char>(kIndexFormatVersion + 1);
    WriteIndexFile(Parsed(), good.string(), 1);
    const std::string versionOne = ReadFile(good);
    // The host names come first of all text in the file.
    const size_t hostName = bytes.find("ftp.");
    const struct Case {
        const char* what;
        std::string bytes;
        const char* atOpen;   // the message when opening, or ""
        const char* atVerify; // the message of Verify(), when opening succeeds
        const char* atFind;   // that of VerifyTablesReadWhole(), the check of a one-shot find
    } cases[] = {
        {"a flipped byte in the names", patched(bytes.size() - 100, bytes[bytes.size() - 100] ^ 4),
         "", "is damaged (the checksum of its names does not match)", ""},
        {"a flipped byte in the middle", patched(bytes.size() / 2, bytes[bytes.size() / 2] ^ 1), "",
         "does not match", ""},
        {"a flipped byte in a host name", patched(hostName, 'F'), "",
         "the checksum of its host names", "the checksum of its host names"},
        {"a flipped byte in the header", patched(20, bytes[20] ^ 1), "header is damaged", "", ""},
        {"a truncated file", bytes.substr(0, bytes.size() - 4096), "is truncated", "", ""},
        {"a file cut inside its header", bytes.substr(0, 40), "is truncated", "", ""},
        {"a file longer than written", bytes + std::string(4096, '\0'), "longer than written", "",
         ""},
        {"a version 1 file longer than written", versionOne + std::string(8, '\0'),
         "longer than written", "", ""},
        {"another version", otherVersion, "format version 3; this trovanda-archie reads versions 1 to 2",
         "", ""},
        {"a listing", ReadFile(sitesListing), "not a trovanda-archie index file", "", ""},
        {"an empty file", "", "not a trovanda-archie index file", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = Scratch("damaged.index");
        WriteFile(file, c.bytes);
        std::string message;
        try {
            const auto opened = MappedIndexFile::Open(file.string());
            const std::string atFind = opened->VerifyTablesReadWhole();
            if (*c.atFind)
                EXPECT_NE(atFind.find(c.atFind), std::string::npos) << atFind;
            else
                EXPECT_EQ(atFind, "");
            message = opened->Verify();
            EXPECT_STREQ(c.atOpen, "") << "opened";
            EXPECT_NE(message.find(c.atVerify), std::string::npos) << message;
        } catch (const IndexFileError& e) {
            message = e.what();
            EXPECT_NE(message.find(c.atOpen), std::string::npos) << message;
            EXPECT_STRNE(c.atOpen, "") << message;
        }
        EXPECT_EQ(message.rfind(file.string() + ": ", 0), 0u) << message;
        fs::remove(file);
    }
    fs::remove(good);
}

// Sessions answer from a mapped file before its checksums have been checked: damaged tables may
// give wrong answers then, but every look-up must stay inside the mapping (which the sanitizer
// build would catch).
TEST(IndexFile, DamagedTablesGiveWrongAnswersNeverWildReads) {
    const fs::path good = Scratch("to-damage.index");
    WriteIndexFile(Parsed(), good.string());
    const std::string bytes = ReadFile(good);
    // A fixed seed gives the same damage on every run, so a failing round can be repeated.
    uint64_t random = 1994;
    auto next = [&] {
        random = random * 6364136223846793005ull + 1442695040888963407ull;
        // Takes the upper 31 bits, because the low bits of such a generator repeat after a short
        // period.
        return random >> 33;
    };
    int opened = 0;
    for (int round = 0; round < 16; ++round) {
        std::string damaged = bytes;
        // Whole words set to large values as well as single flipped bits, after the header.
        for (int i = 0; i < 40; ++i) {
            // Offsets run from 512 to nine bytes before the end, so the first 512 bytes are
            // untouched and a four-byte write stays inside the string.
            const size_t at = 512 + next() % (damaged.size() - 520);
            // Odd steps flip one bit. Even steps round the offset down to a multiple of four and
            // fill that word: 1030 becomes 1028, and bytes 1028 to 1031 are set to 0xff.
            if (i % 2)
                damaged[at] = static_cast<char>(damaged[at] ^ (1 << (next() % 8)));
            else
                std::memset(&damaged[at & ~size_t{3}], 0xff, 4);
        }
        const fs::path file = Scratch("damaged-tables.index");
        WriteFile(file, damaged);
        std::shared_ptr<MappedIndexFile> mapped;
        try {
            mapped = MappedIndexFile::Open(file.string());
        } catch (const IndexFileError&) {
            continue; // refused at once: as good
        }
        ++opened;
        // Whatever the damage does to the answers, the checksums have to notice it.
        EXPECT_NE(mapped->Verify(), "");
        const FileIndex index = mapped->Index();
        for (SearchMethod method :
             {SearchMethod::Sub, SearchMethod::SubCase, SearchMethod::Exact, SearchMethod::Regex}) {
            for (const char* pattern : {"e", "README", "^x.*[0-9]$"}) {
                Query q;
                q.method = method;
                q.pattern = pattern;
                // The two remainders go through the combinations of filters: round 0 has neither,
                // round 1 both, round 2 only paths and round 3 only domains.
                q.domains = SplitColonList(round % 2 ? "de:edu" : "");
                q.paths = SplitColonList(round % 3 ? "pub" : "");
                q.maxHits = q.maxMatch = q.maxHitsPerMatch = 300;
                // Sorting by file name makes SortHits look up names as well, and formatting then
                // follows each hit through the tables. That reading is what the test is after; the
                // text itself may be wrong.
                for (SortKey key : {SortKey::None, SortKey::Filename})
                    EXPECT_FALSE(Answer(index, q, {key, false}).empty());
            }
        }
        // Even a damaged length must not give a name longer than the whole mapping.
        for (uint32_t h = 0; h < index.HostCount(); ++h)
            EXPECT_LE(index.host(h).name.size(), mapped->size());
    }
    // At least nine of the sixteen files must open; if nearly all were refused, the look-ups above
    // would hardly be tried.
    EXPECT_GT(opened, 8) << "most damage is found only by the checksums";
    fs::remove(Scratch("damaged-tables.index"));
    fs::remove(good);
}

TEST(IndexFile, WritingReplacesTheOldFileWholeAndLeavesNoTemporaryFile) {
    const fs::path dir = Scratch("replace");
    // Starts from an empty directory, since the files in it are counted below.
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "archie.index";
    IndexBuilder small;
    LoadListings(sitesListing, small);
    WriteIndexFile(small.Build(), file.string());
    // A mapping of the old file keeps its contents while the new one is renamed over it.
    const auto old = MappedIndexFile::Open(file.string());
    WriteIndexFile(Parsed(), file.string());
    // Nine is the number of entries in the small listing, so the old mapping still shows the old
    // contents.
    EXPECT_EQ(old->Index().EntryCount(), 9u);
    EXPECT_EQ(old->Verify(), "");
    EXPECT_EQ(MappedIndexFile::Open(file.string())->Index().EntryCount(), Parsed().EntryCount());
    // One directory entry means that only the index itself is left, with no temporary file beside
    // it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    // Where it cannot be written, nothing is left behind and the message names the file.
    try {
        // The parent directory does not exist, so the write must throw; returning normally counts
        // as a failure.
        WriteIndexFile(Parsed(), (dir / "missing" / "archie.index").string());
        ADD_FAILURE() << "written into a missing directory";
    } catch (const IndexFileError& e) {
        EXPECT_NE(std::string(e.what()).find("missing/archie.index"), std::string::npos);
    }
    fs::remove_all(dir);
}

} // namespace
} // namespace trovanda::archie
