// What the host reads in the caller's bytes while its ZModem sender waits for the caller's
// receiver: whether a receiver has answered (its ZRINIT header, hex "**" ZDLE "B01..." as lrzsz's
// rz and most terminals send it, or binary "*" ZDLE "A"/"C" 0x01) and whether the caller
// cancelled (five CAN in a row, the run ZModem takes for an abort). A telnet client without
// ZModem sends neither, and the host then cancels the transfer itself. Fed the bytes as they
// come, cut anywhere; no I/O.
#pragma once

#include <string_view>

namespace trovanda::bbs {

class ZmodemReceiverWatch {
  public:
    void Take(std::string_view bytes);
    bool answered() const { return answered_; }
    bool cancelled() const { return cancelled_; }

  private:
    enum class State { Other, Pad, Zdle, HexType, HexTypeLow, BinaryType };

    State state_ = State::Other;
    int cancelRun_ = 0;
    bool answered_ = false;
    bool cancelled_ = false;
};

} // namespace trovanda::bbs
