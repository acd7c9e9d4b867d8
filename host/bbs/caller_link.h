// The path of bytes between the host and one caller: a telnet connection or the terminal the host
// was started in. The terminal (text_terminal.h) reads keys from it and writes screen text to it;
// the link deals with what differs: the telnet layer, raw terminal modes, how a file reaches the
// caller.
//
// Threads: a link is used on its node's thread only, except Hangup(), which any thread may call.
// No wait of a link (for a key, for a caller who does not read, for a transfer) holds the host's
// baton: a link that must wait on a thread holding it gives it up for the time of the wait.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "screen_line_ends.h"

namespace trovanda::bbs {

struct TransferResult {
    bool delivered = false;
    std::string message; // shown to the caller as a line, and logged
};

class CallerLink {
  public:
    virtual ~CallerLink() = default;

    // Screen bytes, line ends already CR LF. A link may hold them back to write them together
    // with what follows: at the latest at the next Flush, before it waits for a key, and before
    // bytes of its own (telnet answers, a file transfer), so that the order on the wire is the
    // order of the calls.
    virtual void Write(std::string_view bytes) = 0;
    // Screen text whose line ends lineEnds makes CR LF, encoded for the link in the same pass
    // over it (the relay of a search shows every block this way), held back as Write's bytes are.
    virtual void WriteText(std::string_view text, ScreenLineEnds& lineEnds) = 0;
    // Writes what is held back; returns once it is written or the caller is gone.
    virtual void Flush() = 0;
    // The next key, waiting up to timeoutMs (-1 = until one comes); none when no key came in
    // time or the caller is gone.
    virtual std::optional<char> NextKey(int timeoutMs) = 0;
    // Takes in what has arrived, without waiting; true when a key is waiting.
    virtual bool KeyWaiting() = 0;
    // True once the caller is gone (connection closed, terminal hung up, Hangup()).
    virtual bool Gone() = 0;
    // A descriptor that becomes readable when the caller sends something or goes.
    virtual int WakeDescriptor() const = 0;
    // Delivers a file to the caller (HostSendFile).
    virtual TransferResult SendFile(const std::string& path) = 0;
    // Ends the connection from outside (the host is shutting down): the node sees its caller
    // gone. Safe from any thread.
    virtual void Hangup() = 0;
};

} // namespace trovanda::bbs
