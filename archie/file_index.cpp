/*
 * Builds the flat tables of a listing index and answers lookups on them. The builder appends
 * hosts, then their directories, then entries, so a record's position is its id, and ranges tie an
 * entry to its directory and host. Build moves the tables into shared storage and gives FileIndex
 * views on them, which it trims to agree with each other. Ids and arena positions are converted
 * both ways by counting line feeds from the nearest kept name start.
 */
#include "archie/file_index.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace trovanda::archie {

namespace {

// Offset and length come straight from the tables, so both are bounded here: substr throws for an
// offset past the end. With 10 bytes of text, offset 8 and length 5 give the last 2 bytes; offset
// 11 gives an empty view.
std::string_view Slice(std::string_view text, uint64_t offset, uint64_t length) {
    if (offset > text.size())
        return {};
    return text.substr(static_cast<size_t>(offset),
                       static_cast<size_t>(std::min<uint64_t>(length, text.size() - offset)));
}

// The storage of a built index: the builder's tables, moved.
struct BuiltStorage {
    std::vector<HostRecord> hosts;
    std::string hostText;
    std::vector<DirectoryRecord> directories;
    std::string pathText;
    std::vector<TextRecord> modes;
    std::string modeText;
    std::vector<uint32_t> sizes, mtimes;
    std::vector<uint16_t> modeIds;
    std::vector<BigSize> bigSizes;
    std::vector<uint64_t> nameStarts;
    std::string names;
};

} // namespace

size_t CountLineFeeds(const char* from, const char* to) {
    // Eight bytes at a time: a byte equal to '\n' becomes 0x80 in `hits`, every other byte 0.
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t highs = 0x8080808080808080ull;
    size_t count = 0;
    while (to - from >= 8) {
        uint64_t word;
        std::memcpy(&word, from, 8);
        const uint64_t x = word ^ (ones * '\n');
        // Adding 0x7f sets the high bit of a byte whose low seven bits are not all zero, and x
        // itself adds the bytes from 0x80 up, so the inversion marks zero bytes only. The largest
        // sum is 0x7f + 0x7f = 0xfe: nothing carries into the next byte, and the count is exact.
        const uint64_t hits = ~(((x & ~highs) + ~highs) | x) & highs;
        count += static_cast<size_t>(__builtin_popcountll(hits));
        from += 8;
    }
    for (; from < to; ++from)
        count += *from == '\n';
    return count;
}

size_t SkipLines(const char* text, size_t at, size_t end, size_t lines) {
    // Eight bytes at a time while the line feeds in them do not reach the count, as in
    // CountLineFeeds; then byte by byte.
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t highs = 0x8080808080808080ull;
    while (lines > 0 && end - at >= 8) {
        uint64_t word;
        std::memcpy(&word, text + at, 8);
        const uint64_t x = word ^ (ones * '\n');
        const uint64_t hits = ~(((x & ~highs) + ~highs) | x) & highs;
        const size_t n = static_cast<size_t>(__builtin_popcountll(hits));
        // Stops also when the word holds exactly the wanted number, as the answer is the byte
        // after the last of them, not the end of the word. For two lines in "ab\nc\ndef" the byte
        // loop ends at 5, the 'd'.
        if (n >= lines)
            break;
        lines -= n;
        at += 8;
    }
    for (; lines > 0 && at < end; ++at)
        lines -= text[at] == '\n';
    return at;
}

FileIndex::FileIndex() {
    static const char empty[] = "\n";
    t_.names = std::string_view(empty, 1);
}

FileIndex::FileIndex(const IndexTables& tables, std::shared_ptr<const void> storage, size_t bytes)
    : t_(tables), storage_(std::move(storage)), bytes_(bytes) {
    // The per-entry columns must agree on the number of entries; shorter ones decide.
    const size_t n = std::min({t_.sizes.size(), t_.mtimes.size(), t_.modeIds.size(),
                               t_.nameStarts.size() * size_t{kNameStartEvery}});
    // A kept name start serves 64 entries, so id / kNameStartEvery stays within nameStarts: 130
    // entries with only two starts are cut to 128.
    t_.sizes = t_.sizes.first(n);
    t_.mtimes = t_.mtimes.first(n);
    t_.modeIds = t_.modeIds.first(n);
    if (t_.names.empty()) {
        static const char empty[] = "\n";
        t_.names = std::string_view(empty, 1);
    }
    // Entries without a directory or a host would refer to nothing, so all are dropped and
    // EntryCount() becomes 0.
    if (t_.directories.empty() || t_.hosts.empty()) {
        t_.sizes = {};
        t_.mtimes = {};
        t_.modeIds = {};
    }
}

