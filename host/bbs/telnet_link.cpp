#include "telnet_link.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>

#include "child_process.h"
#include "zmodem_receiver_watch.h"

namespace trovanda::bbs {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kRelayBufferLimit = 64 * 1024; // read no more from a side while this waits
constexpr int kQuietAfterTransferMs = 300;
constexpr int kLongestDrainMs = 2000;
// What a ZModem sender sends to abort (lrzsz's): ten CAN, which end any receiver that started
// late, then ten backspaces over them on a screen that showed them.
constexpr char kZmodemCancel[] = "\x18\x18\x18\x18\x18\x18\x18\x18\x18\x18\b\b\b\b\b\b\b\b\b\b";

// "10 s", or "1500 ms" where the time is not whole seconds.
std::string SecondsText(int milliseconds) {
    if (milliseconds % 1000 == 0)
        return std::to_string(milliseconds / 1000) + " s";
    return std::to_string(milliseconds) + " ms";
}

int MillisecondsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Writes what it can of pending to fd without waiting; false on an error other than a full pipe.
bool WriteSome(int fd, std::string& pending) {
    while (!pending.empty()) {
        ssize_t written = send(fd, pending.data(), pending.size(), MSG_NOSIGNAL);
        if (written < 0 && errno == ENOTSOCK)
            written = write(fd, pending.data(), pending.size());
        if (written > 0) {
            pending.erase(0, static_cast<size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        return written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return true;
}

} // namespace

TelnetLink::TelnetLink(int socket, host::Baton* baton, ZmodemSettings zmodem, int stallLimitMs)
    : DescriptorLink(socket, socket, baton, stallLimitMs), socket_(socket),
      zmodem_(std::move(zmodem)) {
    fcntl(socket_, F_SETFL, fcntl(socket_, F_GETFL) | O_NONBLOCK);
    fcntl(socket_, F_SETFD, FD_CLOEXEC);
    // A screen goes out in one write (descriptor_link.cpp) and must not wait for the caller's
    // acknowledgement of the one before: with Nagle's rule every menu and echoed key would wait
    // for the client's delayed ACK (40 ms on Linux).
    int on = 1;
    setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

TelnetLink::~TelnetLink() {
    Close();
}

void TelnetLink::Close() {
    if (socket_ >= 0) {
        Flush();
        // A socket closed with unread bytes (the client's last answers) is reset, and a reset
        // throws away what the caller has not read yet, the last lines on the screen included.
        // So the host says it is done, and reads until the caller closes too (bounded).
        shutdown(socket_, SHUT_WR);
        auto deadline = Clock::now() + std::chrono::milliseconds(kLongestDrainMs);
        while (int left = MillisecondsLeft(deadline)) {
            pollfd input{socket_, POLLIN, 0};
            if (WaitFor(&input, 1, left) <= 0 || !(input.revents & (POLLIN | POLLHUP | POLLERR)))
                break;
            char buffer[4096];
            ssize_t got = recv(socket_, buffer, sizeof buffer, 0);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
                break;
        }
    }
    DescriptorLink::Close();
    std::lock_guard guard(socketLock_);
    if (socket_ >= 0)
        close(socket_);
    socket_ = -1;
}

void TelnetLink::CloseAtOnce() {
    if (socket_ >= 0)
        shutdown(socket_, SHUT_WR);
    DescriptorLink::Close();
    std::lock_guard guard(socketLock_);
    if (socket_ >= 0)
        close(socket_);
    socket_ = -1;
}

void TelnetLink::Start() {
    WriteBytes(telnet_.Start());
}

bool TelnetLink::NextGuiMessage(std::string& payload) {
    std::vector<std::string>& messages = telnet_.guiMessages();
    if (messages.empty())
        Pump(0);
    if (messages.empty())
        return false;
    payload = std::move(messages.front());
    messages.erase(messages.begin());
    return true;
}

bool TelnetLink::GuiMessageWaiting() {
    if (telnet_.guiMessages().empty())
        Pump(0);
    return !telnet_.guiMessages().empty();
}

std::string TelnetLink::GuiFault() {
    if (!telnet_.GuiCaller())
        return "the terminal turned the GUI option off";
    if (!telnet_.guiError().empty())
        return telnet_.guiError();
    if (!pendingKeys().empty())
        return "plain text where only GUI messages may come";
    return std::string();
}

bool TelnetLink::PeerLeft() {
    std::lock_guard guard(socketLock_);
    if (socket_ < 0)
        return true;
    pollfd state{socket_, POLLRDHUP, 0};
    return poll(&state, 1, 0) > 0 && (state.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

void TelnetLink::Hangup() {
    DescriptorLink::Hangup();
    std::lock_guard guard(socketLock_);
    if (socket_ >= 0)
        shutdown(socket_, SHUT_RDWR);
}

void TelnetLink::Filter(std::string_view in, std::string& keys, std::string& replies) {
    const size_t before = keys.size();
    telnet_.Receive(in, keys, replies);
    if (telnet_.inputMode() == TelnetServerSide::InputMode::Keys)
        residue_.Strip(keys, before);
}

bool TelnetLink::AgreeBinary(bool on) {
    WriteBytes(telnet_.RequestBinary(on));
    if (!on)
        return true; // WONT and DONT may not be refused: the answers need no waiting for
    auto deadline = Clock::now() + std::chrono::milliseconds(zmodem_.negotiationMs);
    while (!telnet_.BinarySettled() && !gone()) {
        int left = MillisecondsLeft(deadline);
        if (left == 0)
            break;
        Pump(left);
    }
    return telnet_.HostSendsBinary() == on && telnet_.CallerSendsBinary() == on;
}

int TelnetLink::RelayTransfer(ChildProcess& sender, ZmodemReceiverWatch& receiver,
                               bool& unanswered) {
    std::string toCaller; // the sender's bytes, telnet-encoded
    std::string toSender; // the caller's bytes, telnet escapes undone
    std::string replies;
    bool senderOutputOpen = true;
    auto deadline = Clock::now() + std::chrono::seconds(zmodem_.timeoutSeconds + 10);
    auto answerDeadline = Clock::now() + std::chrono::milliseconds(zmodem_.receiverAnswerMs);
    unanswered = false;
    while (!gone()) {
        if (!senderOutputOpen && toCaller.empty())
            break;
        if (MillisecondsLeft(deadline) == 0)
            break; // `timeout` has failed to end it: the End() below will
        int waitMs = MillisecondsLeft(deadline);
        if (!receiver.answered() && !receiver.cancelled()) {
            waitMs = std::min(waitMs, MillisecondsLeft(answerDeadline));
            if (waitMs == 0) {
                unanswered = true;
                break;
            }
        }
        pollfd watch[3];
        int count = 0;
        int socketIndex = count;
        watch[count++] =
            pollfd{socket_,
                   static_cast<short>((toSender.size() < kRelayBufferLimit ? POLLIN : 0) |
                                      (toCaller.empty() ? 0 : POLLOUT)),
                   0};
        int fromSenderIndex = -1;
        if (senderOutputOpen && toCaller.size() < kRelayBufferLimit) {
            fromSenderIndex = count;
            watch[count++] = pollfd{sender.fromChild(), POLLIN, 0};
        }
        int toSenderIndex = -1;
        if (!toSender.empty() && sender.toChild() >= 0) {
            toSenderIndex = count;
            watch[count++] = pollfd{sender.toChild(), POLLOUT, 0};
        }
        if (WaitFor(watch, count, waitMs) < 0 || gone())
            break;

        short socketEvents = watch[socketIndex].revents;
        if (socketEvents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[16384];
            ssize_t got = recv(socket_, buffer, sizeof buffer, 0);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
                MarkGone();
                break;
            }
            if (got > 0) {
                const size_t before = toSender.size();
                telnet_.Receive(std::string_view(buffer, static_cast<size_t>(got)), toSender,
                                replies);
                receiver.Take(std::string_view(toSender).substr(before));
                toCaller += replies; // negotiation answers go out in order with the data
                replies.clear();
            }
        }
        if (socketEvents & POLLOUT) {
            if (!WriteSome(socket_, toCaller)) {
                MarkGone();
                break;
            }
        }
        if (fromSenderIndex >= 0 &&
            (watch[fromSenderIndex].revents & (POLLIN | POLLHUP | POLLERR))) {
            char buffer[16384];
            ssize_t got = read(sender.fromChild(), buffer, sizeof buffer);
            if (got > 0)
                toCaller += telnet_.EncodeRaw(std::string_view(buffer, static_cast<size_t>(got)));
            else if (got == 0 || (errno != EAGAIN && errno != EINTR))
                senderOutputOpen = false;
        }
        if (toSenderIndex >= 0 && (watch[toSenderIndex].revents & (POLLOUT | POLLERR | POLLHUP))) {
            if (!WriteSome(sender.toChild(), toSender)) {
                toSender.clear(); // the sender has stopped reading: it is ending
                sender.CloseToChild();
            }
        }
        if (!toSender.empty() && sender.toChild() < 0)
            toSender.clear();
    }
    if (gone()) {
        sender.End(2000);
        return -1;
    }
    if (unanswered) {
        // What the sender has not sent yet is dropped; its request on the screen is followed by
        // the cancel and a fresh line.
        sender.End(2000);
        WriteBytes(telnet_.EncodeRaw(kZmodemCancel));
        WriteBytes("\r\n");
        return sender.exitStatus();
    }
    if (!sender.Wait(zmodem_.timeoutSeconds * 1000 + 10000))
        sender.End(2000);
    return sender.exitStatus();
}

void TelnetLink::DrainAfterTransfer() {
    auto longest = Clock::now() + std::chrono::milliseconds(kLongestDrainMs);
    for (;;) {
        int left = MillisecondsLeft(longest);
        if (left == 0 || gone())
            break;
        size_t before = pendingKeys().size();
        pollfd input{socket_, POLLIN, 0};
        if (WaitFor(&input, 1, std::min(left, kQuietAfterTransferMs)) <= 0)
            break; // quiet: the receiver has finished
        Pump(0);
        pendingKeys().resize(before);
    }
}

TransferResult TelnetLink::SendFile(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return {false, "Sorry, there is no file to send."};
    if (gone())
        return {false, "The caller is gone; nothing was sent."};

    // A line of its own before the sender's first bytes: what comes, and that the caller's
    // terminal must take it. A telnet client without ZModem shows the sender's request next.
    const uintmax_t size = std::filesystem::file_size(path, error);
    // (79 columns for TRV132767.txt of a megabyte.)
    Write("\r\nSending " + std::filesystem::path(path).filename().string() + " (" +
          std::to_string(size) + " bytes) by ZModem: your terminal must receive it.\r\n");
    Flush();

    pendingKeys().clear(); // keys typed before the transfer would be taken for the receiver's
    AgreeBinary(true);
    telnet_.SetInputMode(TelnetServerSide::InputMode::Raw);
    pendingKeys().clear();

    std::vector<std::string> arguments{"timeout", "--kill-after=5",
                                       std::to_string(zmodem_.timeoutSeconds)};
    arguments.insert(arguments.end(), zmodem_.command.begin(), zmodem_.command.end());
    // A full path: a name that began with "-" would be taken for an option.
    arguments.push_back(std::filesystem::absolute(path, error).string());
    ChildProcess sender;
    std::string startError;
    int status = -1;
    ZmodemReceiverWatch receiver;
    bool unanswered = false;
    bool started = sender.Start(arguments, ChildProcess::Streams::Pipes, startError);
    if (started)
        status = RelayTransfer(sender, receiver, unanswered);

    telnet_.SetInputMode(TelnetServerSide::InputMode::Keys);
    residue_.Arm();
    if (!gone()) {
        DrainAfterTransfer();
        AgreeBinary(false);
    }

    if (!started)
        return {false, "The transfer could not be started (" + startError + ")."};
    if (status == -1)
        return {false, "The transfer ended: the caller is gone."};
    if (unanswered)
        return {false, "No ZModem receiver answered within " + SecondsText(zmodem_.receiverAnswerMs) +
                           ", so the transfer was cancelled."};
    if (status == 0)
        return {true, "Transfer complete."};
    if (receiver.cancelled())
        return {false, "Your terminal cancelled the transfer (sender status " +
                           std::to_string(status) + ")."};
    if (status == 124)
        return {false, "The transfer took too long and was stopped."};
    return {false, "The transfer did not complete (sender status " + std::to_string(status) + ")."};
}

} // namespace trovanda::bbs
