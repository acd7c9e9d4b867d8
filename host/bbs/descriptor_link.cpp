#include "descriptor_link.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "baton.h"

namespace trovanda::bbs {

namespace {

using Clock = std::chrono::steady_clock;

// Keys typed ahead beyond this stay in the connection until the door reads some: a caller who
// pastes a flood, or keeps typing through a long search, cannot make the host's memory grow.
constexpr size_t kMostKeysTypedAhead = 4096;

// Screen text gathered before it is written: a whole menu goes out in one write (one segment for
// the caller, instead of one per line), and so does what the door relays in one turn. More than
// this is written at once, so that a long file shown or a flood cannot make the host's memory
// grow.
constexpr size_t kMostHeldBack = 64 * 1024;

int MillisecondsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

} // namespace

DescriptorLink::DescriptorLink(int readFd, int writeFd, host::Baton* baton, int stallLimitMs)
    : readFd_(readFd), writeFd_(writeFd), baton_(baton), stallLimitMs_(stallLimitMs) {
    if (pipe2(hangupPipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        hangupPipe_[0] = hangupPipe_[1] = -1;
}

DescriptorLink::~DescriptorLink() {
    for (int& fd : hangupPipe_) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
}

void DescriptorLink::Close() {
    Flush();
    std::lock_guard guard(closeLock_);
    gone_ = true;
    readFd_ = writeFd_ = -1;
    for (int& fd : hangupPipe_) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
}

void DescriptorLink::Hangup() {
    std::lock_guard guard(closeLock_);
    gone_ = true;
    if (hangupPipe_[1] >= 0) {
        char wake = 1;
        [[maybe_unused]] ssize_t ignored = write(hangupPipe_[1], &wake, 1);
    }
}

int DescriptorLink::WaitFor(pollfd* descriptors, int count, int timeoutMs) {
    pollfd all[4];
    int total = 0;
    for (int i = 0; i < count && total < 3; ++i)
        all[total++] = descriptors[i];
    int hangupIndex = -1;
    if (hangupPipe_[0] >= 0) {
        hangupIndex = total;
        all[total++] = pollfd{hangupPipe_[0], POLLIN, 0};
    }
    int result;
    auto wait = [&] {
        do {
            result = poll(all, total, timeoutMs);
        } while (result < 0 && errno == EINTR);
    };
    if (timeoutMs != 0 && baton_ != nullptr && baton_->HeldByThisThread()) {
        host::BatonReleased released(*baton_);
        wait();
    } else {
        wait();
    }
    for (int i = 0; i < count && i < 3; ++i)
        descriptors[i].revents = all[i].revents;
    if (hangupIndex >= 0 && (all[hangupIndex].revents & POLLIN))
        gone_ = true;
    return result;
}

void DescriptorLink::Pump(int timeoutMs) {
    if (gone_ || keys_.size() >= kMostKeysTypedAhead)
        return;
    pollfd input{readFd_, POLLIN, 0};
    if (WaitFor(&input, 1, timeoutMs) <= 0 || gone_)
        return;
    if (!(input.revents & (POLLIN | POLLHUP | POLLERR)))
        return;
    char buffer[4096];
    ssize_t got = read(readFd_, buffer, sizeof buffer);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    if (got <= 0) {
        gone_ = true;
        return;
    }
    std::string replies;
    Filter(std::string_view(buffer, static_cast<size_t>(got)), keys_, replies);
    if (!replies.empty())
        WriteBytes(replies);
}

void DescriptorLink::WriteBytes(std::string_view bytes) {
    Flush();
    WriteNow(bytes);
}

void DescriptorLink::MarkGone(std::string reason) {
    if (!gone_)
        goneReason_ = std::move(reason);
    gone_ = true;
}

ssize_t DescriptorLink::WriteAtOnce(std::string_view bytes) {
    for (;;) {
        ssize_t written = write(writeFd_, bytes.data(), bytes.size());
        if (written > 0 || (written < 0 && errno == EINTR))
            return written > 0 ? written : 0;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return 0;
        return -1;
    }
}

void DescriptorLink::Took(size_t bytes) {
    if (!stalledSince_)
        return;
    takenSinceStall_ += bytes;
    if (takenSinceStall_ >= kUsefulProgress)
        stalledSince_.reset();
}

void DescriptorLink::SendUnsent() {
    size_t taken = 0;
    while (taken < unsent_.size() && !gone_) {
        ssize_t written = WriteAtOnce(std::string_view(unsent_).substr(taken));
        if (written < 0)
            gone_ = true;
        if (written <= 0)
            break;
        taken += static_cast<size_t>(written);
    }
    unsent_.erase(0, taken);
}

void DescriptorLink::WriteNow(std::string_view bytes) {
    if (gone_)
        return;
    if (mostUnsent_ > 0) {
        unsent_.append(bytes);
        SendUnsent();
        if (unsent_.size() > mostUnsent_)
            MarkGone("it does not read what the board sends");
        return;
    }
    if (!unsent_.empty()) {
        std::string kept = std::move(unsent_);
        unsent_.clear();
        WriteWaitingFor(kept);
    }
    WriteWaitingFor(bytes);
}

void DescriptorLink::WriteWaitingFor(std::string_view bytes) {
    // The stall is counted from the moment the other side stopped taking bytes, across writes,
    // and only a useful amount taken ends it: a caller who takes a few bytes now and then (or
    // whose system makes room for a few by packing what it holds) is still a caller who does not
    // read.
    while (!bytes.empty() && !gone_) {
        ssize_t written = WriteAtOnce(bytes);
        if (written < 0) {
            gone_ = true;
            break;
        }
        if (written > 0) {
            bytes.remove_prefix(static_cast<size_t>(written));
            Took(static_cast<size_t>(written));
            continue;
        }
        if (!stalledSince_) {
            stalledSince_ = Clock::now();
            takenSinceStall_ = 0;
        }
        int left = MillisecondsLeft(*stalledSince_ + std::chrono::milliseconds(stallLimitMs_));
        if (left == 0) {
            MarkGone("it stopped reading: less than " + std::to_string(kUsefulProgress) +
                     " bytes taken in " + std::to_string(stallLimitMs_ / 1000) + " s");
            break;
        }
        pollfd output{writeFd_, POLLOUT, 0};
        WaitFor(&output, 1, left);
        if (output.revents & (POLLERR | POLLHUP))
            gone_ = true;
    }
}

void DescriptorLink::Write(std::string_view bytes) {
    if (gone_)
        return;
    EncodeScreen(bytes, heldBack_);
    if (heldBack_.size() >= kMostHeldBack)
        Flush();
}

void DescriptorLink::WriteText(std::string_view text, ScreenLineEnds& lineEnds) {
    if (gone_)
        return;
    EncodeScreenText(text, lineEnds, heldBack_);
    if (heldBack_.size() >= kMostHeldBack)
        Flush();
}

void DescriptorLink::WriteHeld(std::string_view bytes) {
    if (gone_)
        return;
    heldBack_.append(bytes);
    if (heldBack_.size() >= kMostHeldBack)
        Flush();
}

void DescriptorLink::Flush() {
    if (heldBack_.empty() && unsent_.empty())
        return;
    WriteNow(heldBack_);
    heldBack_.clear();
    if (heldBack_.capacity() > 2 * kMostHeldBack)
        heldBack_.shrink_to_fit(); // a flood's room is given back
}

std::optional<char> DescriptorLink::NextKey(int timeoutMs) {
    Flush(); // the caller sees everything before being waited for
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    while (keys_.empty() && !gone_) {
        int wait = timeoutMs < 0 ? -1 : MillisecondsLeft(deadline);
        Pump(wait);
        if (timeoutMs >= 0 && MillisecondsLeft(deadline) == 0)
            break;
    }
    if (keys_.empty())
        return std::nullopt;
    char key = keys_.front();
    keys_.erase(0, 1);
    return key;
}

bool DescriptorLink::KeyWaiting() {
    Pump(0);
    return !keys_.empty();
}

bool DescriptorLink::Gone() {
    Pump(0);
    return gone_;
}

} // namespace trovanda::bbs
