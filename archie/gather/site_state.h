// What a gather remembers of a site between runs, beside its listing in a file whose name starts
// with '.', so that the index never reads it as a listing: the URL fetched, the validators the
// server gave (ETag, modification time) for a conditional fetch next time, and when the listing
// now in place was made.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace trovanda::archie::gather {

struct SiteState {
    std::string url;
    std::string etag;      // empty: none
    int64_t modified = -1; // the server's modification time of the listing file; -1: unknown
    int64_t updated = -1;  // the listing's "Updated" time
    uint64_t entries = 0;
};

std::optional<SiteState> ReadSiteState(const std::string& path);
// Written beside and renamed over; false when it could not be.
bool WriteSiteState(const std::string& path, const SiteState& state);

} // namespace trovanda::archie::gather
