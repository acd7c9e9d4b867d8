/*
 * Turns text into a gzip file that is synced to disk on success and removed on failure. Open holds
 * two descriptors for the one file, because gzclose closes the one zlib was given and Close must
 * still sync the file after that. Headers and Write return nothing: a failed write is remembered
 * in `failed_` and comes out in Close, so Close's result has to be checked before the file is
 * used.
 */
#include "archie/gather/listing_writer.h"

#include "archie/archie_time.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace trovanda::archie::gather {

ListingWriter::~ListingWriter() { Discard(); }

bool ListingWriter::Open(const std::string& path, std::string& error) {
    Discard();
    path_ = path;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    const int gzFd = ::dup(fd_);
    gz_ = gzFd < 0 ? nullptr : gzdopen(gzFd, "wb6");
    if (!gz_) {
        if (gzFd >= 0)
            ::close(gzFd);
        error = "cannot start gzip for " + path;
        Discard();
        return false;
    }
    gzbuffer(gz_, 1 << 17);
    failed_ = false;
    textBytes_ = 0;
    return true;
}

void ListingWriter::Headers(const std::string& host, const std::string& address, int64_t updated,
                            const std::string& note) {
    std::string text = "# Host: " + host + "\n";
    if (!address.empty())
        text += "# Address: " + address + "\n";
    text += "# Updated: " + IsoMinute(updated) + "\n";
    if (!note.empty())
        text += "# " + note + "\n";
    Write(text);
}

void ListingWriter::Write(std::string_view text) {
    if (!gz_ || failed_ || text.empty())
        return;
    if (gzwrite(gz_, text.data(), static_cast<unsigned>(text.size())) !=
        static_cast<int>(text.size()))
        failed_ = true;
    textBytes_ += text.size();
}

bool ListingWriter::Close(std::string& error) {
    if (!gz_) {
        error = "no listing was open";
        return false;
    }
    // gzclose writes out what zlib still buffers, so fsync has to come after it; errno is saved
    // before ::close can change it.
    const bool closed = gzclose(gz_) == Z_OK;
    gz_ = nullptr;
    const bool synced = ::fsync(fd_) == 0;
    const int savedErrno = errno;
    ::close(fd_);
    fd_ = -1;
    if (failed_ || !closed || !synced) {
        error = "cannot write " + path_ + (synced ? "" : std::string(": ") + std::strerror(savedErrno));
        ::unlink(path_.c_str());
        path_.clear();
        return false;
    }
    return true;
}

// After a successful Close `fd_` is -1, so the finished file stays and only its path is forgotten.
void ListingWriter::Discard() {
    if (gz_) {
        gzclose(gz_);
        gz_ = nullptr;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        ::unlink(path_.c_str());
    }
    path_.clear();
}

} // namespace trovanda::archie::gather