Host FileIndex::host(uint32_t id) const {
    if (id >= t_.hosts.size())
        return {};
    const HostRecord& h = t_.hosts[id];
    return Host{Slice(t_.hostText, h.nameOffset, h.nameLength),
                Slice(t_.hostText, h.addressOffset, h.addressLength), h.updated};
}

Entry FileIndex::entry(uint32_t id) const {
    Entry e{};
    if (id >= EntryCount())
        return e;
    e.id = id;
    // Finds the first directory that starts after the id; the one before it owns the entry. With
    // first entries 0, 5, 5, 9, id 5 gives directory 2: directory 1 is empty, shares its start
    // with the next one and is stepped over. This needs firstEntry in ascending order.
    auto it = std::upper_bound(
        t_.directories.begin(), t_.directories.end(), id,
        [](uint32_t value, const DirectoryRecord& d) { return value < d.firstEntry; });
    e.directory =
        it == t_.directories.begin() ? 0 : static_cast<uint32_t>(it - t_.directories.begin() - 1);
    e.size = t_.sizes[id];
    // If bigSizes has no record for the entry, the size stays at the marker value, 4294967295.
    if (e.size == kBigSize) {
        auto big =
            std::lower_bound(t_.bigSizes.begin(), t_.bigSizes.end(), id,
                             [](const BigSize& b, uint32_t value) { return b.entry < value; });
        if (big != t_.bigSizes.end() && big->entry == id)
            e.size = big->size;
    }
    e.mtime = t_.mtimes[id];
    e.mode = t_.modeIds[id];
    return e;
}

// An unknown directory gives host 0 and a stored number past the table gives the last host, so
// with at least one host the result is a valid id.
uint32_t FileIndex::HostOfDirectory(uint32_t directory) const {
    if (directory >= t_.directories.size() || t_.hosts.empty())
        return 0;
    return std::min<uint32_t>(t_.directories[directory].host,
                              static_cast<uint32_t>(t_.hosts.size() - 1));
}

std::string_view FileIndex::DirectoryPath(uint32_t directory) const {
    if (directory >= t_.directories.size())
        return {};
    const DirectoryRecord& d = t_.directories[directory];
    return Slice(t_.pathText, d.pathOffset, d.pathLength);
}

// Goes to the kept start of the entry's block and skips one line feed for each entry before it
// there: entry 130 takes start 130 / 64 = 2 and skips 130 % 64 = 2. An unknown id gives the
// arena's size, which name() turns into an empty view.
size_t FileIndex::NameStart(uint32_t id) const {
    if (id >= EntryCount())
        return t_.names.size();
    const char* base = t_.names.data();
    const size_t end = t_.names.size();
    size_t at = std::min<uint64_t>(t_.nameStarts[id / kNameStartEvery], end);
    return SkipLines(base, at, end, id % kNameStartEvery);
}

std::string_view FileIndex::name(uint32_t id) const {
    const size_t start = NameStart(id);
    const size_t end = t_.names.size();
    if (start >= end)
        return {};
    const void* lf = std::memchr(t_.names.data() + start, '\n', end - start);
    const size_t stop =
        lf ? static_cast<size_t>(static_cast<const char*>(lf) - t_.names.data()) : end;
    return t_.names.substr(start, stop - start);
}

std::string_view FileIndex::mode(const Entry& e) const {
    if (e.mode >= t_.modes.size())
        return "----------";
    return Slice(t_.modeText, t_.modes[e.mode].offset, t_.modes[e.mode].length);
}

EntryKind FileIndex::Kind(const Entry& e) const {
    const std::string_view m = mode(e);
    if (!m.empty() && m[0] == 'd')
        return EntryKind::Directory;
    if (!m.empty() && m[0] == 'l')
        return EntryKind::Link;
    return EntryKind::File;
}

// The reverse of NameStart: each line feed between the block's kept start and the offset is one
// entry passed. In the arena "\nab\nc\n" with the start 1, offset 4 has one before it and gives
// entry 1; offset 3, the line feed after "ab", does not count itself and gives entry 0.
uint32_t FileIndex::EntryAt(size_t offset) const {
    if (EntryCount() == 0)
        return 0;
    auto it = std::upper_bound(t_.nameStarts.begin(), t_.nameStarts.end(), uint64_t{offset});
    const size_t block = it == t_.nameStarts.begin() ? 0 : it - t_.nameStarts.begin() - 1;
    const size_t from = std::min<uint64_t>(t_.nameStarts[block], t_.names.size());
    const size_t to = std::min(offset, t_.names.size());
    const size_t id =
        block * kNameStartEvery +
        (from < to ? CountLineFeeds(t_.names.data() + from, t_.names.data() + to) : 0);
    // An offset at the arena's end has the last line feed behind it and would count one entry too
    // many.
    return static_cast<uint32_t>(std::min(id, EntryCount() - 1));
}

