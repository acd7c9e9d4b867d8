// Writing an ls-lR listing of a local directory tree under a made-up FTP host name, so that
// sample data for the index can be made on any machine. The listing is what `ls -lR` prints
// (dot files left out, names in byte order, classic dates: a time of day within the half year
// before the listing time, else the year), preceded by the listing's host headers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace trovanda::archie {

struct TreeListingOptions {
    std::string host;    // made-up FTP host name
    std::string address; // empty: a made-up address
    int64_t updated = 0; // the listing time
    std::string owner = "ftp";
    std::string group = "ftp";
};

struct TreeListingReport {
    size_t directories = 0;
    size_t entries = 0;
    size_t unreadable = 0; // directories that could not be opened
};

// The ls mode string ("drwxr-xr-x") of a st_mode value.
std::string ModeString(unsigned mode);

TreeListingReport WriteTreeListing(const std::string& root, const TreeListingOptions& options,
                                   FILE* out);

} // namespace trovanda::archie
