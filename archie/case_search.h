// Finding a substring without regard to ASCII letter case, in the names as they stand: no folded
// copy of the arena is kept (it would double the memory the names take).
//
// The scan compares the needle's first and last bytes at 16 positions at once (folding a byte
// by setting its 0x20 bit, which turns 'A'..'Z' into 'a'..'z' and nothing else into a letter),
// and compares the whole needle only where both agree.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace trovanda::archie {

// ASCII letters to lower case; every other byte as it is.
std::string FoldCase(std::string_view text);

// The first position at or after `from` where `foldedNeedle` (already folded, not empty) stands
// in `text` without regard to case; std::string_view::npos when it does not.
size_t FindIgnoringCase(std::string_view text, size_t from, std::string_view foldedNeedle);

// The same with case, for the case-sensitive search.
size_t FindWithCase(std::string_view text, size_t from, std::string_view needle);

} // namespace trovanda::archie
