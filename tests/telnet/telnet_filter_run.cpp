/*
 * Drives the telnet filter over test blocks and checks that it keeps within its buffers. In
 * TelnetFilterRun, Start comes before Receive because it sets up the telnet state, which then
 * carries over from block to block. Replies gather in replies_ until TakeSent hands them over or
 * the next Start drops them.
 */
#include "telnet_filter_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "filter_in_place.h"
#include "telnet.h"

namespace telnet_test {
namespace {

constexpr int kFenceSize = 64;
constexpr char kFenceByte = '\x5a';

} // namespace

void StartTelnetState(NodeSession& session, int width, int height, int terminalTypeEnabled) {
    TelnetState& state = session.telnet;
    std::memset(&state, 0, sizeof state);
    state.session = &session;
    state.terminalTypeEnabled = terminalTypeEnabled;
    state.windowWidth = width;
    state.windowHeight = height;
    // Runs last, when the owner, permission and window size are already in the zeroed state.
    TelnetReset(&state);
}

std::string FilterFenced(const TelnetState& state, std::string_view block,
                         const std::function<DoorInt(char* buffer, DoorInt length)>& filter) {
    // A 10-byte block gets 64 + 10 + 64 = 138 bytes, and filter is handed just the 10 in the
    // middle.
    std::vector<char> buffer(kFenceSize + block.size() + kFenceSize, kFenceByte);
    std::memcpy(buffer.data() + kFenceSize, block.data(), block.size());
    DoorInt length = filter(buffer.data() + kFenceSize, static_cast<DoorInt>(block.size()));
    EXPECT_GE(length, 0);
    EXPECT_LE(length, static_cast<DoorInt>(block.size()));
    for (int i = 0; i < kFenceSize; ++i) {
        EXPECT_EQ(buffer[i], kFenceByte) << "written before the buffer at " << i - kFenceSize;
        EXPECT_EQ(buffer[kFenceSize + block.size() + i], kFenceByte)
            << "written after the buffer at " << i;
    }
    EXPECT_GE(state.subLength, 0);
    EXPECT_LE(state.subLength, kTelnetTableSize);
    // A failed EXPECT does not stop the function, so a length out of range is clamped before it is
    // used to copy: for a 10-byte block, 12 becomes 10 and -1 becomes 0.
    length = std::max<DoorInt>(0, std::min<DoorInt>(length, static_cast<DoorInt>(block.size())));
    return std::string(buffer.data() + kFenceSize, static_cast<size_t>(length));
}

TelnetFilterRun::TelnetFilterRun() : session_(std::make_unique<NodeSession>()) {
    std::memset(session_.get(), 0, sizeof(NodeSession));
    session_->socket = INVALID_SOCKET;
}

void TelnetFilterRun::Start(int width, int height, int terminalTypeEnabled) {
    StartTelnetState(*session_, width, height, terminalTypeEnabled);
    replies_.clear();
}

std::string TelnetFilterRun::Receive(std::string_view block) {
    return FilterFenced(telnet(), block, [this](char* buffer, DoorInt length) {
        return FilterInPlace(telnet(), buffer, length, replies_);
    });
}

std::string TelnetFilterRun::TakeSent() {
    std::string replies;
    // The swap empties replies_, so the next call returns later replies alone.
    replies.swap(replies_);
    return replies;
}

} // namespace telnet_test
