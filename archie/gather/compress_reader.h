// Reading a listing compressed by Unix compress (ls-lR.Z, the form many FTP sites published):
// LZW codes of 9 up to 16 bits, the table cleared by code 256 in block mode. compress reads its
// codes in groups of eight; on a change of code width or a clear, the rest of the group is
// skipped, and so it is here.
//
// The format has no length and no checksum: a cut file decodes to a shorter text without a sign,
// so a transfer's completeness is judged by the transfer (the size the server announced). What
// is detected is a code that cannot come (beyond the table), which means damaged data.
#pragma once

#include "archie/listing_source.h"

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace trovanda::archie::gather {

// True when the file starts with compress's magic number (1f 9d).
bool IsCompressFile(const std::string& path);

ReadOutcome ReadCompressFile(const std::string& path,
                             const std::function<void(std::string_view)>& consume);
// The same from an open stream, which is left open (for data already in memory: fmemopen).
ReadOutcome ReadCompressStream(FILE* file, const std::function<void(std::string_view)>& consume);

} // namespace trovanda::archie::gather
