// Checking a downloaded listing file whole before it may replace the old one: it must decode to
// its end (gzip's length and checksum, compress's codes), and it must read as a listing (at least
// one `ls -l` line). Its text is copied into the gathered listing as it is read, without the host
// headers it may start with, since the sites file names the host.
#pragma once

#include "archie/gather/listing_writer.h"

#include <cstdint>
#include <string>

namespace trovanda::archie::gather {

struct FetchedListingCheck {
    bool sound = false;
    std::string reason; // why not: "truncated: ...", "damaged: ...", "not an ls-lR listing"
    uint64_t entries = 0;
    uint64_t directories = 0;
};

// `listingTime` settles the year of dates given with a time of day.
FetchedListingCheck CopyCheckedListing(const std::string& downloaded, int64_t listingTime,
                                       ListingWriter& out);

} // namespace trovanda::archie::gather
