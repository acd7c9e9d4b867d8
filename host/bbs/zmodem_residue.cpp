#include "zmodem_residue.h"

namespace trovanda::bbs {

namespace {

constexpr char kPad = '*';
constexpr char kZdle = 0x18; // also CAN
constexpr char kBackspace = 0x08;
constexpr char kXon = 0x11;
constexpr char kLineFeedHigh = static_cast<char>(0x8a);
constexpr size_t kHexDigits = 14;        // type, four flag bytes, CRC-16, in hex
constexpr size_t kBinaryHeaderMost = 14; // type, flags, CRC-32, each possibly escaped

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

} // namespace

void ZmodemResidue::Strip(std::string& keys, size_t from) {
    if (!armed_)
        return;
    std::string kept = keys.substr(0, from);
    for (size_t i = from; i < keys.size(); ++i) {
        const char c = keys[i];
        const bool last = i + 1 == keys.size();
        switch (state_) {
        case State::Keys:
            if (c == kPad && !last && (keys[i + 1] == kPad || keys[i + 1] == kZdle)) {
                state_ = State::Pad;
            } else if (c == kZdle) {
                state_ = State::HeaderType;
            } else if (c != kXon && c != kLineFeedHigh) {
                kept += c;
            }
            continue;
        case State::Pad:
            if (c == kPad)
                continue;
            if (c == kZdle) {
                state_ = State::HeaderType;
                continue;
            }
            break; // not a header after all: c is a key
        case State::HeaderType:
            count_ = 0;
            if (c == 'B') {
                state_ = State::HexHeader;
                continue;
            }
            if (c == 'A' || c == 'C') {
                state_ = State::BinaryHeader;
                continue;
            }
            if (c == kZdle || c == kBackspace) {
                state_ = State::Cancel;
                continue;
            }
            break;
        case State::HexHeader:
            if (IsHexDigit(c) && ++count_ <= kHexDigits)
                continue;
            if (c == '\r' || c == '\n' || c == kLineFeedHigh || c == kXon) {
                state_ = State::HexLineEnd;
                continue;
            }
            break;
        case State::HexLineEnd:
            if (c == '\r' || c == '\n' || c == kLineFeedHigh || c == kXon)
                continue;
            break;
        case State::BinaryHeader:
            if (++count_ < kBinaryHeaderMost)
                continue;
            state_ = State::Keys;
            continue;
        case State::Cancel:
            if (c == kZdle || c == kBackspace)
                continue;
            break;
        }
        // The traffic ended before c: c is looked at afresh.
        state_ = State::Keys;
        --i;
    }
    // A header does not go on into the next block, so a key typed later is never taken for part
    // of one.
    state_ = State::Keys;
    keys = std::move(kept);
}

} // namespace trovanda::bbs
