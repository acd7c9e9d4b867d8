// The text of a find answer: the search type line and the results in the output formats of
// the `output_format` variable. Lines end in '\n'; the session turns them into CR LF.
//
// Verbose is the 3.x telnet client's form: per host a Host and a "Last updated" line, per
// directory a Location line, per match a FILE or DIRECTORY line (a link is a FILE line whose
// mode string begins with "l"):
//
//     Host ftp.uni-bremen.de    (134.102.228.9)
//     Last updated 00:25  4 Apr 1994
//
//         Location: /pub/misc/database
//           FILE    -rw-rw-r--        100503  23:00  6 Jan 1992  requiem.tar.gz
#pragma once

#include "archie/file_index.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovanda::archie {

enum class OutputFormat { Verbose, Terse, Machine, Silent };

std::optional<OutputFormat> OutputFormatNamed(std::string_view name);

// "# Search type: sub, Domain: de, Path: pub." (empty domain or path: left out).
std::string SearchTypeLine(std::string_view method, std::string_view domain, std::string_view path);

// The results, hits in the order given; an empty list gives the no-match lines. A nonzero
// `overlongLine` adds one FILE line of that many characters under the first Location line
// (a fault for tests of a client's line buffers).
std::string FormatResults(const FileIndex& index, const std::vector<uint32_t>& hits,
                          OutputFormat format, size_t overlongLine = 0);

} // namespace trovanda::archie
