// Reading the text of a listing file, plain or compressed with gzip (as mirrors publish
// ls-lR.gz), in pieces, so that a listing of millions of lines is never held whole.
//
// The kind is told by the file's first bytes, not by its name: gzip's magic number means gzip,
// text means a plain listing. A file compressed another way (compress, bzip2, xz, zstd), a binary
// file, or a file named .gz that is not gzip is refused with a message that says so.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace trovanda::archie {

struct ReadOutcome {
    enum class Status {
        Complete,  // the whole text was read
        Refused,   // nothing was read: unreadable, or not a kind of file that is read
        Truncated, // compressed data that ends early: the text up to there is sound
        Damaged,   // compressed data that does not decode or fails its check: the text read may
                   // already hold garbage
    } status = Status::Complete;
    std::string message; // what went wrong, without the file name
    bool compressed = false;
    bool stopped = false; // `consume` asked for no more: the text read until then is sound
};

// Hands the text to `consume` piece by piece, pieces cut anywhere.
ReadOutcome ReadListingText(const std::string& path,
                            const std::function<void(std::string_view)>& consume);
// The same while `consume` returns true; when it returns false the reading stops (stopped).
ReadOutcome ReadListingTextWhile(const std::string& path,
                                 const std::function<bool(std::string_view)>& consume);

} // namespace trovanda::archie
