// Bringing the listings of many sites up to date at once: one libcurl multi handle, at most
// `jobs` sites in progress, at most one connection to any one host (a mirror is not hit by two
// of our transfers at the same moment), each site's transfers one after another on its own easy
// handle.
#pragma once

#include "archie/gather/site_job.h"
#include "archie/gather/sites_file.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace trovanda::archie::gather {

struct GatherProgress {
    size_t done = 0;
    size_t total = 0;
    uint64_t bytes = 0; // received so far by every site
    // The sites in progress: name and entries listed so far.
    std::vector<std::pair<std::string, uint64_t>> running;
};

struct GatherOptions {
    std::string listings; // the directory of listings
    int jobs = 4;
    // Called about five times a second while sites are in progress.
    std::function<void(const GatherProgress&)> progress;
    // Called as each site ends.
    std::function<void(const SiteResult&)> siteDone;
};

// The results in the order of `sites`.
std::vector<SiteResult> GatherSites(const std::vector<Site>& sites, const GatherOptions& options);

} // namespace trovanda::archie::gather
