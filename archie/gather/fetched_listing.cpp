/*
 * Copies a downloaded listing into a ListingWriter line by line while judging whether it is sound.
 * CopyCheckedListing picks the reader, which hands pieces of text to LineCopier; that joins them
 * into lines, counts what it recognises in the caller's FetchedListingCheck and writes the lines
 * out. The verdict comes after the copying, so the output may already hold lines of a listing that
 * turns out not to be sound.
 */
#include "archie/gather/fetched_listing.h"

#include "archie/gather/compress_reader.h"
#include "archie/listing_parser.h"
#include "archie/listing_source.h"

#include <string_view>

namespace trovanda::archie::gather {
namespace {

// Splits the text into lines, drops the leading host headers, counts entries and directories,
// and copies the rest.
class LineCopier {
  public:
    LineCopier(int64_t listingTime, ListingWriter& out, FetchedListingCheck& check)
        : listingTime_(listingTime), out_(out), check_(check) {}

    // Pieces may break anywhere in a line, so an unfinished tail waits in partial_: "ab\ncd" and
    // then "e\n" give the lines "ab\n" and "cde\n".
    void Feed(std::string_view piece) {
        while (!piece.empty()) {
            const size_t end = piece.find('\n');
            if (end == std::string_view::npos) {
                partial_.append(piece);
                return;
            }
            partial_.append(piece.substr(0, end + 1));
            Line(partial_);
            partial_.clear();
            piece.remove_prefix(end + 1);
        }
    }
    // Must follow the last Feed, or a final line without a newline would be neither counted nor
    // written.
    void Finish() {
        if (!partial_.empty()) {
            partial_ += '\n';
            Line(partial_);
            partial_.clear();
        }
    }

  private:
    static bool IsHostHeader(std::string_view line) {
        for (std::string_view key : {"# host:", "# address:", "# updated:"}) {
            if (line.size() < key.size())
                continue;
            bool same = true;
            for (size_t i = 0; i < key.size() && same; ++i)
                same = static_cast<char>(std::tolower(static_cast<unsigned char>(line[i]))) == key[i];
            if (same)
                return true;
        }
        return false;
    }

    // The line must end in '\n', as both callers ensure; "ab\r\n" becomes "ab\n" before it is
    // parsed or written.
    void Line(std::string& line) {
        if (line.size() >= 2 && line[line.size() - 2] == '\r')
            line.erase(line.size() - 2, 1);
        // The first other line, even an empty one, ends the header block, so a "# host:" line
        // further down is copied like the rest.
        if (leading_ && IsHostHeader(line))
            return;
        leading_ = false;
        ListingLine parsed;
        const std::string_view text(line.data(), line.size() - 1);
        if (ParseListingLine(text, listingTime_, parsed))
            ++check_.entries;
        else if (!text.empty() && text.back() == ':')
            ++check_.directories;
        out_.Write(line);
    }

    int64_t listingTime_;
    ListingWriter& out_;
    FetchedListingCheck& check_;
    std::string partial_;
    bool leading_ = true;
};

} // namespace

FetchedListingCheck CopyCheckedListing(const std::string& downloaded, int64_t listingTime,
                                       ListingWriter& out) {
    FetchedListingCheck check;
    LineCopier copier(listingTime, out, check);
    const auto consume = [&](std::string_view piece) { copier.Feed(piece); };
    ReadOutcome outcome = IsCompressFile(downloaded) ? ReadCompressFile(downloaded, consume)
                                                     : ReadListingText(downloaded, consume);
    copier.Finish();
    switch (outcome.status) {
    case ReadOutcome::Status::Complete:
        break;
    case ReadOutcome::Status::Truncated:
        check.reason = "truncated (" + outcome.message + ")";
        return check;
    case ReadOutcome::Status::Damaged:
        check.reason = "damaged (" + outcome.message + ")";
        return check;
    case ReadOutcome::Status::Refused:
        check.reason = outcome.message;
        return check;
    }
    if (check.entries == 0) {
        check.reason = "not an ls-lR listing (no ls -l lines)";
        return check;
    }
    // Reached only after a complete read with at least one entry; the earlier returns leave the
    // default false.
    check.sound = true;
    return check;
}

} // namespace trovanda::archie::gather
