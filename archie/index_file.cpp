/*
 * Stores a built index as one file of aligned tables and maps such a file back, with the index's
 * spans pointing straight into the mapping. Writing fills a temporary file, tables first and
 * header last, and renames it over the target, so that the path never shows a half-written index.
 * Opening checks the header, then the place of each table, and only then makes spans. The tables'
 * own checksums are merely noted at that point and are compared when a Verify method is called.
 * Failures to write or open throw IndexFileError, while the Verify methods return a message, empty
 * when all matches.
 */
#include "archie/index_file.h"

#include "archie/trigram_index.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace trovanda::archie {

namespace {

// Opening compares all eight bytes, IsIndexFile only the first four.
constexpr char kMagic[8] = {'\x89', 'T', 'A', 'I', '\r', '\n', '\x1a', '\n'};
// Written in the machine's own order; a machine of the opposite order reads it as 0x04030201 and
// refuses the file.
constexpr uint32_t kByteOrder = 0x01020304;
// A mapping starts on a page boundary, so a table at a multiple of 64 is aligned for the record
// types that SpanAt casts it to.
constexpr size_t kAlignment = 64;

// The values are positions in the header's table array and in the three arrays below, so a change
// of order changes the file format. A version 1 header stops after Names, which is why later
// tables stand behind it.
enum Table : unsigned {
    Hosts,
    HostText,
    Directories,
    PathText,
    Modes,
    ModeText,
    Sizes,
    Mtimes,
    ModeIds,
    BigSizes,
    NameStarts,
    Names,
    Trigrams, // from version 2 on
    Postings,
    TableCount
};
constexpr unsigned kVersion1Tables = Names + 1;

// 12 tables for version 1, 14 for any other number; CheckedHeader and WriteIndexFile therefore
// check the version's range before they call this.
unsigned TablesOfVersion(uint32_t version) {
    return version == 1 ? kVersion1Tables : TableCount;
}
constexpr const char* tableNames[TableCount] = {"host table",      "host names",  "directory table",
                                                "directory paths", "mode table",  "mode strings",
                                                "size column",     "time column", "mode column",
                                                "large sizes",     "name starts", "names",
                                                "trigram table",   "posting lists"};
// Every find reads these whole (the domain restriction reads every host, a hit's mode line its
// mode); they are a few kilobytes whatever the number of entries.
constexpr bool readWhole[TableCount] = {true,  true,  false, false, true,  true,  false,
                                        false, false, false, false, false, false, false};
// Stored with each table and compared on opening, so a file whose records have another size than
// this build's is refused instead of misread.
constexpr uint32_t elementSizes[TableCount] = {sizeof(HostRecord),      1,
                                               sizeof(DirectoryRecord), 1,
                                               sizeof(TextRecord),      1,
                                               sizeof(uint32_t),        sizeof(uint32_t),
                                               sizeof(uint16_t),        sizeof(BigSize),
                                               sizeof(uint64_t),        1,
                                               sizeof(TrigramRecord),   1};

// The offset counts from the start of the file and the length is in bytes, not records; the
// checksum covers the table without the padding after it.
struct TablePlace {
    uint64_t offset;
    uint64_t length;
    uint32_t crc;
    uint32_t elementSize;
};

// Written and read as raw memory, so the order and width of the fields are the file format. The
// fields before the tables take 40 bytes and each table place 24, which makes 376 bytes in all, or
// 328 for version 1.
struct Header {
    char magic[8];
    uint32_t version;
    uint32_t byteOrder;
    uint64_t fileSize;
    uint64_t entryCount;
    uint32_t tableCount;
    uint32_t headerCrc; // of the header with this field 0
    TablePlace tables[TableCount];
};

// zlib's crc32 takes a 32-bit length, so longer data goes in pieces of at most 1 GiB, each
// continuing the checksum of the one before; the result is that of a single pass. Empty data gives
// 0.
uint32_t CrcOf(const void* data, size_t length) {
    uLong crc = crc32(0, nullptr, 0);
    const Bytef* at = static_cast<const Bytef*>(data);
    while (length > 0) {
        const uInt piece = static_cast<uInt>(std::min<size_t>(length, 1u << 30));
        crc = crc32(crc, at, piece);
        at += piece;
        length -= piece;
    }
    return static_cast<uint32_t>(crc);
}

// A version 1 header ends after its twelve table places.
size_t HeaderBytes(uint32_t version) {
    return offsetof(Header, tables) + TablesOfVersion(version) * sizeof(TablePlace);
}

// The header comes by value, so clearing the field leaves the caller's checksum as it was, and
// CheckedHeader can compare the two.
uint32_t HeaderCrc(Header header) {
    header.headerCrc = 0;
    return CrcOf(&header, HeaderBytes(header.version));
}

// The views point into the tables given and copy nothing, so they last only as long as what those
// tables refer to.
std::string_view BytesOf(const IndexTables& t, unsigned table) {
    auto span = [](auto s) {
        return std::string_view(reinterpret_cast<const char*>(s.data()), s.size_bytes());
    };
    switch (table) {
    case Hosts:
        return span(t.hosts);
    case HostText:
        return t.hostText;
    case Directories:
        return span(t.directories);
    case PathText:
        return t.pathText;
    case Modes:
        return span(t.modes);
    case ModeText:
        return t.modeText;
    case Sizes:
        return span(t.sizes);
    case Mtimes:
        return span(t.mtimes);
    case ModeIds:
        return span(t.modeIds);
    case BigSizes:
        return span(t.bigSizes);
    case NameStarts:
        return span(t.nameStarts);
    case Trigrams:
        return span(t.trigrams);
    case Postings:
        return t.postings;
    default:
        return t.names;
    }
}

// Made beside the target, because rename works only within one file system. Unless Keep was called
// the destructor removes it, so an exception at any point of the writing leaves no stray file.
class TemporaryFile {
  public:
    explicit TemporaryFile(const std::string& target) : name_(target + ".tmp-XXXXXX") {
        // mkstemp writes the name it chose over the X's, so name_ then holds the real one.
        fd_ = ::mkstemp(name_.data());
        if (fd_ < 0)
            throw IndexFileError("cannot write " + target + ": " + std::strerror(errno));
    }
    ~TemporaryFile() {
        if (fd_ >= 0)
            ::close(fd_);
        if (!kept_)
            ::unlink(name_.c_str());
    }
    int fd() const { return fd_; }
    const std::string& name() const { return name_; }
    void Keep() { kept_ = true; }

