// The Archie index: every file, directory and link of every FTP host's listing, held compactly,
// in the same tables whether it was just built from listings (IndexBuilder) or is an index file
// mapped into memory (index_file.h).
//
// Names live in one text arena, each name between two line feeds ("\nname\n"), so a substring or
// an exact search is a single scan over the arena and a regular expression runs over it as lines
// (REG_NEWLINE). There is no folded copy: the case-insensitive search folds as it compares
// (case_search.h). Entries stand in listing order: host by host, directory by directory, which
// is the order of an unsorted find, so an entry's directory and host follow from ranges and the
// entry itself is three columns: size, time and mode number (10 bytes). Where a name starts is
// kept for every 64th entry only; the others are found by counting line feeds from there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trovanda::archie {

enum class EntryKind : uint8_t { File, Directory, Link };

// The tables, as they stand in memory and in an index file. All offsets count bytes from the
// start of their arena.
struct HostRecord {
    int64_t updated;                 // time of the listing, seconds since 1970 UTC ("Last updated")
    uint32_t nameOffset, nameLength; // in the host text
    uint32_t addressOffset, addressLength; // in the host text
    uint32_t firstDirectory;
    uint32_t reserved;
};
static_assert(sizeof(HostRecord) == 32);

struct DirectoryRecord {
    uint32_t firstEntry; // entries of a directory are consecutive; an empty one owns none
    uint32_t host;
    uint32_t pathOffset, pathLength; // in the path text
};
static_assert(sizeof(DirectoryRecord) == 16);

struct TextRecord {
    uint32_t offset, length;
};

// A size that does not fit the 32-bit size column (which then holds kBigSize).
struct BigSize {
    uint32_t entry;
    uint32_t reserved;
    uint64_t size;
};
static_assert(sizeof(BigSize) == 16);

// A trigram of the trigram index (trigram_index.h): how many entries hold it and where their
// posting list starts in the postings table (it ends where the next record's starts).
struct TrigramRecord {
    uint32_t key; // the three folded bytes, first one highest
    uint32_t count;
    uint64_t offset;
};
static_assert(sizeof(TrigramRecord) == 16);

constexpr uint32_t kBigSize = UINT32_MAX;
constexpr uint32_t kNameStartEvery = 64; // entries per kept name start

// Everything an index consists of, as views into storage owned elsewhere.
struct IndexTables {
    std::span<const HostRecord> hosts;
    std::string_view hostText;
    std::span<const DirectoryRecord> directories;
    std::string_view pathText;
    std::span<const TextRecord> modes;
    std::string_view modeText;
    std::span<const uint32_t> sizes;      // per entry; kBigSize: look in bigSizes
    std::span<const uint32_t> mtimes;     // per entry, seconds since 1970 UTC
    std::span<const uint16_t> modeIds;    // per entry, into modes
    std::span<const BigSize> bigSizes;    // by entry, ascending
    std::span<const uint64_t> nameStarts; // arena offset of the name of entry k * kNameStartEvery
    std::string_view names;               // "\n" name "\n" name ... "\n"
    // The trigram index, by ascending key; empty in a built index and a version 1 file.
    std::span<const TrigramRecord> trigrams;
    std::string_view postings;
};

struct Host {
    std::string_view name;    // "ftp.uni-bremen.de"
    std::string_view address; // "134.102.228.9"
    int64_t updated = 0;
};

struct Entry {
    uint32_t id;
    uint32_t directory;
    uint64_t size;
    uint32_t mtime; // seconds since 1970 UTC
    uint16_t mode;  // index into the mode table
};

// A read-only index. Copies share the storage, which lives as long as the last copy. Every
// accessor stays inside the tables whatever they hold, so a damaged index file gives wrong
// answers, never a wild read, until its checksums are checked (index_file.h).
class FileIndex {
  public:
    FileIndex(); // empty
    FileIndex(const IndexTables& tables, std::shared_ptr<const void> storage, size_t bytes);

    size_t HostCount() const { return t_.hosts.size(); }
    size_t DirectoryCount() const { return t_.directories.size(); }
    size_t EntryCount() const { return t_.sizes.size(); }

    Host host(uint32_t id) const;
    Entry entry(uint32_t id) const;
    uint32_t HostOfDirectory(uint32_t directory) const;
    uint32_t HostOf(const Entry& e) const { return HostOfDirectory(e.directory); }
    std::string_view DirectoryPath(uint32_t directory) const;
    std::string_view name(uint32_t id) const;
    std::string_view name(const Entry& e) const { return name(e.id); }
    std::string_view mode(const Entry& e) const;
    EntryKind Kind(const Entry& e) const;

    // The arena; a NUL follows its last line feed.
    std::string_view names() const { return t_.names; }
    // Where the name of an entry starts in the arena.
    size_t NameStart(uint32_t id) const;
    // The entry whose name (or the line feed right after it) holds arena position `offset`.
    uint32_t EntryAt(size_t offset) const;

    // Bytes the index occupies (tables and arenas; an index file's size when mapped).
    size_t memoryBytes() const { return bytes_; }
    const IndexTables& tables() const { return t_; }

  private:
    IndexTables t_;
    std::shared_ptr<const void> storage_;
    size_t bytes_ = 0;
};

// Finds the entries of names met in ascending arena order, counting line feeds on from the last
// one instead of starting over from a kept name start.
class EntryLocator {
  public:
    explicit EntryLocator(const FileIndex& index) : index_(index) {}
    // `start` is the first byte of a name.
    uint32_t EntryStartingAt(size_t start);

  private:
    const FileIndex& index_;
    size_t lastStart_ = SIZE_MAX;
    uint32_t lastId_ = 0;
};

// Counts the line feeds in [from, to) of the text.
size_t CountLineFeeds(const char* from, const char* to);
// Where the text goes on after `lines` more line feeds from `at` (`end` if it has fewer).
size_t SkipLines(const char* text, size_t at, size_t end, size_t lines);

// Building an index from listings. A host's directories and entries follow the host; entries go
// into the last directory added. Names longer than 65535 bytes are cut; a line feed or NUL in a
// name becomes '?', as ls -q shows it.
class IndexBuilder {
  public:
    IndexBuilder();

    uint32_t AddHost(std::string_view name, std::string_view address, int64_t updated);
    uint32_t AddDirectory(std::string_view path); // of the last host added
    void AddEntry(std::string_view name, std::string_view mode, uint64_t size, int64_t mtime);

    // A point to go back to: what was added after it is dropped again.
    struct Mark {
        size_t hosts, directories, entries, hostText, pathText, names, bigSizes;
    };
    Mark mark() const;
    void RollBack(const Mark& mark);

    size_t HostCount() const { return hosts_.size(); }
    size_t EntryCount() const { return sizes_.size(); }
    // The tables as they stand (valid until the next change).
    IndexTables tables() const;

    // Hands the tables over to an index; the builder is empty afterwards.
    FileIndex Build();

  private:
    uint16_t ModeId(std::string_view mode);

    std::vector<HostRecord> hosts_;
    std::string hostText_;
    std::vector<DirectoryRecord> directories_;
    std::string pathText_;
    std::vector<TextRecord> modes_;
    std::string modeText_;
    std::vector<uint32_t> sizes_;
    std::vector<uint32_t> mtimes_;
    std::vector<uint16_t> modeIds_;
    std::vector<BigSize> bigSizes_;
    std::vector<uint64_t> nameStarts_;
    std::string names_;
    uint16_t lastMode_ = 0;
};

} // namespace trovanda::archie
