/*
 * Decodes Unix compress data and hands the text to a callback in chunks. ReadCompressFile opens
 * the file and passes it to ReadCompressStream, which checks the three-byte header, then expands
 * each code by walking the table back to a single byte and adds a table entry while there is room.
 * The number of entries decides the code width, so reader, width and table must stay in step. Text
 * decoded before damage or a read error is still handed over.
 */
#include "archie/gather/compress_reader.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace trovanda::archie::gather {
namespace {

constexpr int kInitialBits = 9;
constexpr unsigned kClear = 256;

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

// Codes taken from the file least significant bit first, counted within their group of eight.
class CodeReader {
  public:
    explicit CodeReader(FILE* file) : file_(file) {}

    // New bytes go in above the bits left over, and codes leave at the low end: at 9 bits, the
    // bytes 0x41 0x02 form 0x0241, give the code 0x41 and leave the value 1 in 7 bits. Bits too
    // few for a code at the end of the file are dropped.
    bool Read(int bits, unsigned& code) {
        while (count_ < bits) {
            const int byte = std::fgetc(file_);
            if (byte == EOF)
                return false;
            buffer_ |= static_cast<uint64_t>(byte) << count_;
            count_ += 8;
        }
        code = static_cast<unsigned>(buffer_ & ((uint64_t{1} << bits) - 1));
        buffer_ >>= bits;
        count_ -= bits;
        ++inGroup_;
        return true;
    }
    // Skips the codes left in the current group of eight of `bits` bits each.
    void EndGroup(int bits) {
        // After the third 9-bit code of a group, five more are read and dropped, 45 bits; a full
        // group has nothing to skip.
        if (inGroup_ % 8 != 0) {
            unsigned ignored;
            for (int left = 8 - inGroup_ % 8; left > 0; --left)
                if (!Read(bits, ignored))
                    break;
        }
        inGroup_ = 0;
    }
    bool readError() const { return std::ferror(file_) != 0; }

  private:
    FILE* file_;
    uint64_t buffer_ = 0;
    int count_ = 0;
    int inGroup_ = 0;
};

} // namespace

bool IsCompressFile(const std::string& path) {
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    unsigned char magic[2];
    return file && std::fread(magic, 1, 2, file.get()) == 2 && magic[0] == 0x1f && magic[1] == 0x9d;
}

ReadOutcome ReadCompressFile(const std::string& path,
                             const std::function<void(std::string_view)>& consume) {
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        ReadOutcome outcome;
        outcome.status = ReadOutcome::Status::Refused;
        outcome.message = std::string("cannot be read: ") + std::strerror(errno);
        return outcome;
    }
    return ReadCompressStream(file.get(), consume);
}

ReadOutcome ReadCompressStream(FILE* file, const std::function<void(std::string_view)>& consume) {
    ReadOutcome outcome;
    outcome.compressed = true;
    unsigned char header[3];
    if (std::fread(header, 1, 3, file) != 3 || header[0] != 0x1f || header[1] != 0x9d) {
        outcome.status = ReadOutcome::Status::Refused;
        outcome.message = "not compress data";
        return outcome;
    }
    const int maxBits = header[2] & 0x1f;
    const bool blockMode = (header[2] & 0x80) != 0;
    if (maxBits < kInitialBits || maxBits > 16) {
        outcome.status = ReadOutcome::Status::Damaged;
        outcome.message = "the compress header asks for " + std::to_string(maxBits) + "-bit codes";
        return outcome;
    }
    const unsigned maxMaxCode = 1u << maxBits;
    std::vector<uint16_t> prefix(maxMaxCode);
    std::vector<unsigned char> suffix(maxMaxCode);
    for (unsigned c = 0; c < 256; ++c)
        suffix[c] = static_cast<unsigned char>(c);
    std::vector<unsigned char> stack;
    std::string out;
    out.reserve(1 << 16);

    CodeReader reader(file);
    int bits = kInitialBits;
    unsigned maxCode = (1u << bits) - 1;
    unsigned freeEntry = blockMode ? 257 : 256;
    int oldCode = -1;
    unsigned char finalChar = 0;
    auto damaged = [&](const std::string& what) {
        if (!out.empty())
            consume(out);
        outcome.status = ReadOutcome::Status::Damaged;
        outcome.message = "the compressed data is damaged (" + what + ")";
        return outcome;
    };
    for (;;) {
        // The width grows before the code that may need it: with freeEntry at 512, code 512 itself
        // may come next and does not fit 9 bits. The rest of the group still has the old width, so
        // EndGroup comes before ++bits.
        if (freeEntry > maxCode) {
            reader.EndGroup(bits);
            ++bits;
            maxCode = bits == maxBits ? maxMaxCode : (1u << bits) - 1;
        }
        unsigned code;
        if (!reader.Read(bits, code))
            break;
        if (oldCode == -1) {
            if (code >= 256)
                return damaged("the first code is not a byte");
            oldCode = static_cast<int>(code);
            finalChar = static_cast<unsigned char>(code);
            out += static_cast<char>(code);
            continue;
        }
        if (code == kClear && blockMode) {
            // 256 and not 257, because oldCode is kept: the next code makes an entry from it in
            // slot 256, which no code can name in block mode, and usable entries start at 257
            // again.
            freeEntry = 256;
            reader.EndGroup(bits);
            bits = kInitialBits;
            maxCode = (1u << bits) - 1;
            continue;
        }
        const unsigned incoming = code;
        stack.clear();
        // A code equal to freeEntry names the entry about to be made: the previous string plus its
        // own first byte. After a first code 97 ('a') in block mode, code 257 gives "aa". That
        // byte comes last in the string, so it goes on the stack first.
        if (code >= freeEntry) {
            if (code > freeEntry)
                return damaged("code " + std::to_string(code) + " beyond the table's " +
                               std::to_string(freeEntry));
            stack.push_back(finalChar);
            code = static_cast<unsigned>(oldCode);
        }
        while (code >= 256) {
            stack.push_back(suffix[code]);
            code = prefix[code];
        }
        finalChar = static_cast<unsigned char>(code);
        stack.push_back(finalChar);
        // The walk yields the string from its last byte to its first, hence the reversed append.
        out.append(stack.rbegin(), stack.rend());
        // A full table stays as it is until a clear. The prefix is the previous code as it was
        // read, which is why incoming is saved before the walk changes code.
        if (freeEntry < maxMaxCode) {
            prefix[freeEntry] = static_cast<uint16_t>(oldCode);
            suffix[freeEntry] = finalChar;
            ++freeEntry;
        }
        oldCode = static_cast<int>(incoming);
        if (out.size() >= (1 << 16)) {
            consume(out);
            out.clear();
        }
    }
    if (reader.readError()) {
        outcome.status = ReadOutcome::Status::Truncated;
        outcome.message = std::string("read error: ") + std::strerror(errno);
    }
    if (!out.empty())
        consume(out);
    return outcome;
}

} // namespace trovanda::archie::gather