  private:
    std::string name_;
    int fd_ = -1;
    bool kept_ = false;
};

// Writes at the given position whatever was written before, which lets the header go in last at 0.
// A short write continues where it stopped, an interrupted one is repeated, and a return of 0
// counts as failure so that the loop cannot run forever.
void WriteAll(int fd, const void* data, size_t length, uint64_t at, const std::string& target) {
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t n =
            ::pwrite(fd, p, std::min<size_t>(length, 1 << 26), static_cast<off_t>(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw IndexFileError("cannot write " + target + ": " + std::strerror(errno));
        p += n;
        at += static_cast<uint64_t>(n);
        length -= static_cast<size_t>(n);
    }
}

// Checks nothing itself: CheckTablePlaces must have passed first. The span is valid only while the
// file stays mapped.
template <typename T>
std::span<const T> SpanAt(const unsigned char* base, const TablePlace& place) {
    return {reinterpret_cast<const T*>(base + place.offset), place.length / sizeof(T)};
}

// An index file open for reading, closed when this goes.
struct ReadOnlyFile {
    explicit ReadOnlyFile(const std::string& path)
        : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (fd < 0)
            throw IndexFileError("cannot read " + path + ": " + std::strerror(errno));
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            // A constructor that throws gets no destructor call, so the descriptor is closed here,
            // and errno is saved first because close may change it.
            const int error = errno;
            ::close(fd);
            throw IndexFileError("cannot read " + path + ": " + std::strerror(error));
        }
        size = static_cast<size_t>(st.st_size);
    }
    ~ReadOnlyFile() { ::close(fd); }
    // A copy would close the same descriptor a second time.
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    int fd;
    size_t size = 0;
};

