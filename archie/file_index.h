// The Archie index: every file, directory and link of every FTP host's listing, held compactly.
//
// Names live in one text arena, each name between two line feeds ("\nname\n"), so a substring or
// an exact search is a single memmem over the arena and a regular expression runs over it as
// lines (REG_NEWLINE). A second arena holds the same names folded to lower case for the
// case-insensitive search. An entry is 24 bytes; mode strings are kept once each in a small
// table, directories once per directory. Entries stand in listing order: host by host,
// directory by directory, which is the order of an unsorted find.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trovanda::archie {

enum class EntryKind : uint8_t { File, Directory, Link };

struct Host {
    std::string name;    // "ftp.uni-bremen.de"
    std::string address; // "134.102.228.9"
    int64_t updated = 0; // time of the listing, seconds since 1970 UTC ("Last updated")
};

struct Entry {
    uint32_t nameOffset; // first byte of the name in names() and foldedNames()
    uint32_t directory;  // index into the directory table
    uint64_t size;
    uint32_t mtime; // seconds since 1970 UTC
    uint16_t nameLength;
    uint16_t mode; // index into the mode string table
};
static_assert(sizeof(Entry) == 24);

class FileIndex {
  public:
    // Building. A host's directories and entries follow the host; an entry's directory must be
    // one of the current host. Names longer than 65535 bytes are cut; a line feed in a name
    // becomes '?', as ls -q shows it.
    uint32_t addHost(std::string name, std::string address, int64_t updated);
    uint32_t addDirectory(std::string_view path); // of the last host added
    void addEntry(uint32_t directory, std::string_view name, std::string_view mode, uint64_t size,
                  int64_t mtime);
    // Gives back the spare capacity of the tables once everything is added.
    void shrink();

    size_t hostCount() const { return hosts_.size(); }
    size_t directoryCount() const { return directories_.size(); }
    size_t entryCount() const { return entries_.size(); }

    const Host& host(uint32_t id) const { return hosts_[id]; }
    const Entry& entry(uint32_t id) const { return entries_[id]; }
    uint32_t hostOfDirectory(uint32_t directory) const { return directories_[directory].host; }
    std::string_view directoryPath(uint32_t directory) const;
    std::string_view name(const Entry& e) const {
        return {names_.data() + e.nameOffset, e.nameLength};
    }
    std::string_view mode(const Entry& e) const { return modes_[e.mode]; }
    EntryKind kind(const Entry& e) const;
    uint32_t hostOf(const Entry& e) const { return directories_[e.directory].host; }

    // The arenas: "\n" name "\n" name "\n" ... with a terminating NUL after the last line feed.
    std::string_view names() const { return names_; }
    std::string_view foldedNames() const { return folded_; }
    const char* namesCString() const { return names_.c_str(); }
    // The entry whose name (or the line feed right after it) holds arena position `offset`.
    uint32_t entryAt(size_t offset) const;
    // The first entry whose name starts at or after `offset`; entryCount() when none.
    uint32_t firstEntryFrom(size_t offset) const;

    // Bytes of memory the index holds (tables and arenas, by their capacity).
    size_t memoryBytes() const;

  private:
    struct Directory {
        uint32_t host;
        uint32_t pathOffset;
        uint32_t pathLength;
    };
    uint16_t modeId(std::string_view mode);

    std::vector<Host> hosts_;
    std::vector<Directory> directories_;
    std::string paths_;
    std::vector<Entry> entries_;
    std::string names_ = "\n";
    std::string folded_ = "\n";
    std::vector<std::string> modes_;
    uint16_t lastMode_ = 0;
};

} // namespace trovanda::archie
