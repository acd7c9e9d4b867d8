#include "screen_line_ends.h"

#include <cstdint>
#include <cstring>

namespace trovanda::bbs {

namespace {

// The bytes a pass must look at: CR and LF, and IAC where it is doubled. One look-up per byte of
// the relayed text in place of three comparisons.
struct SpecialBytes {
    bool special[256] = {};
    constexpr explicit SpecialBytes(bool iac) {
        special[static_cast<unsigned char>('\r')] = true;
        special[static_cast<unsigned char>('\n')] = true;
        special[255] = iac;
    }
};

constexpr SpecialBytes kLineEnds(false);
constexpr SpecialBytes kLineEndsAndIac(true);

constexpr uint64_t kEveryByte = 0x0101010101010101u;

// Whether one of the eight bytes of word equals byte (the classic test for a zero byte, applied
// to word with byte's copies taken out; exact about whether there is one).
constexpr uint64_t HoldsByte(uint64_t word, unsigned char byte) {
    uint64_t v = word ^ (kEveryByte * byte);
    return (v - kEveryByte) & ~v & (kEveryByte << 7);
}

// Where the first byte at or after i that the pass must look at may be: plain text is passed
// over eight bytes at a time.
template <bool doubleIac> size_t SkipPlain(std::string_view text, size_t i) {
    while (i + 8 <= text.size()) {
        uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        if (HoldsByte(word, '\r') | HoldsByte(word, '\n') | (doubleIac ? HoldsByte(word, 255) : 0))
            break;
        i += 8;
    }
    return i;
}

} // namespace

template <bool doubleIac> void ScreenLineEnds::ConvertAs(std::string_view text, std::string& out) {
    const bool* special = (doubleIac ? kLineEndsAndIac : kLineEnds).special;
    out.reserve(out.size() + text.size() + text.size() / 32 + 2);
    size_t start = 0; // text[start, i) is still to be appended as it stands
    for (size_t i = SkipPlain<doubleIac>(text, 0); i < text.size(); ++i) {
        char c = text[i];
        if (!special[static_cast<unsigned char>(c)]) {
            if ((i & 7) == 7)
                i = SkipPlain<doubleIac>(text, i + 1) - 1;
            continue;
        }
        if (doubleIac && static_cast<unsigned char>(c) == 255) {
            out.append(text.data() + start, i + 1 - start);
            start = i; // the IAC goes out again with what follows
            continue;
        }
        out.append(text.data() + start, i - start);
        start = i + 1;
        bool afterCr = i > 0 ? text[i - 1] == '\r' : afterCr_;
        if (c == '\n' && afterCr)
            continue; // the second half of a CR LF, already sent
        out += "\r\n";
    }
    out.append(text.data() + start, text.size() - start);
    if (!text.empty())
        afterCr_ = text.back() == '\r';
}

template void ScreenLineEnds::ConvertAs<false>(std::string_view, std::string&);
template void ScreenLineEnds::ConvertAs<true>(std::string_view, std::string&);

} // namespace trovanda::bbs
