/*
 * Runs two scans side by side over each byte: a state machine that looks for a receiver's ZRINIT
 * header, and a count of consecutive CAN bytes. Both keep their progress in members, so a header
 * or cancel run split between two calls of Take is still found. Nothing here clears either result
 * once it is set.
 */
#include "zmodem_receiver_watch.h"

namespace trovanda::bbs {

namespace {

constexpr char kPad = '*';
constexpr char kZdle = 0x18; // also CAN
constexpr char kZrinit = 0x01;
constexpr int kAbortRun = 5;

} // namespace

void ZmodemReceiverWatch::Take(std::string_view bytes) {
    for (const char c : bytes) {
        cancelRun_ = c == kZdle ? cancelRun_ + 1 : 0;
        if (cancelRun_ >= kAbortRun)
            cancelled_ = true;
        switch (state_) {
        case State::Other:
            state_ = c == kPad ? State::Pad : State::Other;
            break;
        // Further pads stay in this state, so "*" and "**" lead to ZDLE alike.
        case State::Pad:
            state_ = c == kPad ? State::Pad : (c == kZdle ? State::Zdle : State::Other);
            break;
        case State::Zdle:
            if (c == 'B')
                state_ = State::HexType;
            else if (c == 'A' || c == 'C')
                state_ = State::BinaryType;
            else
                state_ = c == kPad ? State::Pad : State::Other;
            break;
        case State::HexType:
            state_ = c == '0' ? State::HexTypeLow : (c == kPad ? State::Pad : State::Other);
            break;
        case State::HexTypeLow:
        case State::BinaryType:
            if ((state_ == State::HexTypeLow && c == '1') ||
                (state_ == State::BinaryType && c == kZrinit))
                answered_ = true;
            state_ = c == kPad ? State::Pad : State::Other;
            break;
        }
    }
}

} // namespace trovanda::bbs