uint32_t EntryLocator::EntryStartingAt(size_t start) {
    const std::string_view names = index_.names();
    // Counts on from the last name if the next is less than 4096 bytes further; a longer gap or a
    // step back goes to the binary search in EntryAt, and so does the first call, as lastStart_
    // begins at SIZE_MAX. One line feed between the two names makes entry 1 into entry 2.
    if (lastStart_ <= start && start - lastStart_ < 4096) {
        lastId_ += static_cast<uint32_t>(CountLineFeeds(
            names.data() + lastStart_, names.data() + std::min(start, names.size())));
        lastId_ = static_cast<uint32_t>(
            std::min<size_t>(lastId_, index_.EntryCount() ? index_.EntryCount() - 1 : 0));
    } else {
        lastId_ = index_.EntryAt(start);
    }
    lastStart_ = start;
    return lastId_;
}

IndexBuilder::IndexBuilder() : names_("\n") {}

uint32_t IndexBuilder::AddHost(std::string_view name, std::string_view address, int64_t updated) {
    if (hostText_.size() + name.size() + address.size() > UINT32_MAX || hosts_.size() >= UINT32_MAX)
        throw std::length_error("the index is full");
    HostRecord h{};
    h.updated = updated;
    h.nameOffset = static_cast<uint32_t>(hostText_.size());
    h.nameLength = static_cast<uint32_t>(name.size());
    hostText_.append(name);
    h.addressOffset = static_cast<uint32_t>(hostText_.size());
    h.addressLength = static_cast<uint32_t>(address.size());
    hostText_.append(address);
    h.firstDirectory = static_cast<uint32_t>(directories_.size());
    hosts_.push_back(h);
    return static_cast<uint32_t>(hosts_.size() - 1);
}

// A directory stores no end: its range runs from the present entry count to the next directory's
// firstEntry, so its entries must be added before the next directory.
uint32_t IndexBuilder::AddDirectory(std::string_view path) {
    if (hosts_.empty())
        throw std::logic_error("a directory needs a host");
    if (pathText_.size() + path.size() > UINT32_MAX || directories_.size() >= UINT32_MAX)
        throw std::length_error("the index is full");
    directories_.push_back(DirectoryRecord{
        static_cast<uint32_t>(sizes_.size()), static_cast<uint32_t>(hosts_.size() - 1),
        static_cast<uint32_t>(pathText_.size()), static_cast<uint32_t>(path.size())});
    pathText_.append(path);
    return static_cast<uint32_t>(directories_.size() - 1);
}

uint16_t IndexBuilder::ModeId(std::string_view mode) {
    auto text = [&](size_t i) {
        return std::string_view(modeText_).substr(modes_[i].offset, modes_[i].length);
    };
    // Listings use few distinct mode strings, mostly the same one many times in a row.
    if (lastMode_ < modes_.size() && text(lastMode_) == mode)
        return lastMode_;
    for (size_t i = 0; i < modes_.size(); ++i)
        if (text(i) == mode)
            return lastMode_ = static_cast<uint16_t>(i);
    if (modes_.size() >= UINT16_MAX)
        return 0;
    modes_.push_back(
        TextRecord{static_cast<uint32_t>(modeText_.size()), static_cast<uint32_t>(mode.size())});
    modeText_.append(mode);
    return lastMode_ = static_cast<uint16_t>(modes_.size() - 1);
}

void IndexBuilder::AddEntry(std::string_view name, std::string_view mode, uint64_t size,
                            int64_t mtime) {
    if (directories_.empty())
        throw std::logic_error("an entry needs a directory");
    if (sizes_.size() >= UINT32_MAX - 1)
        throw std::length_error("the index is full");
    if (name.size() > UINT16_MAX)
        name = name.substr(0, UINT16_MAX);
    // Taken before the name is appended, while the arena's size is still the place where this name
    // will start.
    if (sizes_.size() % kNameStartEvery == 0)
        nameStarts_.push_back(names_.size());
    const size_t at = names_.size();
    names_.append(name);
    // A line feed inside a name would count as one more entry in NameStart and EntryAt and shift
    // the ids after it.
    for (size_t i = at; i < names_.size(); ++i)
        if (names_[i] == '\n' || names_[i] == '\0')
            names_[i] = '?';
    names_.push_back('\n');
    // A size of exactly 4294967295 goes here too, as that value is the marker. Ids only grow, so
    // bigSizes stays sorted for the search in entry().
    if (size >= kBigSize) {
        bigSizes_.push_back(BigSize{static_cast<uint32_t>(sizes_.size()), 0, size});
        sizes_.push_back(kBigSize);
    } else {
        sizes_.push_back(static_cast<uint32_t>(size));
    }
    mtimes_.push_back(static_cast<uint32_t>(std::clamp<int64_t>(mtime, 0, UINT32_MAX)));
    modeIds_.push_back(ModeId(mode));
}

