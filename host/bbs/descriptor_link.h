// What the telnet link and the console link share: keys read from one descriptor, screen bytes
// written to another, a key queue, the caller's loss, and waits that give up the host's baton.
#pragma once

#include <poll.h>

#include <atomic>
#include <mutex>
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
    // node can be waiting for it. stallLimitMs: a write that makes no progress for this long
    // means the caller is gone (a caller who stopped reading must not hold a node forever).
    DescriptorLink(int readFd, int writeFd, host::Baton* baton, int stallLimitMs);
    ~DescriptorLink() override;

    // Screen text is held back until Flush, a wait for a key, bytes of the link's own, or until
    // kMostHeldBack bytes wait (descriptor_link.cpp).
    void Write(std::string_view bytes) override;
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

  protected:
    // Turns bytes read into keys, and gives the replies owed to the other side.
    virtual void Filter(std::string_view in, std::string& keys, std::string& replies) = 0;
    // Appends the bytes to write for screen text to out.
    virtual void EncodeScreen(std::string_view text, std::string& out) = 0;

    // Reads what has arrived, waiting up to timeoutMs (0 = not at all) for the first bytes.
    void Pump(int timeoutMs);
    // Writes the held-back screen text and then bytes as they stand, waiting while the other
    // side is not reading.
    void WriteBytes(std::string_view bytes);
    // poll() on the descriptors and the hangup pipe, giving up the baton for a wait that may last
    // when this thread holds it. Returns poll's result; a hangup marks the caller gone.
    int WaitFor(pollfd* descriptors, int count, int timeoutMs);
    void MarkGone() { gone_ = true; }
    bool gone() const { return gone_; }

    std::string& pendingKeys() { return keys_; }
    int readFd() const { return readFd_; }
    int writeFd() const { return writeFd_; }

  private:
    // Writes bytes as they stand, waiting while the other side is not reading.
    void WriteNow(std::string_view bytes);

    int readFd_;
    int writeFd_;
    std::mutex closeLock_; // Close() against Hangup() from another thread
    host::Baton* baton_;
    int stallLimitMs_;
    int hangupPipe_[2] = {-1, -1};
    std::atomic<bool> gone_{false};
    std::string keys_;
    std::string heldBack_; // screen bytes not written yet
};

} // namespace trovanda::bbs
