#include "archie/file_index.h"

#include <algorithm>
#include <stdexcept>

namespace trovanda::archie {

uint32_t FileIndex::addHost(std::string name, std::string address, int64_t updated) {
    hosts_.push_back(Host{std::move(name), std::move(address), updated});
    return static_cast<uint32_t>(hosts_.size() - 1);
}

uint32_t FileIndex::addDirectory(std::string_view path) {
    if (hosts_.empty())
        throw std::logic_error("a directory needs a host");
    if (paths_.size() + path.size() > UINT32_MAX || directories_.size() >= UINT32_MAX)
        throw std::length_error("the index is full");
    directories_.push_back(Directory{static_cast<uint32_t>(hosts_.size() - 1),
                                     static_cast<uint32_t>(paths_.size()),
                                     static_cast<uint32_t>(path.size())});
    paths_.append(path);
    return static_cast<uint32_t>(directories_.size() - 1);
}

uint16_t FileIndex::modeId(std::string_view mode) {
    // Listings use few distinct mode strings, mostly the same one many times in a row.
    if (lastMode_ < modes_.size() && modes_[lastMode_] == mode)
        return lastMode_;
    for (size_t i = 0; i < modes_.size(); ++i)
        if (modes_[i] == mode)
            return lastMode_ = static_cast<uint16_t>(i);
    if (modes_.size() >= UINT16_MAX)
        return 0;
    modes_.emplace_back(mode);
    return lastMode_ = static_cast<uint16_t>(modes_.size() - 1);
}

void FileIndex::addEntry(uint32_t directory, std::string_view name, std::string_view mode,
                         uint64_t size, int64_t mtime) {
    if (name.size() > UINT16_MAX)
        name = name.substr(0, UINT16_MAX);
    if (names_.size() + name.size() + 1 > UINT32_MAX)
        throw std::length_error("the index is full");
    Entry e;
    e.nameOffset = static_cast<uint32_t>(names_.size());
    e.directory = directory;
    e.size = size;
    e.mtime = static_cast<uint32_t>(std::clamp<int64_t>(mtime, 0, UINT32_MAX));
    e.nameLength = static_cast<uint16_t>(name.size());
    e.mode = modeId(mode);
    for (char c : name) {
        if (c == '\n' || c == '\0')
            c = '?';
        names_.push_back(c);
        folded_.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    names_.push_back('\n');
    folded_.push_back('\n');
    entries_.push_back(e);
}

void FileIndex::shrink() {
    hosts_.shrink_to_fit();
    directories_.shrink_to_fit();
    paths_.shrink_to_fit();
    entries_.shrink_to_fit();
    names_.shrink_to_fit();
    folded_.shrink_to_fit();
}

std::string_view FileIndex::directoryPath(uint32_t directory) const {
    const Directory& d = directories_[directory];
    return std::string_view(paths_).substr(d.pathOffset, d.pathLength);
}

EntryKind FileIndex::kind(const Entry& e) const {
    const std::string& m = modes_[e.mode];
    if (!m.empty() && m[0] == 'd')
        return EntryKind::Directory;
    if (!m.empty() && m[0] == 'l')
        return EntryKind::Link;
    return EntryKind::File;
}

uint32_t FileIndex::entryAt(size_t offset) const {
    auto it = std::upper_bound(entries_.begin(), entries_.end(), offset,
                               [](size_t value, const Entry& e) { return value < e.nameOffset; });
    if (it == entries_.begin())
        return 0;
    return static_cast<uint32_t>(it - entries_.begin() - 1);
}

uint32_t FileIndex::firstEntryFrom(size_t offset) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), offset,
                               [](const Entry& e, size_t value) { return e.nameOffset < value; });
    return static_cast<uint32_t>(it - entries_.begin());
}

size_t FileIndex::memoryBytes() const {
    size_t bytes = sizeof(*this);
    for (const Host& h : hosts_)
        bytes += sizeof(Host) + h.name.capacity() + h.address.capacity();
    bytes += directories_.capacity() * sizeof(Directory) + paths_.capacity();
    bytes += entries_.capacity() * sizeof(Entry) + names_.capacity() + folded_.capacity();
    for (const std::string& m : modes_)
        bytes += sizeof(std::string) + m.capacity();
    return bytes;
}

} // namespace trovanda::archie
