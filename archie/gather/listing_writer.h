// Writing a gathered listing: gzip-compressed ls-lR text with the host headers first, into a part
// file that is flushed to disk before it is closed, so that the rename that puts it in place
// never exposes a file whose data is not yet written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <zlib.h>

namespace trovanda::archie::gather {

class ListingWriter {
  public:
    ListingWriter() = default;
    ~ListingWriter(); // a writer not closed removes its file
    ListingWriter(const ListingWriter&) = delete;
    ListingWriter& operator=(const ListingWriter&) = delete;

    bool Open(const std::string& path, std::string& error);
    // "# Host:", "# Address:" (when given) and "# Updated:" lines, then `note` lines as comments.
    void Headers(const std::string& host, const std::string& address, int64_t updated,
                 const std::string& note = std::string());
    void Write(std::string_view text);
    // Flushes, syncs and closes; false (the file removed) when any write failed.
    bool Close(std::string& error);
    // Closes and removes the file.
    void Discard();

    uint64_t textBytes() const { return textBytes_; }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    int fd_ = -1;
    gzFile gz_ = nullptr;
    bool failed_ = false;
    uint64_t textBytes_ = 0;
};

} // namespace trovanda::archie::gather
