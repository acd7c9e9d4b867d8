// The index file: an index written once by `trovanda-archie index` and mapped into memory by the
// server, so that starting needs no parsing and every session reads the one mapping.
//
// Layout (native byte order, which the header records): a header, then the tables of IndexTables
// one after the other (the names last), each starting at a multiple of 64 bytes: twelve in
// version 1, fourteen with the trigram index in version 2. The header holds the
// format version, the file's size, each table's place, length and CRC-32, and a CRC-32 of the
// header itself. Opening checks the header and the tables' places, which costs the same for any
// size; the tables' checksums are checked by Verify(), which reads the whole file, so the server
// runs it beside the first sessions rather than before them. A one-shot find checks only the
// small tables that every find reads whole (VerifyTablesReadWhole()); the rest it reads in
// part, and every look-up stays inside the tables whatever they hold.
//
// A file is written under a temporary name in the same directory, flushed to disk and renamed
// over the old one: a crash while indexing leaves the old index as it was. Never copy a new
// index over an index a server has mapped: rename it into place.
#pragma once

#include "archie/file_index.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace trovanda::archie {

// Version 2 adds the trigram index (trigram_index.h); a version 1 file still opens, and its
// finds read every name.
constexpr uint32_t kIndexFormatVersion = 2;
constexpr uint32_t kOldestIndexFormatVersion = 1;

// What is wrong with an index file; the message names the file.
class IndexFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Writes the index to `path` (temporary name, flush, rename), in the given format version (an
// older one only to test that such files still open). Throws IndexFileError.
void WriteIndexFile(const FileIndex& index, const std::string& path,
                    uint32_t version = kIndexFormatVersion);

// True when the file starts as an index file does (whatever its version or state).
bool IsIndexFile(const std::string& path);

class MappedIndexFile : public std::enable_shared_from_this<MappedIndexFile> {
  public:
    // Maps the file and checks its header. Throws IndexFileError: not an index file, another
    // version, a damaged header, a file shorter or longer than its header says.
    static std::shared_ptr<MappedIndexFile> Open(const std::string& path);
    ~MappedIndexFile();
    MappedIndexFile(const MappedIndexFile&) = delete;
    MappedIndexFile& operator=(const MappedIndexFile&) = delete;

    // The index, sharing this mapping (which stays until the last copy is gone).
    FileIndex Index();
    // Checks every table's CRC-32: empty when all agree, else the message.
    std::string Verify() const;
    // The same for the tables a find reads whole (the hosts and the modes), which are small.
    std::string VerifyTablesReadWhole() const;
    const std::string& path() const { return path_; }
    uint32_t version() const { return version_; }
    size_t size() const { return size_; }

  private:
    MappedIndexFile() = default;

    std::string path_;
    uint32_t version_ = 0;
    const unsigned char* data_ = nullptr;
    size_t size_ = 0;
    IndexTables tables_;
    struct Checksum {
        const char* table;
        uint64_t offset, length;
        uint32_t crc;
        bool readWhole; // by every find
    };
    std::string VerifyWhere(bool onlyReadWhole) const;
    std::vector<Checksum> checksums_;
};

} // namespace trovanda::archie
