// Listings compressed with gzip: read as the plain ones are, and the damaged ones named in the
// report with what of them is not served while the other listings still are.
#include "archie/file_index.h"
#include "archie/listing_parser.h"
#include "archie/result_writer.h"
#include "archie/search.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <zlib.h>

namespace trovanda::archie {
namespace {

namespace fs = std::filesystem;

// Each test writes listings into a fresh directory, loads it into an index with a report, and
// compares the result with what plain, undamaged listings give. Entries are compared as lines of
// text and searches as formatted answers, so a difference in content or order shows. The damaged
// and oversized files always lie beside the good sites listing, whose three hosts must come
// through unchanged while the report holds exactly one problem for the bad file.
const std::string sitesListing = TROVANDA_SOURCE_DIR "/tests/archie/data/sites.ls-lR";
const std::string historicListing = TROVANDA_SOURCE_DIR "/archie/sample/historic-1994.ls-lR";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The temporary stream is closed at the end of the statement, so the bytes are on file before a
// loader opens it.
void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// zlib's gz functions write to a file, hence the scratch file. It is read back only after
// gzclose(), which writes the remaining data and the trailer. Each call yields one complete gzip
// member, so results can be joined into a file of several members.
std::string Gzipped(const std::string& text) {
    const fs::path scratch = fs::path(::testing::TempDir()) / "archie-gzip-scratch.gz";
    gzFile z = gzopen(scratch.c_str(), "wb9");
    gzwrite(z, text.data(), static_cast<unsigned>(text.size()));
    gzclose(z);
    std::string bytes = ReadFile(scratch.string());
    fs::remove(scratch);
    return bytes;
}

// Owns a directory named after the running test: emptied on construction, removed with its
// contents on destruction. It must therefore live until the listings in it are loaded. The /
// operator only forms a path and creates nothing.
class ListingDirectory {
  public:
    explicit ListingDirectory(const std::string& name) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = fs::path(::testing::TempDir()) /
                (std::string("archie-gz-") + info->name() + "-" + name);
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~ListingDirectory() { fs::remove_all(path_); }
    fs::path operator/(const std::string& name) const { return path_ / name; }
    std::string path() const { return path_.string(); }

