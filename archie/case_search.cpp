/*
 * Both public finds are instances of one template, which differs only in how bytes are compared. A
 * vector pass picks candidate positions in blocks, a full comparison settles each candidate, and a
 * plain loop finishes the positions that no longer fill a block. The caseless find folds the text
 * as it goes but not the needle, so callers must pass the needle through FoldCase first.
 */
#include "archie/case_search.h"

#include <cstdint>
#include <cstring>

namespace trovanda::archie {

namespace {

typedef uint8_t Bytes16 __attribute__((vector_size(16)));

// Copying with memcpy allows any address; the scan's positions are seldom aligned to 16.
Bytes16 Load(const char* at) {
    Bytes16 v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

Bytes16 Splat(uint8_t byte) {
    Bytes16 v;
    for (int i = 0; i < 16; ++i)
        v[i] = byte;
    return v;
}

bool IsLetter(uint8_t c) {
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}

uint8_t Fold(uint8_t c) {
    return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c | 0x20) : c;
}

bool EqualFolded(const char* text, std::string_view foldedNeedle) {
    for (size_t i = 0; i < foldedNeedle.size(); ++i)
        if (Fold(static_cast<uint8_t>(text[i])) != static_cast<uint8_t>(foldedNeedle[i]))
            return false;
    return true;
}

// The scan of both finds: `caseBits` is 0x20 for a letter compared without regard to case.
template <bool ignoreCase>
size_t Find(std::string_view text, size_t from, std::string_view needle) {
    const size_t n = needle.size();
    // The order matters: `from` is checked against the size before the subtraction, which would
    // otherwise wrap.
    if (n == 0 || from > text.size() || text.size() - from < n)
        return std::string_view::npos;
    const uint8_t first = static_cast<uint8_t>(needle.front());
    const uint8_t last = static_cast<uint8_t>(needle.back());
    // The bit is set for letters only. With it, a '_' (0x5f) in the text would turn into 0x7f and
    // never equal the needle's '_', losing a match.
    const uint8_t firstBits = ignoreCase && IsLetter(first) ? 0x20 : 0;
    const uint8_t lastBits = ignoreCase && IsLetter(last) ? 0x20 : 0;
    const Bytes16 firstV = Splat(first), lastV = Splat(last);
    const Bytes16 firstM = Splat(firstBits), lastM = Splat(lastBits);
    const char* base = text.data();
    const size_t stop = text.size() - n + 1; // positions at which the needle may start
    size_t at = from;
    auto matchesAt = [&](size_t i) {
        if (ignoreCase)
            return EqualFolded(base + i, needle);
        return std::memcmp(base + i, needle.data(), n) == 0;
    };
    // The last start in the block is at + 15 <= stop - 1, so the second load ends at or before the
    // last byte of the text.
    while (at + 16 <= stop) {
        const Bytes16 a = Load(base + at) | firstM;
        const Bytes16 b = Load(base + at + n - 1) | lastM;
        const Bytes16 both = (a == firstV) & (b == lastV);
        uint64_t halves[2];
        std::memcpy(halves, &both, sizeof halves);
        if ((halves[0] | halves[1]) != 0) {
            for (int half = 0; half < 2; ++half) {
                uint64_t bits = halves[half];
                while (bits) {
                    // A matching position is a byte of 0xff. Were byte 3 the lowest one set, the
                    // count of zero bits would be 24, and 24 / 8 = 3. Candidates are tried in
                    // ascending order, so the first match is the one returned.
                    const int byte = __builtin_ctzll(bits) / 8;
                    const size_t i = at + static_cast<size_t>(half * 8 + byte);
                    if (matchesAt(i))
                        return i;
                    bits &= ~(uint64_t{0xff} << (byte * 8));
                }
            }
        }
        at += 16;
    }
    for (; at < stop; ++at)
        if ((static_cast<uint8_t>(base[at]) | firstBits) == first && matchesAt(at))
            return at;
    return std::string_view::npos;
}

} // namespace

std::string FoldCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(Fold(static_cast<uint8_t>(c)));
    return out;
}

size_t FindIgnoringCase(std::string_view text, size_t from, std::string_view foldedNeedle) {
    return Find<true>(text, from, foldedNeedle);
}

size_t FindWithCase(std::string_view text, size_t from, std::string_view needle) {
    return Find<false>(text, from, needle);
}

} // namespace trovanda::archie
