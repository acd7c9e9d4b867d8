// The parts of a gather that need no network: the sites file, directory pages of the three
// servers, compress's LZW, and the check a downloaded listing passes before it is used.
#include "archie/archie_time.h"
#include "archie/gather/compress_reader.h"
#include "archie/gather/directory_page.h"
#include "archie/gather/fetched_listing.h"
#include "archie/gather/sites_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <zlib.h>

namespace trovanda::archie::gather {
namespace {

namespace fs = std::filesystem;

// Whatever an earlier run left under this name is removed first, so a test starts from an empty
// folder. Two tests must not share a name, or the second wipes the files of the first.
fs::path Scratch(const std::string& name) {
    const fs::path dir = fs::path(::testing::TempDir()) / "gather-parts" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
// before anything reads it.
void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Gzipped(const std::string& text) {
    // compressBound reckons with zlib's short wrapper; the 32 extra bytes leave room for gzip's
    // longer header and trailer, so that one deflate call can finish the job.
    uLongf size = compressBound(static_cast<uLong>(text.size())) + 32;
    std::string out(size, '\0');
    z_stream stream{};
    // 15 is the window size in bits, and adding 16 makes zlib write a gzip wrapper instead of its
    // own.
    deflateInit2(&stream, 6, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY);
    // zlib declares its input pointer without const, though deflate only reads from it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    // The buffer was sized for the worst case, so it is cut back to the bytes deflate really
    // wrote.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// A listing of `entries` lines of varied names, long enough for every code width of compress.
std::string ListingText(int entries) {
    // "/pub:" itself stays without entries, because entry 0 opens "/pub/d0:" at once. A new folder
    // follows every 50 entries: entry 50 opens "/pub/d1:", and 3000 entries fill d0 to d59.
    std::string text = "/pub:\n";
    for (int i = 0; i < entries; ++i) {
        if (i % 50 == 0)
            text += "\n/pub/d" + std::to_string(i / 50) + ":\n";
        // The product is unsigned and wraps at 32 bits, which scatters the names yet gives the
        // same text on each run. Entry 1 has size 1007 and the name file35761.tar.gz; entry 2
        // wraps to 1013904226 and becomes file4226.tar.gz.
        text += "-rw-r--r--   1 ftp  ftp  " + std::to_string(1000 + i * 7) + " Jan  3  1994 file" +
                std::to_string(i * 2654435761u % 100000) + ".tar.gz\n";
    }
    return text;
}

// The two blocks differ on purpose: the first has only what a listing site needs, the second sets
// every bound and is indented, so defaults, unit suffixes and leading blanks are all covered.
TEST(SitesFile, BlocksReadWithTheirBounds) {
    const SitesFile file = ParseSitesFile(R"(# the board's mirrors
site ftp.one.example
address 192.0.2.1
listing https://ftp.one.example/debian/ls-lR.gz

site tree.two.example
  walk https://tree.two.example:8443/pub/
  ca /etc/trovanda/mirror-ca.pem
  depth 3
  entries 2M
  bytes 64K
  time 90
  stall 5
)");
    // The message after << is evaluated only when the assertion fails, that is when there is an
    // error, so errors[0] exists whenever it is read.
    ASSERT_TRUE(file.errors.empty()) << file.errors[0];
    ASSERT_EQ(file.sites.size(), 2u);
    EXPECT_EQ(file.sites[0].name, "ftp.one.example");
    EXPECT_EQ(file.sites[0].address, "192.0.2.1");
    EXPECT_FALSE(file.sites[0].walk);
    // Compared with a default-made SiteBounds rather than a number, so the test still holds when
    // the default depth is changed.
    EXPECT_EQ(file.sites[0].bounds.depth, SiteBounds{}.depth);
    const Site& walk = file.sites[1];
    EXPECT_TRUE(walk.walk);
    EXPECT_EQ(walk.url, "https://tree.two.example:8443/pub/");
    EXPECT_EQ(walk.caFile, "/etc/trovanda/mirror-ca.pem");
    // A `ca` line belongs to its own block; the one in the second block must not reach the first
    // site.
    EXPECT_TRUE(file.sites[0].caFile.empty());
    EXPECT_EQ(walk.bounds.depth, 3);
    // M counts in units of 2^20, so 2M is 2097152 entries; K in the next line is 2^10, so 64K is
    // 65536 bytes.
    EXPECT_EQ(walk.bounds.entries, 2u << 20);
    EXPECT_EQ(walk.bounds.bytes, 64u << 10);
    EXPECT_EQ(walk.bounds.seconds, 90);
    EXPECT_EQ(walk.bounds.stallSeconds, 5);
}

TEST(SitesFile, TheExampleFileReadsAndNamesOnlyPlaceholders) {
    // The path is built from the source directory, so the test does not depend on where it is run.
    // A file that cannot be opened gives empty text, which cannot yield the 5 sites asked for
    // below.
    std::ifstream in(TROVANDA_SOURCE_DIR "/archie/sample/archie-sites.example");
    std::ostringstream text;
    text << in.rdbuf();
    const SitesFile file = ParseSitesFile(text.str());
    ASSERT_TRUE(file.errors.empty()) << file.errors[0];
    ASSERT_EQ(file.sites.size(), 5u);
    for (const Site& site : file.sites) {
        // ".example" has 8 characters, so this compares the end of the name: "ftp.one.example" is
        // cut to ".example".
        EXPECT_EQ(site.name.substr(site.name.size() - 8), ".example") << site.name;
        EXPECT_NE(UrlHost(site.url).find(".example"), std::string::npos) << site.url;
    }
}

TEST(SitesFile, MistakesNamedByLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"listing http://a.example/ls-lR\n", "line 1: \"listing\" before the first site line"},
        {"site a.example\n", "line 1: site a.example has no listing or walk line"},
        {"site ../etc\nlisting http://a.example/x\n", "line 1: \"../etc\" cannot name a site"},
        {"site .hidden\nlisting http://a.example/x\n", "line 1: \".hidden\" cannot name a site"},
        {"site a.example\nlisting gopher://a.example/x\n", "line 2: \"gopher://a.example/x\" is not"},
        {"site a.example\nlisting http://a.example/x\nwalk ftp://a.example/\n",
         "line 3: site a.example has a second listing or walk line"},
        {"site a.example\nwalk ftp://a.example/\ndepth deep\n", "line 3: depth needs a number"},
        {"site a.example\nwalk ftp://a.example/\ntime 0\n", "line 3: time needs a number"},
        {"site a.example\nwalk ftp://a.example/\ncolour blue\n", "line 3: unknown key \"colour\""},
        {"site a.example\nwalk ftp://a.example/\nsite a.example\nwalk ftp://a.example/\n",
         "line 3: site a.example is named twice"},
    };
    for (const auto& c : cases) {
        const SitesFile file = ParseSitesFile(c.text);
        // An assertion and not an expectation, since errors[0] is read next; a text that wrongly
        // passes ends the test here.
        ASSERT_FALSE(file.errors.empty()) << c.text;
        // rfind with position 0 can match only at the very start, so the expected text is a
        // prefix. The gopher row relies on this: it gives the message only as far as "is not".
        EXPECT_EQ(file.errors[0].rfind(c.error, 0), 0u) << c.text << "gave: " << file.errors[0];
    }
}

TEST(SitesFile, OneUrlMakesOneSite) {
    const struct {
        const char* url;
        const char* name;
        const char* site; // empty: refused
        bool walk;
    } cases[] = {
        {"ftp://127.0.0.1:2121/pub/", "", "127.0.0.1", true},
        {"http://user@mirror.example:8080/debian/ls-lR.gz", "", "mirror.example", false},
        {"https://[::1]:8443/", "", "", true}, // ':' cannot be in a file name
        {"http://mirror.example", "", "mirror.example", true},
        {"http://mirror.example/ls-lR.Z", "ftp.old.example", "ftp.old.example", false},
        {"http://mirror.example/x/", "a/b", "", true},
        {"file:///etc/passwd", "", "", false},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto site = SiteFromUrl(c.url, c.name, error);
        // In a refused row the walk column is not looked at; what counts is that no site comes
        // back and that the error says why.
        if (std::string(c.site).empty()) {
            EXPECT_FALSE(site) << c.url;
            EXPECT_FALSE(error.empty()) << c.url;
            continue;
        }
        // The site is dereferenced below, so a missing one has to stop the test here.
        ASSERT_TRUE(site) << c.url << ": " << error;
        EXPECT_EQ(site->name, c.site) << c.url;
        EXPECT_EQ(site->walk, c.walk) << c.url;
    }
}

// What a page should give for one link. A size shown with a unit is only near the true one, and
// `rounded` records that: "4.9K" is 4.9 * 1024 = 5017.6, expected as 5018 and rounded, while a
// plain "81234" is exact. Folders have size 0, not rounded.
struct ExpectedEntry {
    const char* name;
    bool directory;
    uint64_t size;
    bool rounded;
    const char* time; // "" for none
};

// `path` is the decoded path of the page itself, "/sub dir/" and not "/sub%20dir/". Entries are
// compared by position, so the expected list has to follow the order of the page.
void ExpectEntries(const char* server, const std::string& page, const char* path,
                   const std::vector<ExpectedEntry>& expected) {
    const std::vector<PageEntry> entries = ParseDirectoryPage(page, path);
    // The loop indexes both lists, so their lengths must agree first. A failure here returns from
    // this helper only, and the pages after it are still checked.
    ASSERT_EQ(entries.size(), expected.size()) << server;
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(std::string(server) + " entry " + expected[i].name);
        EXPECT_EQ(entries[i].name, expected[i].name);
        EXPECT_EQ(entries[i].directory, expected[i].directory);
        EXPECT_EQ(entries[i].size, expected[i].size);
        EXPECT_EQ(entries[i].sizeRounded, expected[i].rounded);
        // A negative mtime stands for no time and is compared as "". IsoMinute stops at minutes,
        // so lighttpd's 20:32:15 is expected as 20:32.
        EXPECT_EQ(entries[i].mtime < 0 ? "" : IsoMinute(entries[i].mtime), expected[i].time);
    }
}

TEST(DirectoryPage, EachServersPageGivesNamesTimesAndSizes) {
    // lighttpd 1.4's mod_dirlisting, as the Debian package serves it (cut to its table).
    ExpectEntries("lighttpd", R"(<h2>Index of /sub dir/</h2>
<tr class="d"><td class="n"><a href="../">..</a>/</td><td class="m">&nbsp;</td><td class="s">- &nbsp;</td><td class="t">Directory</td></tr>
<tr class="d"><td class="n"><a href="deep/">deep</a>/</td><td class="m">2027-Jan-03 20:32:15</td><td class="s">- &nbsp;</td><td class="t">Directory</td></tr>
<tr><td class="n"><a href="b%26c.bin">b&#x26;c.bin</a></td><td class="m">2027-Jan-03 20:32:15</td><td class="s">4.9K</td><td class="t">application/octet-stream</td></tr>
<script>var link = document.createElement("a"); link.setAttribute("href", "#");</script>
)", "/sub dir/",
                  {{"deep", true, 0, false, "2027-01-03 20:32"},
                   {"b&c.bin", false, 5018, true, "2027-01-03 20:32"}});
    // nginx's autoindex: exact sizes by default, times in GMT.
    ExpectEntries("nginx", R"(<html><head><title>Index of /pub/</title></head><body>
<h1>Index of /pub/</h1><hr><pre><a href="../">../</a>
<a href="sub%20dir/">sub dir/</a>                                           03-Jan-2027 20:32                   -
<a href="a.txt">a.txt</a>                                              03-Jan-2027 20:31                   6
<a href="x%0Ay">x?y</a>                                              03-Jan-2027 20:31                   6
<a href="huge">huge</a>                                               03-Jan-2027 20:31  100000000000000000000000K
</pre><hr></body></html>
)", "/pub/",
                  {{"sub dir", true, 0, false, "2027-01-03 20:32"},
                   {"a.txt", false, 6, false, "2027-01-03 20:31"},
                   // a figure beyond any file's size is no size
                   {"huge", false, 0, false, "2027-01-03 20:31"}});
    // Apache's mod_autoindex as a table: sort links, an absolute parent link, a name shortened
    // in the text, links to elsewhere.
    ExpectEntries("apache table", R"(<table>
<tr><th valign="top"><img src="/icons/blank.gif" alt="[ICO]"></th><th><a href="?C=N;O=D">Name</a></th><th><a href="?C=M;O=A">Last modified</a></th><th><a href="?C=S;O=A">Size</a></th></tr>
<tr><td valign="top"><img src="/icons/back.gif" alt="[PARENTDIR]"></td><td><a href="/debian/">Parent Directory</a></td><td>&nbsp;</td><td align="right">  - </td></tr>
<tr><td valign="top"><img src="/icons/folder.gif" alt="[DIR]"></td><td><a href="pool/">pool/</a></td><td align="right">2026-11-02 14:05  </td><td align="right">  - </td></tr>
<tr><td valign="top"><img src="/icons/compressed.gif" alt="[   ]"></td><td><a href="a-very-long-file-name-indeed.tar.gz">a-very-long-file-name-indeed.ta..&gt;</a></td><td align="right">2027-01-02 03:10  </td><td align="right"> 12M</td></tr>
<tr><td><a href="https://elsewhere.example/x">x</a></td><td><a href="mailto:root@a.example">root</a></td><td><a href="#top">top</a></td></tr>
</table>)", "/debian/dists/",
                  {{"pool", true, 0, false, "2026-11-02 14:05"},
                   {"a-very-long-file-name-indeed.tar.gz", false, 12u << 20, true,
                    "2027-01-02 03:10"}});
    // Apache's older preformatted form, icons as links too (IconsAreLinks): one entry per name.
    ExpectEntries("apache pre", R"(<pre><img src="/icons/blank.gif" alt="Icon "> <a href="?C=N;O=D">Name</a>     <a href="?C=M;O=A">Last modified</a>      <a href="?C=S;O=A">Size</a><hr><a href="/"><img src="/icons/back.gif" alt="[DIR]"></a> <a href="/">Parent Directory</a>        -
<a href="README"><img src="/icons/text.gif" alt="[TXT]"></a> <a href="README">README</a>   30-Dec-2026 10:00  1.1K
<a href="./ls-lR">ls-lR</a>    30-Dec-2026 10:01  81234
</pre>)", "/",
                  {{"README", false, 1126, true, "2026-12-30 10:00"},
                   {"ls-lR", false, 81234, false, "2026-12-30 10:01"}});
}