// The header, once it is known to be a whole, undamaged header of this format and machine
// that describes a file of the size this one has.
Header CheckedHeader(const ReadOnlyFile& in, const std::string& path) {
    // The order of the checks matters: the byte order must be right before the version can be
    // read, and the version tells how many bytes the checksum covers.
    Header header{};
    // Asks for the longest header. A short file gives fewer bytes, so got is tested before the
    // fields are used, and a failed read, -1, falls under the test for fewer than 8.
    const ssize_t got = ::pread(in.fd, &header, sizeof header, 0);
    if (got < 8 || std::memcmp(header.magic, kMagic, sizeof kMagic) != 0)
        throw IndexFileError(path + ": not a trovanda-archie index file");
    auto truncated = [&] {
        return IndexFileError(path + ": the index file is truncated (" + std::to_string(in.size) +
                              " bytes, less than its header); rebuild it");
    };
    if (static_cast<size_t>(got) < offsetof(Header, tables))
        throw truncated();
    if (header.byteOrder != kByteOrder)
        throw IndexFileError(path + ": an index written on a machine of another byte order; "
                                    "rebuild it here");
    if (header.version < kOldestIndexFormatVersion || header.version > kIndexFormatVersion)
        throw IndexFileError(path + ": an index file of format version " +
                             std::to_string(header.version) +
                             "; this trovanda-archie reads versions " +
                             std::to_string(kOldestIndexFormatVersion) + " to " +
                             std::to_string(kIndexFormatVersion) +
                             " (rebuild it with trovanda-archie index)");
    if (static_cast<size_t>(got) < HeaderBytes(header.version))
        throw truncated();
    if (header.headerCrc != HeaderCrc(header) ||
        header.tableCount != TablesOfVersion(header.version))
        throw IndexFileError(path + ": the index file's header is damaged (checksum); rebuild it");
    // Catches a file cut off or added to after writing, which the header's own checksum cannot
    // show.
    if (header.fileSize != in.size)
        throw IndexFileError(path + ": the index file is " +
                             (in.size < header.fileSize ? "truncated" : "longer than written") +
                             " (" + std::to_string(in.size) + " bytes of " +
                             std::to_string(header.fileSize) + "); rebuild it");
    return header;
}

// Every table aligned, inside the file and a whole number of its records.
void CheckTablePlaces(const Header& header, size_t size, const std::string& path) {
    for (unsigned table = 0; table < header.tableCount; ++table) {
        const TablePlace& p = header.tables[table];
        // The length is compared with what is left after the offset because a sum could wrap:
        // offset 128 plus length 2^64 - 64 gives 64, which would pass. The offset test comes first
        // so that the subtraction cannot go below zero, and the element size is matched with its
        // nonzero constant before it divides.
        if (p.offset % kAlignment != 0 || p.offset > size || p.length > size - p.offset ||
            p.elementSize != elementSizes[table] || p.length % p.elementSize != 0)
            throw IndexFileError(path + ": the index file's " + tableNames[table] +
                                 " lies outside the file; rebuild it");
    }
}

// The tables over the mapped file, once the names arena is whole.
IndexTables TablesAt(const unsigned char* base, const Header& header, const std::string& path) {
    auto text = [&](unsigned table) {
        return std::string_view(reinterpret_cast<const char*>(base + header.tables[table].offset),
                                header.tables[table].length);
    };
    IndexTables t;
    t.hosts = SpanAt<HostRecord>(base, header.tables[Hosts]);
    t.hostText = text(HostText);
    t.directories = SpanAt<DirectoryRecord>(base, header.tables[Directories]);
    t.pathText = text(PathText);
    t.modes = SpanAt<TextRecord>(base, header.tables[Modes]);
    t.modeText = text(ModeText);
    t.sizes = SpanAt<uint32_t>(base, header.tables[Sizes]);
    t.mtimes = SpanAt<uint32_t>(base, header.tables[Mtimes]);
    t.modeIds = SpanAt<uint16_t>(base, header.tables[ModeIds]);
    t.bigSizes = SpanAt<BigSize>(base, header.tables[BigSizes]);
    t.nameStarts = SpanAt<uint64_t>(base, header.tables[NameStarts]);
    t.names = text(Names);
    // A version 1 file has 12 tables, which is not above Postings (13), so its trigram and posting
    // views stay empty.
    if (header.tableCount > Postings) {
        t.trigrams = SpanAt<TrigramRecord>(base, header.tables[Trigrams]);
        t.postings = text(Postings);
    }
    // The arena ends in "\n" and the NUL written after it.
    if (t.names.size() < 2 || t.names.back() != '\0' || t.names[t.names.size() - 2] != '\n' ||
        t.names.front() != '\n' || t.sizes.size() != header.entryCount) {
        throw IndexFileError(path + ": the index file's names are damaged; rebuild it");
    }
    // The view leaves the NUL out, but it stays in the mapping right behind the last line feed.
    t.names.remove_suffix(1);
    return t;
}

} // namespace

