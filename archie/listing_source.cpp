/*
 * Reads a listing file, plain or gzip, and hands its text to a callback in pieces.
 * ReadListingTextWhile looks at the start of the file to tell its kind, then ReadPlain or ReadGzip
 * goes on with the same buffer, so the bytes already read are not lost. How it ended comes back as
 * a ReadOutcome: Refused when no text was delivered, Truncated or Damaged when some may have been,
 * and `stopped` when the callback returned false. The pieces point into buffers that are used
 * again, so the callback must be done with a piece, or have copied it, before it returns.
 */
#include "archie/listing_source.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace trovanda::archie {

namespace {

// The size of the input and output buffers, and so the longest piece handed on. It must not be
// smaller than the 4096 bytes read to tell the kind of file.
constexpr size_t kPiece = 1 << 20;

// Closes the file on each way out of ReadListingTextWhile, also when the callback throws.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

// Reads up to `size` bytes; -1 on an error.
ssize_t ReadSome(int fd, unsigned char* into, size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, into, size);
        // A read interrupted by a signal is tried again; other errors go to the caller with errno
        // still set.
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// A refusal message for a file whose first bytes show that it is not read; empty for text.
std::string RefusalFor(std::string_view head, std::string_view path) {
    // substr stops at the end of the text, so a file shorter than the magic just does not match.
    auto startsWith = [&](std::string_view magic) { return head.substr(0, magic.size()) == magic; };
    if (startsWith("\x1f\x9d"))
        return "compressed with compress (.Z), which is not read: uncompress it, or recompress "
               "it with gzip";
    if (startsWith("BZh"))
        return "compressed with bzip2, which is not read: bunzip2 it, or recompress it with gzip";
    // The length is given because the magic ends in a zero byte, which a plain C string would
    // lose. The literal is split because '7' is a hex digit and would otherwise be read as part of
    // the \xfd escape.
    if (startsWith(std::string_view("\xfd"
                                    "7zXZ\0",
                                    6)))
        return "compressed with xz, which is not read: unxz it, or recompress it with gzip";
    if (startsWith("\x28\xb5\x2f\xfd"))
        return "compressed with zstd, which is not read: unzstd it, or recompress it with gzip";
    if (startsWith("\x89TAI"))
        return "an index file, not a listing: give it to --index on its own";
    // Gzip data has been recognised before this is called, so the name and the content disagree
    // here. An empty file with such a name is refused too.
    if (EndsWith(path, ".gz") || EndsWith(path, ".tgz"))
        return "named like a gzip file but not compressed with gzip";
    // Looks at the head alone; a zero byte further on does not get a file refused.
    if (head.find('\0') != std::string_view::npos)
        return "binary data, not an ls-lR listing";
    return {};
}

// The first `have` bytes of the buffer were read while telling the kind of file and are handed on
// before the next read overwrites them. For an empty file `have` is 0 and the callback is not
// called.
ReadOutcome ReadPlain(int fd, std::vector<unsigned char>& buffer, size_t have,
                      const std::function<bool(std::string_view)>& consume) {
    ReadOutcome outcome;
    for (;;) {
        if (have > 0 &&
            !consume(std::string_view(reinterpret_cast<const char*>(buffer.data()), have))) {
            outcome.stopped = true;
            return outcome;
        }
        const ssize_t n = ReadSome(fd, buffer.data(), buffer.size());
        if (n < 0) {
            // Truncated and not Refused, as the callback may already have had text; the caller
            // decides what of it to keep.
            outcome.status = ReadOutcome::Status::Truncated;
            outcome.message = std::string("read error: ") + std::strerror(errno);
            return outcome;
        }
        if (n == 0)
            return outcome;
        have = static_cast<size_t>(n);
    }
}

ReadOutcome ReadGzip(int fd, std::vector<unsigned char>& input, size_t have,
                     const std::function<bool(std::string_view)>& consume) {
    ReadOutcome outcome;
    outcome.compressed = true;
    z_stream z{};
    // 15 is zlib's largest window and the added 16 makes it accept the gzip format alone, with
    // header and checksum.
    if (inflateInit2(&z, 15 + 16) != Z_OK) {
        outcome.status = ReadOutcome::Status::Refused;
        outcome.message = "zlib cannot start";
        return outcome;
    }
    // zlib's state goes however this ends, `consume` throwing included.
    struct InflateEnd {
        z_stream& z;
        ~InflateEnd() { inflateEnd(&z); }
    } ending{z};
    // Filled afresh in each round, so memory stays the same however far the file expands.
    std::vector<unsigned char> output(kPiece);
    z.next_in = input.data();
    z.avail_in = static_cast<uInt>(have);
    bool atEnd = false;       // the file has no more bytes
    bool memberEnded = false; // the last gzip member ended cleanly
    for (;;) {
        // Reads more once zlib has used up the input; until then next_in moves on through the same
        // buffer.
        if (z.avail_in == 0 && !atEnd) {
            const ssize_t n = ReadSome(fd, input.data(), input.size());
            if (n < 0) {
                outcome.status = ReadOutcome::Status::Truncated;
                outcome.message = std::string("read error: ") + std::strerror(errno);
                break;
            }
            atEnd = n == 0;
            z.next_in = input.data();
            z.avail_in = static_cast<uInt>(n);
        }
        // Running out of bytes is a clean end just after a complete member. In the middle of one,
        // the file was cut short.
        if (z.avail_in == 0 && atEnd) {
            if (!memberEnded) {
                outcome.status = ReadOutcome::Status::Truncated;
                outcome.message = "the compressed data ends early (the file is truncated)";
            }
            break;
        }
        if (memberEnded) {
            // Another member may follow (gzip files can be concatenated); anything else after
            // a complete member is padding, as gzip itself treats it.
            if (z.next_in[0] != 0x1f) {
                break;
            }
            // Gets zlib ready for the next member's header and leaves the unread input where it
            // is.
            inflateReset(&z);
            memberEnded = false;
        }
        z.next_out = output.data();
        z.avail_out = static_cast<uInt>(output.size());
        const int rc = inflate(&z, Z_NO_FLUSH);
        const size_t produced = output.size() - z.avail_out;
        // What this call produced is not handed on, but earlier pieces have been: the checksum
        // stands at a member's end, so a mismatch shows up after most of the text is out. That is
        // why LoadListingFile takes back the whole file when it is damaged.
        if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR) {
            outcome.status = ReadOutcome::Status::Damaged;
            outcome.message = std::string("the compressed data is damaged (zlib: ") +
                              (z.msg ? z.msg : "data error") + ")";
            break;
        }
        // A call may use up input without giving any text, for instance on a header; the callback
        // is spared empty pieces. The last text of a member is delivered here before its end is
        // noted below.
        if (produced > 0 &&
            !consume(std::string_view(reinterpret_cast<const char*>(output.data()), produced))) {
            outcome.stopped = true;
            break;
        }
        if (rc == Z_STREAM_END)
            memberEnded = true;
    }
    return outcome;
}

} // namespace

