// What the telnet link and the console link share: keys read from one descriptor, screen bytes
// written to another, a key queue, the caller's loss, and waits that give up the host's baton.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "caller_link.h"

namespace trovanda::host {
class Baton;
}

namespace trovanda::bbs {

class DescriptorLink : public CallerLink {
  public:
    // baton: the runner's baton, given up while a wait made holding it lasts; null when no other
    // node can be waiting for it. stallLimitMs: when the other side, once it has stopped taking
    // what is written, takes less than kUsefulProgress bytes for this long, the caller is gone (a
    // caller who stopped reading, or who reads a byte now and then, must not hold a node
    // forever).
    DescriptorLink(int readFd, int writeFd, host::Baton* baton, int stallLimitMs);

    static constexpr size_t kUsefulProgress = 4096;
    ~DescriptorLink() override;

    // Screen text is held back until Flush, a wait for a key, bytes of the link's own, or until
    // kMostHeldBack bytes wait (descriptor_link.cpp).
    void Write(std::string_view bytes) override;
    void WriteText(std::string_view text, ScreenLineEnds& lineEnds) override;
    void Flush() override;
    // Bytes already in their form on the wire, held back with the screen text and written with
    // it, in order (a graphical terminal's frames).
    void WriteHeld(std::string_view bytes);
    std::optional<char> NextKey(int timeoutMs) override;
    bool KeyWaiting() override;
    bool Gone() override;
    int WakeDescriptor() const override { return readFd_; }
    void Hangup() override;
    // The write end of the hangup pipe: one byte written there (a signal handler may) makes the
    // caller gone at the next wait.
    int hangupWriteFd() const { return hangupPipe_[1]; }
    // Lets go of the descriptors for good (the session is over): the caller is gone from now on.
    // The read and write descriptors belong to the subclass, which closes them; the hangup pipe
    // is closed here.
    virtual void Close();

    // While a thread that serves others holds the link (the listener, before the connection is
    // a caller), nothing may wait for the other side: what it does not take at once is kept, up
    // to mostUnsent bytes, and past that the caller counts as gone. Waiting(): the node's thread
    // has it, writes wait again, and the bytes kept go first.
    void WriteWithoutWaiting(size_t mostUnsent) { mostUnsent_ = mostUnsent; }
    void WriteWaiting() { mostUnsent_ = 0; }
    // Bytes kept while writing without waiting; SendUnsent() writes what the other side takes
    // of them now.
    bool HasUnsent() const { return !unsent_.empty(); }
    void SendUnsent();
    // Why the caller counts as gone when the host decided it (it stopped reading); empty when
    // it went itself, was hung up, or is not gone.
    const std::string& goneReason() const { return goneReason_; }

  protected:
    // Turns bytes read into keys, and gives the replies owed to the other side.
    virtual void Filter(std::string_view in, std::string& keys, std::string& replies) = 0;
    // Appends the bytes to write for screen text to out.
    virtual void EncodeScreen(std::string_view text, std::string& out) = 0;
    // The same for text whose line ends are still to be made CR LF by lineEnds, in one pass.
    virtual void EncodeScreenText(std::string_view text, ScreenLineEnds& lineEnds,
                                  std::string& out) = 0;

    // Reads what has arrived, waiting up to timeoutMs (0 = not at all) for the first bytes.
    void Pump(int timeoutMs);
    // Writes the held-back screen text and then bytes as they stand, waiting while the other
    // side is not reading.
    void WriteBytes(std::string_view bytes);
    // poll() on the descriptors and the hangup pipe, giving up the baton for a wait that may last
    // when this thread holds it. Returns poll's result; a hangup marks the caller gone.
    int WaitFor(pollfd* descriptors, int count, int timeoutMs);
    void MarkGone() { gone_ = true; }
    void MarkGone(std::string reason);
    bool gone() const { return gone_; }

    std::string& pendingKeys() { return keys_; }
    int readFd() const { return readFd_; }
    int writeFd() const { return writeFd_; }

  private:
    // Writes the bytes kept and then bytes as they stand: waiting while the other side is not
    // reading, or (writing without waiting) keeping what it does not take.
    void WriteNow(std::string_view bytes);
    void WriteWaitingFor(std::string_view bytes);
    // Writes what the descriptor takes at once; the count, or -1 on an error other than a full
    // buffer.
    ssize_t WriteAtOnce(std::string_view bytes);
    // Counts bytes taken against a stall in progress.
    void Took(size_t bytes);

    int readFd_;
    int writeFd_;
    std::mutex closeLock_; // Close() against Hangup() from another thread
    host::Baton* baton_;
    int stallLimitMs_;
    int hangupPipe_[2] = {-1, -1};
    std::atomic<bool> gone_{false};
    std::string keys_;
    std::string heldBack_;  // screen bytes not written yet
    size_t mostUnsent_ = 0; // 0: writes wait
    std::string unsent_;    // written without waiting, not taken yet
    std::string goneReason_;
    // Since when the other side has taken less than kUsefulProgress bytes (none: not stalled).
    std::optional<std::chrono::steady_clock::time_point> stalledSince_;
    size_t takenSinceStall_ = 0;
};

} // namespace trovanda::bbs