// Tables are laid one after another from a running position `at`, each place being noted in the
// header held in memory. That header is written only when all places, the file size and its own
// checksum are known.
void WriteIndexFile(const FileIndex& index, const std::string& path, uint32_t version) {
    if (version < kOldestIndexFormatVersion || version > kIndexFormatVersion)
        throw IndexFileError("cannot write " + path + ": no index format version " +
                             std::to_string(version));
    const IndexTables& t = index.tables();
    // Zeroed, so a version 1 file, whose header is still written at full size, has zeros in the
    // two places it does not use.
    Header header{};
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.version = version;
    header.byteOrder = kByteOrder;
    header.entryCount = index.EntryCount();
    header.tableCount = TablesOfVersion(version);
    TemporaryFile file(path);
    auto aligned = [](uint64_t at) { return (at + kAlignment - 1) / kAlignment * kAlignment; };
    // The full header's 376 bytes round up to 384, where the first table starts in either version.
    uint64_t at = aligned(sizeof(Header));
    // Writes one table at `at` and moves on to the next multiple of 64: 100 bytes at 384 end at
    // 484, so the next table starts at 512. The gap is never written and reads as zeros.
    auto put = [&](unsigned table, std::string_view bytes) {
        header.tables[table] =
            TablePlace{at, bytes.size(), CrcOf(bytes.data(), bytes.size()), elementSizes[table]};
        WriteAll(file.fd(), bytes.data(), bytes.size(), at, path);
        at = aligned(at + bytes.size());
    };
    for (unsigned table = 0; table < Names; ++table)
        put(table, BytesOf(t, table));
    if (version >= 2) {
        // The posting lists go to the file as they are made; the trigram table after them.
        TablePlace& postings = header.tables[Postings];
        // The place is entered with length 0 and grows with each piece, so offset plus length is
        // always where the next piece goes. `at` stays put meanwhile, and nothing else may be
        // written until the lists are complete.
        postings = TablePlace{at, 0, static_cast<uint32_t>(crc32(0, nullptr, 0)), 1};
        const std::vector<TrigramRecord> trigrams =
            BuildTrigramIndex(index, [&](std::string_view bytes) {
                WriteAll(file.fd(), bytes.data(), bytes.size(), postings.offset + postings.length,
                         path);
                // crc32_z takes a size_t length, so a piece needs no splitting here.
                postings.crc = static_cast<uint32_t>(
                    crc32_z(postings.crc, reinterpret_cast<const Bytef*>(bytes.data()),
                            bytes.size()));
                postings.length += bytes.size();
            });
        // Only now is the length of the postings known, and with it where the trigram table can
        // start.
        at = aligned(at + postings.length);
        put(Trigrams, std::string_view(reinterpret_cast<const char*>(trigrams.data()),
                                       trigrams.size() * sizeof(TrigramRecord)));
    }
    // The names last, a NUL after their last line feed as the built arena has one.
    std::string withNul(t.names);
    withNul.push_back('\0');
    put(Names, withNul);
    header.fileSize = at;
    header.headerCrc = HeaderCrc(header);
    // `at` was rounded up past the last table, so the file is stretched to it; otherwise it would
    // be shorter than the fileSize in its header, and opening it would report it truncated.
    if (::ftruncate(file.fd(), static_cast<off_t>(at)) != 0)
        throw IndexFileError("cannot write " + path + ": " + std::strerror(errno));
    WriteAll(file.fd(), &header, sizeof header, 0, path);
    // mkstemp creates the file readable by its owner alone, so others are given read access here.
    // The sync comes before the rename so that after a crash the new name does not stand for data
    // that never reached the disk.
    if (::fchmod(file.fd(), 0644) != 0 || ::fsync(file.fd()) != 0)
        throw IndexFileError("cannot write " + path + ": " + std::strerror(errno));
    // Replaces an existing index in one step. A process that has the old file mapped keeps it, as
    // its data lives on until unmapped.
    if (::rename(file.name().c_str(), path.c_str()) != 0)
        throw IndexFileError("cannot rename " + file.name() + " to " + path + ": " +
                             std::strerror(errno));
    // Called only after the rename, when the temporary name is gone and there is nothing left to
    // remove.
    file.Keep();
    // The rename itself reaches the disk with the directory.
    const size_t slash = path.find_last_of('/');
    // "dir/x" gives "dir/", "/x" gives "/" and a bare "x" gives ".". A directory that cannot be
    // opened is passed over, as the index is already in place.
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

// Looks at the start only and never throws: an unreadable or shorter file gives false. True says
// nothing of the version or of damage, which Open finds out.
bool IsIndexFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char head[4] = {};
    const ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    return n == 4 && std::memcmp(head, kMagic, 4) == 0;
}

