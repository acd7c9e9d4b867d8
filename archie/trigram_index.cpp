/*
 * Builds and reads an inverted index from three-byte sequences to the groups of consecutive
 * entries whose names hold them. BuildTrigramIndex counts the groups for each trigram, then
 * gathers and encodes the posting lists slice by slice and hands the bytes to a writer. A search
 * goes the other way: ForEachCandidate looks up the literals' trigrams, intersects their lists
 * through PostingCursor and offers every entry of the surviving groups. The lists hold group
 * numbers, not entry numbers, so a candidate is only a possible match. Both sides depend on
 * ascending order, in the records and within each list.
 */
#include "archie/trigram_index.h"

#include <algorithm>
#include <cstring>

namespace trovanda::archie {

namespace {

// Counts and fill positions are arrays indexed directly by key, so every trigram key must be below
// this. Each array takes 64 MiB, which the memory budget of the build doesn't cover.
constexpr size_t kKeys = size_t{1} << 24;

// Copied rather than cast, because a posting list may begin at any byte offset and so need not be
// aligned.
uint32_t Load32(const char* at) {
    uint32_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// Appends without clearing or removing duplicates: "abcd" adds the keys of "abc" and "bcd", a name
// under three bytes adds none. Bytes are taken as unsigned so that those above 127 don't turn
// negative in the key.
void AddTrigrams(std::string_view name, std::vector<uint32_t>& keys) {
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    for (size_t i = 0; i + 3 <= name.size(); ++i)
        keys.push_back(TrigramKey(p[i], p[i + 1], p[i + 2]));
}

void SortDistinct(std::vector<uint32_t>& keys) {
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

// Calls `each(group, keys)` for every group of kTrigramGroup entries in order, with the
// distinct trigrams of the group's names.
template <typename Each> void ForEachGroup(const FileIndex& index, Each each) {
    const std::string_view names = index.names();
    const size_t count = index.EntryCount();
    std::vector<uint32_t> keys;
    // The first name begins at offset 1; the byte before it is passed over.
    size_t at = 1;
    for (uint32_t id = 0; id < count && at < names.size();) {
        keys.clear();
        const uint32_t group = id / kTrigramGroup;
        for (; id < count && id / kTrigramGroup == group && at < names.size(); ++id) {
            const void* lf = std::memchr(names.data() + at, '\n', names.size() - at);
            const size_t end = lf ? static_cast<size_t>(static_cast<const char*>(lf) - names.data())
                                  : names.size();
            AddTrigrams(names.substr(at, end - at), keys);
            at = end + 1;
        }
        SortDistinct(keys);
        each(group, keys);
    }
}

// The bits needed to hold the value: 5 gives 3. Zero is handled apart because __builtin_clz is
// undefined for it.
unsigned WidthOf(uint32_t value) {
    return value == 0 ? 0 : 32 - static_cast<unsigned>(__builtin_clz(value));
}

// One posting list in the layout trigram_index.h describes.
void EncodeList(const uint32_t* ids, size_t count, std::string& out) {
    const size_t blocks = (count + kPostingBlock - 1) / kPostingBlock;
    const size_t skipAt = out.size();
    // Room for the skip table, eight bytes a block: the block's first number and where its data
    // begins, counted from the end of the table. It is filled in as the blocks are written.
    out.resize(skipAt + blocks * 8);
    const size_t dataAt = out.size();
    for (size_t b = 0; b < blocks; ++b) {
        const uint32_t* v = ids + b * kPostingBlock;
        const size_t n = std::min<size_t>(kPostingBlock, count - b * kPostingBlock);
        const uint32_t skip[2] = {v[0], static_cast<uint32_t>(out.size() - dataAt)};
        std::memcpy(&out[skipAt + b * 8], skip, 8);
        // Numbers strictly ascend, so each gap is at least 1 and is stored less one. OR-ing the
        // gaps gives the same bit width as their maximum. For 5, 6, 9 the stored gaps are 0 and 2,
        // the width is 2 and the packed byte is 0x08. A run of consecutive numbers has width 0 and
        // needs only its width byte.
        uint32_t widest = 0;
        for (size_t i = 1; i < n; ++i)
            widest |= v[i] - v[i - 1] - 1;
        const unsigned width = WidthOf(widest);
        out.push_back(static_cast<char>(width));
        uint64_t bits = 0;
        unsigned filled = 0;
        for (size_t i = 1; i < n && width > 0; ++i) {
            bits |= uint64_t{v[i] - v[i - 1] - 1} << filled;
            filled += width;
            while (filled >= 8) {
                out.push_back(static_cast<char>(bits & 0xff));
                bits >>= 8;
                filled -= 8;
            }
        }
        if (filled > 0)
            out.push_back(static_cast<char>(bits & 0xff));
    }
}

} // namespace

std::vector<uint32_t> TrigramsOf(std::string_view text) {
    std::vector<uint32_t> keys;
    AddTrigrams(text, keys);
    SortDistinct(keys);
    return keys;
}

// Reads all names once to count, then once more for each slice that has entries, so a smaller
// budget costs more passes. The index must not change in between, as the counts fix where each
// list lies in the buffer.
std::vector<TrigramRecord> BuildTrigramIndex(const FileIndex& index,
                                             const std::function<void(std::string_view)>& write,
                                             size_t memoryBudget) {
    std::vector<uint32_t> counts(kKeys, 0);
    ForEachGroup(index, [&](uint32_t, const std::vector<uint32_t>& keys) {
        for (uint32_t k : keys)
            ++counts[k];
    });
    std::vector<TrigramRecord> records;
    std::vector<uint32_t> fill(kKeys, 0);
    std::vector<uint32_t> buffer;
    std::string out;
    uint64_t written = 0;
    const size_t budget = std::max<size_t>(memoryBudget / sizeof(uint32_t), 1);
    // The key space in slices of at most `budget` entry numbers (one key may exceed it alone).
    for (size_t lo = 0; lo < kKeys;) {
        size_t hi = lo, total = 0;
        // With a budget of 10 and counts 4, 5, 3 the slice takes the first two keys and the third
        // opens the next. The test hi == lo always admits one key, so the loop advances even when
        // that key alone is over budget.
        while (hi < kKeys && (hi == lo || total + counts[hi] <= budget))
            total += counts[hi++];
        if (total == 0) {
            lo = hi;
            continue;
        }
        buffer.resize(total);
        size_t at = 0;
        for (size_t k = lo; k < hi; ++k) {
            // The next free place of each key's list in the buffer. Groups arrive in ascending
            // order, so every list comes out sorted without a sort.
            fill[k] = static_cast<uint32_t>(at);
            at += counts[k];
        }
        ForEachGroup(index, [&](uint32_t group, const std::vector<uint32_t>& keys) {
            for (auto k = std::lower_bound(keys.begin(), keys.end(), lo);
                 k != keys.end() && *k < hi; ++k)
                buffer[fill[*k]++] = group;
        });
        at = 0;
        for (size_t k = lo; k < hi; ++k) {
            if (counts[k] == 0)
                continue;
            records.push_back(TrigramRecord{static_cast<uint32_t>(k), counts[k], written});
            out.clear();
            EncodeList(buffer.data() + at, counts[k], out);
            at += counts[k];
            written += out.size();
            write(out);
        }
        lo = hi;
    }
    // Eight bytes after the last list, so that a block's last bits can be read a word at a time.
    write(std::string_view("\0\0\0\0\0\0\0\0", 8));
    return records;
}

PostingCursor::PostingCursor(std::string_view list, uint32_t count, uint32_t entryCount)
    : list_(list), count_(count), entryCount_(entryCount) {
    blocks_ = (size_t{count} + kPostingBlock - 1) / kPostingBlock;
    // Once this holds, the whole skip table lies inside the list, and BlockFirst can read any
    // block below blocks_.
    if (blocks_ > list_.size() / 8) { // a damaged count: nothing is read
        blocks_ = 0;
        count_ = 0;
    }
}

uint32_t PostingCursor::BlockFirst(size_t block) const {
    return Load32(list_.data() + block * 8);
}

// False only past the last block. A damaged block gives true with the values decoded so far,
// perhaps none, so that Next goes on to the following block.
bool PostingCursor::LoadBlock(size_t block) {
    block_ = block;
    valueCount_ = 0;
    at_ = 0;
    if (block >= blocks_)
        return false;
    uint32_t value = BlockFirst(block);
    if (value >= entryCount_)
        return true;
    values_[valueCount_++] = value;
    const size_t dataAt = blocks_ * 8 + Load32(list_.data() + block * 8 + 4);
    if (dataAt >= list_.size())
        return true;
    const unsigned width = static_cast<unsigned char>(list_[dataAt]);
    const size_t n = block + 1 < blocks_ ? kPostingBlock : count_ - block * kPostingBlock;
    if (width > 32)
        return true;
    const char* bytes = list_.data() + dataAt + 1;
    const size_t available = list_.size() - dataAt - 1;
    const uint64_t mask = width == 32 ? 0xffffffffull : (uint64_t{1} << width) - 1;
    size_t bit = 0;
    for (size_t i = 1; i < n; ++i, bit += width) {
        // A gap starts at most 7 bits into its first byte and is at most 32 bits wide, so 39 bits
        // of the word suffice. Near the end only the bytes there are get copied; the rest stay
        // zero.
        uint64_t word = 0;
        const size_t byte = bit / 8;
        if (byte + 8 <= available)
            std::memcpy(&word, bytes + byte, 8);
        else if (byte < available)
            std::memcpy(&word, bytes + byte, available - byte);
        const uint64_t gap = (word >> (bit % 8)) & mask;
        // The value is below entryCount_ here, so the subtraction can't wrap, and a gap that
        // passes can't overflow the sum.
        if (gap >= entryCount_ - value) // past the last entry: a damaged list ends here
            break;
        value += static_cast<uint32_t>(gap) + 1;
        if (value >= entryCount_)
            break;
        values_[valueCount_++] = value;
    }
    return true;
}

bool PostingCursor::Next(uint32_t& id) {
    while (block_ == SIZE_MAX || at_ >= valueCount_) {
        if (!LoadBlock(block_ == SIZE_MAX ? 0 : block_ + 1))
            return false;
    }
    id = values_[at_++];
    return true;
}

// Ids must be asked in ascending order, since neither the block nor the place in it moves back.
bool PostingCursor::Contains(uint32_t id) {
    if (blocks_ == 0)
        return false;
    // The last block whose first entry is at most `id`, from the current one on: galloping, as
    // the ids asked are near one another, then halving.
    const size_t from = block_ == SIZE_MAX ? 0 : block_;
    size_t lo = from, hi = blocks_, step = 1;
    // From block 0 this probes blocks 1, 3, 7, 15. If 15 is the first to start beyond the id, the
    // halving below searches from 7 up to 15.
    while (lo + step < blocks_ && BlockFirst(lo + step) <= id) {
        lo += step;
        step *= 2;
    }
    hi = std::min(blocks_, lo + step);
    while (hi - lo > 1) {
        const size_t mid = lo + (hi - lo) / 2;
        if (BlockFirst(mid) <= id)
            lo = mid;
        else
            hi = mid;
    }
    if (BlockFirst(lo) > id)
        return false;
    if (lo != block_)
        LoadBlock(lo);
    while (at_ < valueCount_ && values_[at_] < id)
        ++at_;
    return at_ < valueCount_ && values_[at_] == id;
}

// False means the index can't narrow the search, for want of a table or of a literal with three
// bytes, and nothing was offered. True means the search is done, even if there were no candidates
// or `take` stopped it. Entries are offered in ascending order, and the caller must still check
// each name, as the trigrams may come from different names of a group.
bool ForEachCandidate(const FileIndex& index, const std::vector<std::string>& literals,
                      const std::function<bool(uint32_t)>& take) {
    const IndexTables& t = index.tables();
    if (t.trigrams.empty())
        return false;
    std::vector<uint32_t> keys;
    for (const std::string& literal : literals) {
        const std::vector<uint32_t> more = TrigramsOf(literal);
        keys.insert(keys.end(), more.begin(), more.end());
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    if (keys.empty())
        return false;
    std::vector<PostingCursor> cursors;
    const size_t entries = index.EntryCount();
    const uint32_t groups = static_cast<uint32_t>((entries + kTrigramGroup - 1) / kTrigramGroup);
    for (uint32_t key : keys) {
        auto it = std::lower_bound(t.trigrams.begin(), t.trigrams.end(), key,
                                   [](const TrigramRecord& r, uint32_t k) { return r.key < k; });
        if (it == t.trigrams.end() || it->key != key)
            return true; // a trigram no name holds: no candidates
        // Offsets are clamped to the postings, so a damaged record yields a short or empty list
        // rather than a read outside them.
        const uint64_t begin = std::min<uint64_t>(it->offset, t.postings.size());
        const uint64_t end =
            it + 1 == t.trigrams.end() ? t.postings.size()
                                       : std::clamp<uint64_t>((it + 1)->offset, begin,
                                                              t.postings.size());
        cursors.emplace_back(t.postings.substr(begin, end - begin), it->count, groups);
    }
    // The shortest list leads, which keeps the number of groups to look up in the others lowest.
    std::sort(cursors.begin(), cursors.end(), [](const PostingCursor& a, const PostingCursor& b) {
        return a.count() < b.count();
    });
    uint32_t group = 0;
    while (cursors.front().Next(group)) {
        bool all = true;
        for (size_t i = 1; i < cursors.size() && all; ++i)
            all = cursors[i].Contains(group);
        if (!all)
            continue;
        const size_t first = size_t{group} * kTrigramGroup;
        // The last group may be only partly filled, hence the limit at the entry count.
        for (size_t id = first; id < std::min(first + kTrigramGroup, entries); ++id)
            if (!take(static_cast<uint32_t>(id)))
                return true;
    }
    return true;
}

std::string_view AscendingNames::Name(uint32_t id) {
    const std::string_view names = index_.names();
    size_t start;
    // For a small step forward it is enough to skip lines from the previous name; a first call, a
    // step back or a long jump asks the index for the start. Any order gives the right name, but
    // ascending ids are the quick case.
    if (lastId_ != UINT32_MAX && id >= lastId_ && id - lastId_ < kNameStartEvery) {
        start = SkipLines(names.data(), lastStart_, names.size(), id - lastId_);
    } else {
        start = index_.NameStart(id);
    }
    lastId_ = id;
    lastStart_ = start;
    if (start >= names.size())
        return {};
    const void* lf = std::memchr(names.data() + start, '\n', names.size() - start);
    const size_t stop =
        lf ? static_cast<size_t>(static_cast<const char*>(lf) - names.data()) : names.size();
    return names.substr(start, stop - start);
}

} // namespace trovanda::archie
