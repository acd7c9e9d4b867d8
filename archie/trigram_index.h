// The trigram index of an index file: for every three-byte string that occurs in a name (letters
// folded to lower case), the ascending list of the groups of kTrigramGroup consecutive entries
// one of whose names holds it. A substring, exact or regular-expression search with a literal of
// three bytes or more intersects the lists of the literal's trigrams, rarest first, and checks
// only the names of the groups left, instead of reading every name. Listing a group rather than
// an entry takes half the bytes (the names of a directory share many trigrams, and the gaps are
// smaller) for a few more names checked per candidate.
//
// A posting list is compressed in blocks of 128 entry numbers: a skip table gives each block's
// first entry and where its bytes start, and a block holds the gaps between its numbers (less
// one) bit-packed at the width of its largest gap. Bit-packing by block takes the few bits the
// small gaps of common trigrams need (a byte-oriented code spends at least eight per number),
// decodes without a branch per number, and the skip table lets an intersection decode only the
// blocks that can hold a candidate.
//
// Every read of a list stays inside the postings table and yields only entry numbers below the
// index's count, whatever the table holds: a damaged file gives wrong answers, never wild reads.
#pragma once

#include "archie/file_index.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace trovanda::archie {

constexpr uint32_t kPostingBlock = 128;
constexpr uint32_t kTrigramGroup = 4; // entries per posting (part of the file format)

inline uint32_t TrigramKey(unsigned char a, unsigned char b, unsigned char c) {
    auto fold = [](unsigned char x) -> uint32_t {
        return x >= 'A' && x <= 'Z' ? x | 0x20u : x;
    };
    return fold(a) << 16 | fold(b) << 8 | fold(c);
}

// The distinct trigram keys of a text, ascending.
std::vector<uint32_t> TrigramsOf(std::string_view text);

// Writes the posting lists of the names of the index through `write` (bytes in order, the
// postings table) and returns the trigram table. At most about `memoryBudget` bytes of group
// numbers are held at a time: the names are read once per slice of the trigram keys.
std::vector<TrigramRecord> BuildTrigramIndex(const FileIndex& index,
                                             const std::function<void(std::string_view)>& write,
                                             size_t memoryBudget = size_t{256} << 20);

// Reads one posting list, for entry numbers asked in ascending order.
class PostingCursor {
  public:
    // `list`: the list's bytes; `count`: its number of entries, as its record says.
    PostingCursor(std::string_view list, uint32_t count, uint32_t entryCount);
    uint32_t count() const { return count_; }
    // The entries of the list in ascending order; false at the end.
    bool Next(uint32_t& id);
    // Whether `id` is in the list; ids must be asked in ascending order.
    bool Contains(uint32_t id);

  private:
    bool LoadBlock(size_t block);
    uint32_t BlockFirst(size_t block) const;

    std::string_view list_;
    uint32_t count_ = 0, entryCount_ = 0;
    size_t blocks_ = 0, block_ = SIZE_MAX;
    uint32_t values_[kPostingBlock];
    size_t valueCount_ = 0, at_ = 0;
};

// The entries of the groups whose folded names hold every trigram of the literals, ascending,
// offered to `take` until it returns false (each still to be checked). False when the index has no
// trigram table (the caller scans instead).
bool ForEachCandidate(const FileIndex& index, const std::vector<std::string>& literals,
                      const std::function<bool(uint32_t)>& take);

// Names of entries asked in ascending order, found by walking on from the last one.
class AscendingNames {
  public:
    explicit AscendingNames(const FileIndex& index) : index_(index) {}
    std::string_view Name(uint32_t id);

  private:
    const FileIndex& index_;
    uint32_t lastId_ = UINT32_MAX;
    size_t lastStart_ = 0;
};

} // namespace trovanda::archie