std::shared_ptr<MappedIndexFile> MappedIndexFile::Open(const std::string& path) {
    const ReadOnlyFile in(path);
    const Header header = CheckedHeader(in, path);
    CheckTablePlaces(header, in.size, path);
    // The mapping outlives the descriptor, which `in` closes when this returns.
    void* data = in.size ? ::mmap(nullptr, in.size, PROT_READ, MAP_SHARED, in.fd, 0) : MAP_FAILED;
    const int mapError = errno;
    if (data == MAP_FAILED)
        throw IndexFileError("cannot map " + path + ": " + std::strerror(mapError));

    // From the moment data_ is set the object owns the mapping, so if TablesAt throws, the
    // destructor unmaps it.
    std::shared_ptr<MappedIndexFile> file(new MappedIndexFile);
    file->path_ = path;
    file->version_ = header.version;
    file->data_ = static_cast<const unsigned char*>(data);
    file->size_ = in.size;
    file->tables_ = TablesAt(file->data_, header, path);
    // Only the stored checksums are kept here. Computing them would read every table in full,
    // which opening avoids.
    for (unsigned table = 0; table < header.tableCount; ++table)
        file->checksums_.push_back(Checksum{tableNames[table], header.tables[table].offset,
                                            header.tables[table].length, header.tables[table].crc,
                                            readWhole[table]});
    return file;
}

MappedIndexFile::~MappedIndexFile() {
    if (data_)
        ::munmap(const_cast<unsigned char*>(data_), size_);
}

FileIndex MappedIndexFile::Index() {
    // Hands over a shared_ptr to this object along with the views, because the tables point into
    // the mapping that the destructor removes. shared_from_this needs an object already held by a
    // shared_ptr, as Open returns it.
    return FileIndex(tables_, shared_from_this(), size_);
}

std::string MappedIndexFile::Verify() const {
    return VerifyWhere(false);
}

std::string MappedIndexFile::VerifyTablesReadWhole() const {
    return VerifyWhere(true);
}

// Reads every byte of the tables it checks and stops at the first that does not match. With
// onlyReadWhole set these are the hosts, the modes and their texts, so the cost does not grow with
// the number of entries.
std::string MappedIndexFile::VerifyWhere(bool onlyReadWhole) const {
    for (const Checksum& c : checksums_)
        if ((!onlyReadWhole || c.readWhole) && CrcOf(data_ + c.offset, c.length) != c.crc)
            return path_ + ": the index file is damaged (the checksum of its " + c.table +
                   " does not match); rebuild it";
    return {};
}

} // namespace trovanda::archie