// Mode strings are not marked: those of a dropped listing stay in the table, so mode numbers and
// lastMode_ remain valid after RollBack.
IndexBuilder::Mark IndexBuilder::mark() const {
    return Mark{hosts_.size(),    directories_.size(), sizes_.size(),   hostText_.size(),
                pathText_.size(), names_.size(),       bigSizes_.size()};
}

void IndexBuilder::RollBack(const Mark& m) {
    hosts_.resize(m.hosts);
    directories_.resize(m.directories);
    sizes_.resize(m.entries);
    mtimes_.resize(m.entries);
    modeIds_.resize(m.entries);
    // One start for each block begun: 128 entries keep (128 + 63) / 64 = 2, and 129 keep 3.
    nameStarts_.resize((m.entries + kNameStartEvery - 1) / kNameStartEvery);
    hostText_.resize(m.hostText);
    pathText_.resize(m.pathText);
    names_.resize(m.names);
    bigSizes_.resize(m.bigSizes);
    // What a dropped listing grew the tables to goes back: the listings after it, and the
    // writing of the index, may need that memory (a listing is dropped when it did not fit).
    hosts_.shrink_to_fit();
    directories_.shrink_to_fit();
    sizes_.shrink_to_fit();
    mtimes_.shrink_to_fit();
    modeIds_.shrink_to_fit();
    nameStarts_.shrink_to_fit();
    hostText_.shrink_to_fit();
    pathText_.shrink_to_fit();
    names_.shrink_to_fit();
    bigSizes_.shrink_to_fit();
}

IndexTables IndexBuilder::tables() const {
    IndexTables t;
    t.hosts = hosts_;
    t.hostText = hostText_;
    t.directories = directories_;
    t.pathText = pathText_;
    t.modes = modes_;
    t.modeText = modeText_;
    t.sizes = sizes_;
    t.mtimes = mtimes_;
    t.modeIds = modeIds_;
    t.bigSizes = bigSizes_;
    t.nameStarts = nameStarts_;
    t.names = names_;
    return t;
}

// The storage sits behind a shared pointer and keeps its address, so the views stay valid when the
// index is copied. The builder is replaced by a new one at the end, since a moved-from names_
// would lack its leading line feed.
FileIndex IndexBuilder::Build() {
    auto s = std::make_shared<BuiltStorage>();
    s->hosts = std::move(hosts_);
    s->hostText = std::move(hostText_);
    s->directories = std::move(directories_);
    s->pathText = std::move(pathText_);
    s->modes = std::move(modes_);
    s->modeText = std::move(modeText_);
    s->sizes = std::move(sizes_);
    s->mtimes = std::move(mtimes_);
    s->modeIds = std::move(modeIds_);
    s->bigSizes = std::move(bigSizes_);
    s->nameStarts = std::move(nameStarts_);
    s->names = std::move(names_);
    for (auto* v : {&s->sizes, &s->mtimes})
        v->shrink_to_fit();
    s->modeIds.shrink_to_fit();
    s->names.shrink_to_fit();
    s->nameStarts.shrink_to_fit();
    s->directories.shrink_to_fit();
    s->pathText.shrink_to_fit();
    // The views are taken after the last shrink_to_fit, which may move a table and leave earlier
    // views dangling.
    IndexTables t;
    t.hosts = s->hosts;
    t.hostText = s->hostText;
    t.directories = s->directories;
    t.pathText = s->pathText;
    t.modes = s->modes;
    t.modeText = s->modeText;
    t.sizes = s->sizes;
    t.mtimes = s->mtimes;
    t.modeIds = s->modeIds;
    t.bigSizes = s->bigSizes;
    t.nameStarts = s->nameStarts;
    t.names = s->names;
    const size_t bytes =
        s->hosts.capacity() * sizeof(HostRecord) + s->hostText.capacity() +
        s->directories.capacity() * sizeof(DirectoryRecord) + s->pathText.capacity() +
        s->modes.capacity() * sizeof(TextRecord) + s->modeText.capacity() +
        (s->sizes.capacity() + s->mtimes.capacity()) * sizeof(uint32_t) +
        s->modeIds.capacity() * sizeof(uint16_t) + s->bigSizes.capacity() * sizeof(BigSize) +
        s->nameStarts.capacity() * sizeof(uint64_t) + s->names.capacity();
    *this = IndexBuilder();
    return FileIndex(t, std::move(s), bytes);
}

} // namespace trovanda::archie