// For callers that want the whole text: the wrapper returns true for each piece, so `stopped` is
// not set.
ReadOutcome ReadListingText(const std::string& path,
                            const std::function<void(std::string_view)>& consume) {
    return ReadListingTextWhile(path, [&](std::string_view piece) {
        consume(piece);
        return true;
    });
}

ReadOutcome ReadListingTextWhile(const std::string& path,
                                 const std::function<bool(std::string_view)>& consume) {
    ReadOutcome outcome;
    Descriptor file;
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0) {
        outcome.status = ReadOutcome::Status::Refused;
        outcome.message = std::string("cannot be read: ") + std::strerror(errno);
        return outcome;
    }
    std::vector<unsigned char> buffer(kPiece);
    size_t have = 0;
    // Enough of the start to tell the kind of file.
    while (have < 4096) {
        // Loops because one read may return less than was asked for, and a short head could hide
        // the file's kind.
        const ssize_t n = ReadSome(file.fd, buffer.data() + have, 4096 - have);
        if (n < 0) {
            // Nothing has reached the callback yet, so a read error here refuses the file, while
            // the same error later counts as Truncated.
            outcome.status = ReadOutcome::Status::Refused;
            outcome.message = std::string("cannot be read: ") + std::strerror(errno);
            return outcome;
        }
        if (n == 0)
            break;
        have += static_cast<size_t>(n);
    }
    const std::string_view head(reinterpret_cast<const char*>(buffer.data()), have);
    // Goes by content and not by name, so a gzip file without ".gz" is read as well.
    if (head.substr(0, 2) == "\x1f\x8b")
        return ReadGzip(file.fd, buffer, have, consume);
    const std::string refusal = RefusalFor(head, path);
    if (!refusal.empty()) {
        outcome.status = ReadOutcome::Status::Refused;
        outcome.message = refusal;
        return outcome;
    }
    return ReadPlain(file.fd, buffer, have, consume);
}

} // namespace trovanda::archie
