// Reading ls-lR listings into the index.
//
// A listing is what anonymous FTP sites published as ls-lR: directory headers ("./pub/misc:")
// each followed by `ls -l` lines, "total N" lines and blank lines. Three optional header lines
// before the first directory name the FTP host, its address and the time of the listing:
//
//     # Host: ftp.trovanda.example
//     # Address: 192.0.2.10
//     # Updated: 1994-03-26 04:11
//
// A later "# Host:" line starts the next host, so one file may hold several listings. Without
// headers the host is named after the file (less a ".ls-lR" suffix) and updated at the file's
// modification time. The text may be compressed with gzip (listing_source.h). Both the classic date
// forms ("Mar 26  1994", "Sep  7 23:00", whose year is the latest one not after the listing time)
// and GNU's long-iso form ("1994-03-26 04:11") are read.
#pragma once

#include "archie/file_index.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trovanda::archie {

struct ListingDefaults {
    std::string host;    // used when the text names no host
    std::string address; // used when the text names no address
    int64_t updated = 0; // used when the text gives no time
};

// What one listing file may make the indexer hold or do. A line past maxLineBytes is skipped
// (and counted); a file past maxEntries entries and directories, or past maxBytes of text (as
// decompressed), is skipped whole, named in the report, and the other files are indexed. The
// defaults are far above the listing of a big mirror (a few million lines, a few hundred MB) and
// keep a hostile one (a gzip bomb of one endless line or of endless directory lines) from
// taking more than about that in memory or seconds.
struct ListingBounds {
    size_t maxLineBytes = 64 * 1024; // a name is cut at 65535 bytes all the same
    uint64_t maxEntries = 10'000'000;
    uint64_t maxBytes = uint64_t{1} << 30;
};

struct LoadReport {
    size_t files = 0; // listing files read (wholly or in part)
    size_t hosts = 0;
    size_t directories = 0;
    size_t entries = 0;
    size_t skippedLines = 0; // lines that were neither a header, an entry, "total" nor blank
    size_t longLines = 0;    // lines longer than ListingBounds::maxLineBytes, skipped
    // One line per file that was skipped or only partly read: its name, what was wrong, where,
    // and what of it is not served.
    std::vector<std::string> problems;

    void Add(const LoadReport& other);
};

// One parsed `ls -l` line.
struct ListingLine {
    std::string_view mode; // 10 characters
    uint64_t size = 0;
    int64_t mtime = 0;
    std::string_view name; // without a link's " -> target"
};

// Reads an `ls -l` line; `listingTime` settles the year of a date given with a time of day.
bool ParseListingLine(std::string_view line, int64_t listingTime, ListingLine& out);

// "./pub/misc:" -> "/pub/misc", ".:" -> "/".
std::string DirectoryFromHeader(std::string_view header);

// Reads listing text given in pieces cut anywhere, adding its hosts to the index as it goes.
class ListingReader {
  public:
    ListingReader(const ListingDefaults& defaults, IndexBuilder& index, LoadReport& report,
                  const ListingBounds& bounds = {});

    // False once the text has passed a bound (the rest is not read): see overBound().
    bool Feed(std::string_view piece);
    // Empty while the text is within its bounds, else which bound it passed.
    const std::string& overBound() const { return overBound_; }
    // The end of the text: its last line, if it has no line end.
    void Finish();
    // Takes back what was added of the host whose listing was being read (for a text that ended
    // early): true when there was such a host, whose name is then `name`.
    bool DropUnfinishedHost(std::string& name);

    size_t lines() const { return lines_; } // complete lines read
    size_t hostsStarted() const { return hostsStarted_; }

  private:
    void Line(std::string_view line);
    void EndLine(std::string_view line);
    void OpenHost();
    void Counted();

    const ListingDefaults& defaults_;
    IndexBuilder& index_;
    LoadReport& report_;
    ListingBounds bounds_;
    std::string partial_;
    bool skippingLine_ = false; // the line being read passed maxLineBytes
    uint64_t bytes_ = 0;
    uint64_t added_ = 0; // entries and directories
    std::string overBound_;
    size_t lines_ = 0;
    std::string hostName_;
    std::string address_;
    int64_t updated_;
    bool hostOpen_ = false; // the host of the headers read so far has been added
    bool haveDirectory_ = false;
    size_t hostsStarted_ = 0;
    IndexBuilder::Mark hostMark_{};
    LoadReport reportAtHost_;
};

// Adds the hosts of one listing text to the index.
void ParseListing(std::string_view text, const ListingDefaults& defaults, IndexBuilder& index,
                  LoadReport& report);

// Loads a listing file (plain or gzip), or every regular file (not starting with '.') of a
// directory in name order. A file that cannot be read, is damaged, passes a bound or does not fit
// in memory is skipped in whole or in part and named in the report's problems; the others are
// still loaded. Throws std::runtime_error only when `path` itself does not exist.
LoadReport LoadListings(const std::string& path, IndexBuilder& index,
                        const ListingBounds& bounds = {});

// A made-up address in 198.51.100.0/24 for a host whose listing names none.
std::string MadeUpAddress(std::string_view host);

} // namespace trovanda::archie