TEST(CompressReader, DecodesWhatCompressWrote) {
    // `command -v` is built into the shell that std::system starts, so the look-up itself needs no
    // other program.
    if (std::system("command -v compress >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "compress is missing (Debian: ncompress)";
    const fs::path dir = Scratch("compress");
    const std::string text = ListingText(40000); // 2.6 MB: every width to 16 bits, then clears
    WriteFile(dir / "ls-lR", text);
    // With -c the result goes to standard output, so the plain file stays in place and the shell's
    // redirection names the .Z file.
    ASSERT_EQ(std::system(("compress -c " + (dir / "ls-lR").string() + " > " +
                           (dir / "ls-lR.Z").string()).c_str()),
              0);
    ASSERT_TRUE(IsCompressFile((dir / "ls-lR.Z").string()));
    std::string decoded;
    // The text arrives in pieces, which the callback joins in the order they come; the outcome is
    // returned only after the last one.
    const ReadOutcome outcome = ReadCompressFile(
        (dir / "ls-lR.Z").string(), [&](std::string_view piece) { decoded.append(piece); });
    EXPECT_EQ(outcome.status, ReadOutcome::Status::Complete) << outcome.message;
    EXPECT_EQ(decoded.size(), text.size());
    // EXPECT_TRUE on the comparison keeps a failure from printing both texts of 2.6 MB; the size
    // check above gives the readable hint.
    EXPECT_TRUE(decoded == text);
}

// compress packs its codes low bits first, so the bytes 0x2c 0x01 begin with 0x12c, which is 300.
// The strings are built with explicit lengths because a plain literal would end at its first zero
// byte, as in the header row. That row fails earlier, at the code width in the third byte: the low
// five bits of 0x95 are 21.
TEST(CompressReader, ImpossibleCodesAreDamage) {
    const fs::path dir = Scratch("compress-damaged");
    const struct {
        const char* what;
        std::string bytes;
        const char* message;
    } cases[] = {
        // 16-bit block mode, first 9-bit code 300 (not a byte)
        {"first code", std::string("\x1f\x9d\x90\x2c\x01", 5), "the first code is not a byte"},
        // 'a' (97), then code 300 while the table's next free entry is 257
        {"beyond the table", std::string("\x1f\x9d\x90\x61\x58\x02", 6), "beyond the table"},
        {"header", std::string("\x1f\x9d\x95\x61\x00", 5), "21-bit codes"},
    };
    for (const auto& c : cases) {
        WriteFile(dir / "x.Z", c.bytes);
        // The callback drops what it is given, since only the status and the message are under
        // test.
        const ReadOutcome outcome = ReadCompressFile((dir / "x.Z").string(), [](std::string_view) {});
        EXPECT_EQ(outcome.status, ReadOutcome::Status::Damaged) << c.what;
        EXPECT_NE(outcome.message.find(c.message), std::string::npos) << c.what << ": " << outcome.message;
    }
}

TEST(FetchedListing, OnlyAWholeListingIsSound) {
    const fs::path dir = Scratch("fetched");
    // The listing brings host and update lines of its own, different from those the writer is
    // given below, so the result shows which of them were kept.
    const std::string listing = "# Host: ftp.old-name.example\n# Updated: 1994-03-26 04:11\n" +
                                ListingText(3000);
    const std::string gzipped = Gzipped(listing);
    std::string damaged = gzipped;
    // XOR with a non-zero value is sure to change a byte. The length stays the same, so the fault
    // must be found as damage and not as a cut.
    damaged[damaged.size() / 2] ^= 0x55;
    damaged[damaged.size() / 2 + 1] ^= 0x55;
    // "\x7f" stands apart from "ELF" in the binary row because E is a hex digit and would be read
    // as part of the escape. The length of 10 keeps the zero bytes at the end.
    const struct {
        const char* what;
        std::string bytes;
        const char* reason; // empty: sound
    } cases[] = {
        {"plain", listing, ""},
        {"gzip", gzipped, ""},
        {"cut gzip", gzipped.substr(0, gzipped.size() / 2), "truncated"},
        {"damaged gzip", damaged, "damaged"},
        {"html error page", "<html><body>Not here</body></html>\n", "not an ls-lR listing"},
        {"binary", std::string("\x7f" "ELF\x02\x01\x01\x00\x00\x00", 10), "binary"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(dir / "download", c.bytes);
        ListingWriter writer;
        std::string error;
        ASSERT_TRUE(writer.Open((dir / "out.gz").string(), error)) << error;
        // The headers are written before the copy, so they come out above the listing. The date
        // given is midnight, hence the 00:00 expected below where the listing's own line says
        // 04:11.
        writer.Headers("ftp.new-name.example", "", UtcSeconds(1994, 3, 26));
        const FetchedListingCheck check =
            CopyCheckedListing((dir / "download").string(), UtcSeconds(1994, 3, 26), writer);
        if (std::string(c.reason).empty()) {
            EXPECT_TRUE(check.sound) << check.reason;
            // Only file lines count as entries; the headings of /pub and its 60 subfolders do not.
            EXPECT_EQ(check.entries, 3000u);
            // The writer is closed before the file is read back, and a failure to close ends the
            // test, as there would be nothing sound to read.
            ASSERT_TRUE(writer.Close(error)) << error;
            gzFile in = gzopen((dir / "out.gz").string().c_str(), "rb");
            // The spare 4096 bytes let a result somewhat longer than the input be read whole; the
            // string is then cut to the number of bytes gzread returned.
            std::string text(listing.size() + 4096, '\0');
            text.resize(static_cast<size_t>(gzread(in, text.data(), static_cast<unsigned>(text.size()))));
            gzclose(in);
            // The sites file's host name stands first, the listing's own headers are gone.
            EXPECT_EQ(text.rfind("# Host: ftp.new-name.example\n# Updated: 1994-03-26 00:00\n/pub:\n", 0), 0u)
                << text.substr(0, 200);
            EXPECT_EQ(text.find("old-name"), std::string::npos);
        } else {
            EXPECT_FALSE(check.sound);
            EXPECT_NE(check.reason.find(c.reason), std::string::npos) << check.reason;
            // The gzip round before these left a finished out.gz at the same path, so the check
            // below also shows that the older file is gone after a refused download.
            writer.Discard();
            EXPECT_FALSE(fs::exists(dir / "out.gz"));
        }
    }
}

} // namespace
} // namespace trovanda::archie::gather
