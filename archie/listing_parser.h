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
// modification time. Both the classic date forms ("Mar 26  1994", "Sep  7 23:00", whose year
// is the latest one not after the listing time) and GNU's long-iso form ("1994-03-26 04:11")
// are read.
#pragma once

#include "archie/file_index.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace trovanda::archie {

struct ListingDefaults {
    std::string host;    // used when the text names no host
    std::string address; // used when the text names no address
    int64_t updated = 0; // used when the text gives no time
};

struct LoadReport {
    size_t hosts = 0;
    size_t directories = 0;
    size_t entries = 0;
    size_t skippedLines = 0; // lines that were neither a header, an entry, "total" nor blank
};

// One parsed `ls -l` line.
struct ListingLine {
    std::string_view mode; // 10 characters
    uint64_t size = 0;
    int64_t mtime = 0;
    std::string_view name; // without a link's " -> target"
};

// Reads an `ls -l` line; `listingTime` settles the year of a date given with a time of day.
bool parseListingLine(std::string_view line, int64_t listingTime, ListingLine& out);

// "./pub/misc:" -> "/pub/misc", ".:" -> "/".
std::string directoryFromHeader(std::string_view header);

// Adds the hosts of one listing text to the index.
void parseListing(std::string_view text, const ListingDefaults& defaults, FileIndex& index,
                  LoadReport& report);

// Loads a listing file, or every regular file (not starting with '.') of a directory in name
// order. Throws std::runtime_error when a file cannot be read.
LoadReport loadListings(const std::string& path, FileIndex& index);

// A made-up address in 198.51.100.0/24 for a host whose listing names none.
std::string madeUpAddress(std::string_view host);

} // namespace trovanda::archie
