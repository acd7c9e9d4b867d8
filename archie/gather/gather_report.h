// What a gather tells its sysop: a progress line redrawn on a terminal, one log line per site
// where standard error is not a terminal, and a summary table at the end.
#pragma once

#include "archie/gather/gatherer.h"

#include <string>
#include <vector>

namespace trovanda::archie::gather {

// "3 of 10 sites, 12.4 MB; now ftp.a.example (1,204 entries), ..." cut to `width` columns.
std::string ProgressLine(const GatherProgress& progress, size_t width);
// "ftp.a.example: walked, 1204 entries, 56789 bytes, 0.4 s (12 directories)".
std::string SiteLogLine(const SiteResult& result);
// A table of every site (site, result, entries, bytes, time, and what to know) and a last line
// that counts the failures.
std::string SummaryTable(const std::vector<SiteResult>& results);
// "12.4 MB", "980 B".
std::string ShortBytes(uint64_t bytes);

} // namespace trovanda::archie::gather
