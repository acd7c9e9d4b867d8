// What a caller's ZModem receiver keeps sending after a transfer it did not finish (it died, gave
// up or was never started): its headers ("**", ZDLE, 'B' and hex digits, a line end, XON; or a
// binary header after "*" ZDLE) and cancel runs (Ctrl-X and backspaces). Taken for keys they
// would choose menu items: the 'B' of a hex header is the menu's Back key. Once armed (after the
// first transfer of a link) the filter takes such traffic out of the keys; whatever else the
// caller types passes unchanged.
#pragma once

#include <cstddef>
#include <string>

namespace trovanda::bbs {

class ZmodemResidue {
  public:
    void Arm() { armed_ = true; }
    bool armed() const { return armed_; }

    // Takes the ZModem traffic out of keys[from...], the keys of one block that arrived.
    void Strip(std::string& keys, size_t from);

  private:
    enum class State { Keys, Pad, HeaderType, HexHeader, HexLineEnd, BinaryHeader, Cancel };

    bool armed_ = false;
    State state_ = State::Keys;
    size_t count_ = 0;
};

} // namespace trovanda::bbs
