// The door's telnet filter run over one block as TelnetReceive runs it, with each reply appended
// to a text instead of sent. Shared by the telnet tests, the fuzzer and the benchmark; needs
// nothing but the door's headers.
#pragma once

#include <string>

#include "telnet_filter.h"

namespace telnet_test {

// Appends the bytes of every reply in replies, in order.
inline void AppendReplies(std::string& text, const TelnetReplies& replies) {
    for (DoorInt i = 0; i < replies.count; ++i) {
        const TelnetReply& reply = replies.reply[i];
        text.append(reinterpret_cast<const char*>(reply.bytes), static_cast<size_t>(reply.length));
    }
}

// Filters length (at least 1) bytes of buffer in place as TelnetReceive does, appends the
// replies in order to replies and returns the length of the text left at the front.
inline DoorInt FilterInPlace(TelnetState& state, char* buffer, DoorInt length,
                             std::string& replies) {
    return TelnetFilter(
        &state, buffer, length,
        [](TelnetState*, const TelnetReplies* commandReplies, void* kept) {
            AppendReplies(*static_cast<std::string*>(kept), *commandReplies);
        },
        &replies);
}

} // namespace telnet_test
