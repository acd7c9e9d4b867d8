/*
 * Keeps posted messages in a ring, oldest at head_, that doubles when full, and beside it an
 * unordered list of the notifications still in the ring. A notification equal to one still queued
 * is refused until that one leaves. Removal therefore has to update both, or later notifications
 * of the same content would be refused for good. The code takes no lock itself.
 */
#include "posted_messages.h"

namespace trovanda::platform {

namespace {

constexpr size_t kFirstRoom = 64;

} // namespace

void PostedMessages::Add(const MSG& message, bool notification) {
    if (count_ == ring_.size()) {
        // Full: the ring doubles, its messages laid out oldest first again.
        std::vector<Entry> grown;
        grown.reserve(ring_.empty() ? kFirstRoom : 2 * ring_.size());
        for (size_t i = 0; i < count_; ++i)
            grown.push_back(ring_[(head_ + i) % ring_.size()]);
        // The ring's size is its room, not its message count, so the unused slots must exist too.
        grown.resize(grown.capacity());
        ring_.swap(grown);
        head_ = 0;
    }
    // With 64 slots, head_ 60 and 10 messages, the new one goes to 70 % 64 = 6.
    ring_[(head_ + count_) % ring_.size()] = {message, notification};
    ++count_;
}

size_t PostedMessages::FindPending(const MSG& message) const {
    for (size_t i = 0; i < pending_.size(); ++i) {
        const Pending& p = pending_[i];
        if (p.window == message.hwnd && p.message == message.message &&
            p.socket == message.wParam && p.reply == message.lParam)
            return i;
    }
    return pending_.size();
}

bool PostedMessages::PushNotification(const MSG& message) {
    if (FindPending(message) < pending_.size())
        return false;
    pending_.push_back({message.hwnd, message.message, message.wParam, message.lParam});
    Add(message, true);
    return true;
}

void PostedMessages::Forget(const Entry& entry) {
    if (!entry.notification)
        return;
    size_t found = FindPending(entry.message);
    if (found == pending_.size())
        return;
    pending_[found] = pending_.back();
    pending_.pop_back();
}

void PostedMessages::Remove(size_t i) {
    if (i >= count_)
        return;
    size_t size = ring_.size();
    // Comes before the shift below, which overwrites this slot.
    Forget(ring_[(head_ + i) % size]);
    if (i == 0) {
        head_ = (head_ + 1) % size;
    } else {
        for (size_t k = i; k + 1 < count_; ++k)
            ring_[(head_ + k) % size] = ring_[(head_ + k + 1) % size];
    }
    --count_;
    if (count_ == 0)
        head_ = 0;
}

void PostedMessages::RemoveFor(HWND window) {
    size_t size = ring_.size();
    size_t kept = 0;
    for (size_t i = 0; i < count_; ++i) {
        Entry& entry = ring_[(head_ + i) % size];
        if (entry.message.hwnd == window) {
            Forget(entry);
            continue;
        }
        // kept never passes i, so no unread entry is overwritten and the order stays.
        ring_[(head_ + kept) % size] = entry;
        ++kept;
    }
    count_ = kept;
    if (count_ == 0)
        head_ = 0;
}

void PostedMessages::Clear() {
    head_ = 0;
    count_ = 0;
    pending_.clear();
}

} // namespace trovanda::platform