  private:
    fs::path path_;
};

struct Loaded {
    FileIndex index;
    LoadReport report;
};

// The path may be a directory of listings or a single file; the tests use both.
Loaded Load(const std::string& path, const ListingBounds& bounds = {}) {
    IndexBuilder builder;
    LoadReport report = LoadListings(path, builder, bounds);
    return Loaded{builder.Build(), std::move(report)};
}

// Every entry as one line: host, directory, name, mode, size, time.
std::vector<std::string> EntriesOf(const FileIndex& index) {
    // Lines follow the entry numbers, so two indexes compare equal only if their entries are also
    // in the same order.
    std::vector<std::string> out;
    for (uint32_t i = 0; i < index.EntryCount(); ++i) {
        const Entry e = index.entry(i);
        const Host h = index.host(index.HostOf(e));
        out.push_back(std::string(h.name) + " " + std::string(h.address) + " " +
                      std::to_string(h.updated) + " " +
                      std::string(index.DirectoryPath(e.directory)) + " " +
                      std::string(index.name(e)) + " " + std::string(index.mode(e)) + " " +
                      std::to_string(e.size) + " " + std::to_string(e.mtime));
    }
    return out;
}

std::string Answer(const FileIndex& index, SearchMethod method, const std::string& pattern) {
    Query q;
    q.method = method;
    q.pattern = pattern;
    SearchResult r = Search(index, q);
    return FormatResults(index, r.hits, OutputFormat::Verbose);
}

TEST(CompressedListing, GivesTheSameIndexAndAnswersAsThePlainOne) {
    ListingDirectory plain("plain"), mixed("mixed");
    for (const std::string& source : {sitesListing, historicListing}) {
        const std::string name = fs::path(source).filename().string();
        WriteFile(plain / name, ReadFile(source));
    }
    // Mixed: one plain, one compressed, the compressed one in two gzip members.
    WriteFile(mixed / "historic-1994.ls-lR", ReadFile(historicListing));
    const std::string sites = ReadFile(sitesListing);
    // The cut at half the bytes pays no heed to line ends, so a line that runs across two members
    // must still be read as one.
    WriteFile(mixed / "sites.ls-lR.gz",
              Gzipped(sites.substr(0, sites.size() / 2)) + Gzipped(sites.substr(sites.size() / 2)));
    const Loaded a = Load(plain.path());
    const Loaded b = Load(mixed.path());
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(b.report.problems.empty()) << b.report.problems.front();
    EXPECT_EQ(b.report.files, 2u);
    // Without this, two empty indexes would pass as equal.
    ASSERT_GT(a.index.EntryCount(), 10u);
    EXPECT_EQ(EntriesOf(a.index), EntriesOf(b.index));
    for (const char* pattern : {"xlock", "requiem", "README"})
        for (SearchMethod m : {SearchMethod::Sub, SearchMethod::SubCase, SearchMethod::Exact})
            EXPECT_EQ(Answer(a.index, m, pattern), Answer(b.index, m, pattern)) << pattern;
}

TEST(CompressedListing, ADamagedFileIsNamedAndTheOthersAreStillServed) {
    // Three hosts in one compressed file; the good listing beside it is always served.
    std::string three;
    // The three hosts have nearly equal amounts of text, so half of the compressed bytes ends
    // inside the second. Sizes and names vary with i: for i = 200 the size is 1000 + 1400 % 991 =
    // 1409 and the number in the name is 1583800.
    for (int h = 1; h <= 3; ++h) {
        three += "# Host: ftp.host" + std::to_string(h) + ".example\n\n/pub:\n";
        for (int i = 0; i < 3000; ++i)
            three += "-rw-r--r--   1 ftp ftp " + std::to_string(1000 + i * 7 % 991) +
                     " Jan  6  1992 file" + std::to_string(h) + "-" + std::to_string(i * 7919) +
                     ".tar.gz\n";
    }
    const std::string compressed = Gzipped(three);
    std::string flipped = compressed;
    flipped[flipped.size() / 2] ^= 0x55;
    std::string badCheck = compressed;
    // A gzip trailer is eight bytes, the CRC-32 and then the length, so the sixth byte from the
    // end is the third of the CRC.
    badCheck[badCheck.size() - 6] ^= 0x01; // in the CRC-32 of the trailer

    // A file that ends early keeps the hosts before the one it broke off in. With only the trailer
    // cut, all the text is there but unchecked, so the last host counts as incomplete and two are
    // served. Damage costs every host of the file: a changed byte can decode to wrong text well
    // before zlib reports an error, and a wrong checksum does not say where the fault lies.
    const struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> messageParts;
        size_t hostsServed; // of the damaged file
    } cases[] = {
        {"truncated in the second host",
         compressed.substr(0, compressed.size() / 2),
         {"three.ls-lR.gz: ", "ends early", "after line ", "host ftp.host2.example is incomplete",
          "1 host before it is served"},
         1},
        {"truncated in the trailer",
         compressed.substr(0, compressed.size() - 3),
         {"three.ls-lR.gz: ", "ends early", "host ftp.host3.example is incomplete"},
         2},
        {"a flipped byte", flipped, {"three.ls-lR.gz: ", "damaged", "at line ", "none of its"}, 0},
        {"a wrong checksum", badCheck, {"three.ls-lR.gz: ", "damaged", "incorrect data check"}, 0},
        {"not gzip at all", three, {"three.ls-lR.gz: ", "not compressed with gzip", "skipped"}, 0},
        {"another compressor",
         std::string("BZh91AY&SY") + std::string(64, 'x'),
         {"three.ls-lR.gz: ", "bzip2", "skipped"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ListingDirectory dir("listings");
        WriteFile(dir / "sites.ls-lR", ReadFile(sitesListing));
        WriteFile(dir / "three.ls-lR.gz", c.bytes);
        const Loaded loaded = Load(dir.path());
        // An assertion that stops the test, because front() below needs an element.
        ASSERT_EQ(loaded.report.problems.size(), 1u);
        const std::string& message = loaded.report.problems.front();
        for (const std::string& part : c.messageParts)
            EXPECT_NE(message.find(part), std::string::npos) << message;
        EXPECT_EQ(loaded.index.HostCount(), 3 + c.hostsServed) << message;
        EXPECT_EQ(loaded.report.hosts, 3 + c.hostsServed);
        // Entries of a dropped host must be gone from both the index and the report's count.
        EXPECT_EQ(loaded.report.entries, loaded.index.EntryCount());
        // Hosts 0 to 2 come from the sites listing, so those from 3 on belong to the damaged file.
        for (uint32_t h = 3; h < loaded.index.HostCount(); ++h) {
            SCOPED_TRACE(std::string(loaded.index.host(h).name));
            // A host that is served is served whole.
            size_t entries = 0;
            for (uint32_t i = 0; i < loaded.index.EntryCount(); ++i)
                entries += loaded.index.HostOf(loaded.index.entry(i)) == h;
            EXPECT_EQ(entries, 3000u);
        }
        EXPECT_EQ(Answer(loaded.index, SearchMethod::Sub, "xlock.zip"),
                  Answer(Load(sitesListing).index, SearchMethod::Sub, "xlock.zip"));
    }
}

// A hostile listing (an endless line, endless directory lines, a gzip bomb) costs no more than
// its bounds, which the test sets small: the bound it passes is named, and the others are served.
TEST(ListingBounds, AListingPastABoundIsNamedAndTheOthersAreServed) {
    ListingBounds bounds;
    bounds.maxLineBytes = 4096;
    bounds.maxEntries = 50000;
    bounds.maxBytes = 1 << 20;
    const std::string host = "# Host: ftp.hostile.example\n\n/pub:\n"
                             "-rw-r--r--   1 ftp ftp 1000 Jan  6  1992 kept.tar.gz\n";
    // At 9 bytes a line these make 540000 bytes, below the bound of 1048576, so it is the 50000
    // entries and directories that are exceeded.
    std::string directories;
    for (int i = 0; i < 60000; ++i)
        directories += "./pub/x:\n";
    // An overlong line costs only itself: the host block after it is read, and counts as a second
    // host though the name is the same. The other two bounds cost the whole file. The bytes
    // counted are those of the uncompressed text, including a line too long to keep: the bomb is
    // small on disk but unpacks to over 8388608 bytes.
    const struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> messageParts;
        size_t hostsServed; // of the hostile file
    } cases[] = {
        {"an endless line among entries",
         Gzipped(host + std::string(200000, 'a') + "\n" + host),
         {"hostile.ls-lR: ", "1 line longer than 4096 bytes skipped"},
         2},
        {"an endless line at the end",
         Gzipped(host + std::string(200000, 'a')),
         {"hostile.ls-lR: ", "1 line longer than 4096 bytes skipped"},
         1},
        {"endless directory lines",
         Gzipped(host + directories),
         {"hostile.ls-lR: ", "more than 50000 entries and directories", "at line ",
          "skipped, none of its 1 host is served"},
         0},
        {"a gzip bomb of one line",
         Gzipped(host + std::string(8 << 20, 'a')),
         {"hostile.ls-lR: ", "more than 1048576 bytes of text", "skipped"},
         0},
        {"a plain file past the bytes",
         host + std::string(2 << 20, '\n'),
         {"hostile.ls-lR: ", "more than 1048576 bytes of text", "skipped"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ListingDirectory dir("listings");
        WriteFile(dir / "sites.ls-lR", ReadFile(sitesListing));
        // Most cases are gzip data under a name without .gz, so compression must be recognised
        // from the content.
        WriteFile(dir / "hostile.ls-lR", c.bytes);
        const Loaded loaded = Load(dir.path(), bounds);
        ASSERT_EQ(loaded.report.problems.size(), 1u);
        const std::string& message = loaded.report.problems.front();
        for (const std::string& part : c.messageParts)
            EXPECT_NE(message.find(part), std::string::npos) << message;
        EXPECT_EQ(loaded.index.HostCount(), 3 + c.hostsServed) << message;
        EXPECT_EQ(loaded.report.entries, loaded.index.EntryCount());
        // The comparison index is loaded with the default bounds, so the small ones must not have
        // changed the answer from the good listing.
        EXPECT_EQ(Answer(loaded.index, SearchMethod::Sub, "xlock.zip"),
                  Answer(Load(sitesListing).index, SearchMethod::Sub, "xlock.zip"));
    }
}

} // namespace
} // namespace trovanda::archie
