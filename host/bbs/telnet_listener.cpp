#include "telnet_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "baton.h"
#include "host_log.h"
#include "status_board.h"

namespace trovanda::bbs {

namespace {

constexpr char kBoardFull[] = "\r\nAll nodes of this board are busy. Please call again later.\r\n";
constexpr int kMostAcceptedAtOnce = 256; // then the stop pipe is looked at again
constexpr size_t kMostUnanswered = 256;  // connections still negotiating; more are turned away

// The longest queue of connections not yet accepted that the system allows.
int ListenBacklog() {
    int most = SOMAXCONN;
    if (FILE* limit = std::fopen("/proc/sys/net/core/somaxconn", "r")) {
        int value = 0;
        if (std::fscanf(limit, "%d", &value) == 1 && value > most)
            most = value;
        std::fclose(limit);
    }
    return most;
}

std::string PeerName(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

} // namespace

TelnetListener::TelnetListener(const host::DoorPlugin& plugin, ListenerSettings settings,
                               HostLog& log, StatusBoard& status)
    : settings_(std::move(settings)), log_(log), status_(status), runner_(plugin) {
    if (pipe2(stopPipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        stopPipe_[0] = stopPipe_[1] = -1;
}

TelnetListener::~TelnetListener() {
    if (!EndAllNodes(10000)) {
        // A node that does not end would keep the runner's destructor waiting for ever.
        log_.Write(0, "nodes did not end in time; leaving at once");
        std::_Exit(1);
    }
    if (listener_ >= 0)
        close(listener_);
    for (int fd : stopPipe_) {
        if (fd >= 0)
            close(fd);
    }
}

bool TelnetListener::Listen(std::string& error) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(settings_.port));
    if (inet_pton(AF_INET, settings_.address.c_str(), &address.sin_addr) != 1) {
        error = "not an IPv4 address: " + settings_.address;
        return false;
    }
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) {
        error = std::string("socket: ") + strerror(errno);
        return false;
    }
    int yes = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, ListenBacklog()) != 0) {
        error = "cannot listen on " + settings_.address + ":" + std::to_string(settings_.port) +
                ": " + strerror(errno);
        close(listener_);
        listener_ = -1;
        return false;
    }
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    fcntl(listener_, F_SETFL, fcntl(listener_, F_GETFL) | O_NONBLOCK);
    return true;
}

void TelnetListener::Stop() {
    if (stopPipe_[1] >= 0) {
        char wake = 1;
        [[maybe_unused]] ssize_t ignored = write(stopPipe_[1], &wake, 1);
    }
}

void TelnetListener::Run() {
    for (;;) {
        std::vector<pollfd> watch = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        int timeoutMs = -1;
        const auto now = std::chrono::steady_clock::now();
        for (const Unanswered& waiting : unanswered_) {
            watch.push_back({waiting.link->WakeDescriptor(), POLLIN, 0});
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(waiting.deadline - now);
            const int leftMs = left.count() < 0 ? 0 : static_cast<int>(left.count()) + 1;
            timeoutMs = timeoutMs < 0 ? leftMs : std::min(timeoutMs, leftMs);
        }
        int ready = poll(watch.data(), watch.size(), timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || (watch[1].revents & POLLIN))
            return;
        for (size_t i = 0; i < unanswered_.size() && i + 2 < watch.size(); ++i)
            unanswered_[i].heard = watch[i + 2].revents != 0;
        AdmitAnswered();
        if (watch[0].revents & POLLIN)
            AcceptWaiting();
    }
}

void TelnetListener::AcceptWaiting() {
    for (int taken = 0; taken < kMostAcceptedAtOnce; ++taken) {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        int connection =
            accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
        if (connection < 0)
            return;
        auto link = std::make_unique<TelnetLink>(connection, &runner_.baton(), settings_.zmodem);
        if (unanswered_.size() >= kMostUnanswered) {
            // The oldest makes room: under a flood every newcomer still gets its moment to
            // negotiate, which a telnet client needs only one round trip for.
            log_.Write(0, "caller from " + PeerName(unanswered_.front().peer) +
                              " turned away: too many connections still negotiating");
            TurnAway(*unanswered_.front().link);
            unanswered_.erase(unanswered_.begin());
        }
        link->Start();
        unanswered_.push_back(Unanswered{std::move(link), peer,
                                         std::chrono::steady_clock::now() +
                                             std::chrono::milliseconds(settings_.negotiationMs)});
    }
}

void TelnetListener::TurnAway(TelnetLink& link) {
    // Without waiting: a client that reads nothing must not hold the listener.
    [[maybe_unused]] ssize_t ignored =
        send(link.WakeDescriptor(), kBoardFull, sizeof kBoardFull - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    link.CloseAtOnce();
}

void TelnetListener::AdmitAnswered() {
    const auto now = std::chrono::steady_clock::now();
    for (size_t i = 0; i < unanswered_.size();) {
        Unanswered& waiting = unanswered_[i];
        // Only a connection that sent something can have answered or gone. What it sent is
        // taken in once, before the answers are looked at: a later read could complete them
        // unseen, and nothing more would arrive to have them looked at again.
        const bool gone = waiting.heard && waiting.link->Gone();
        const bool answered = !gone && waiting.link->telnet().OpeningAnswered();
        if (!answered && !gone && now < waiting.deadline) {
            waiting.heard = false;
            ++i;
            continue;
        }
        Unanswered taken = std::move(waiting);
        unanswered_.erase(unanswered_.begin() + static_cast<long>(i));
        if (answered) {
            Admit(std::move(taken.link), taken.peer);
        } else if (!gone) {
            log_.Write(0, "caller from " + PeerName(taken.peer) +
                              " turned away: no telnet negotiation");
            TurnAway(*taken.link);
        }
    }
}

void TelnetListener::Admit(std::unique_ptr<TelnetLink> link, const sockaddr_in& peer) {
    FreeEndedCallers();

    int node = 0;
    int fromAddress = 0;
    auto caller = std::make_unique<Caller>();
    caller->address = peer.sin_addr.s_addr;
    {
        std::lock_guard guard(lock_);
        for (const auto& other : callers_)
            fromAddress += !other->ended && other->address == caller->address;
        for (int candidate = 1;
             candidate <= settings_.maxNodes && fromAddress < settings_.maxNodesPerAddress;
             ++candidate) {
            if (!nodesInUse_.count(candidate)) {
                node = candidate;
                break;
            }
        }
        if (node != 0)
            nodesInUse_.insert(node);
    }
    if (node == 0) {
        log_.Write(0, "caller from " + PeerName(peer) + " turned away: " +
                          (fromAddress >= settings_.maxNodesPerAddress
                               ? std::to_string(fromAddress) + " callers from that address"
                               : std::string("all nodes busy")));
        TurnAway(*link);
        return;
    }

    Caller* raw = caller.get();
    raw->node = node;
    raw->link = std::move(link);
    host::NodePlan plan;
    plan.nodeNumber = node;
    plan.yieldWaitMs = settings_.yieldWaitMs;
    if (raw->link->GuiCaller()) {
        int32_t tag = nextSessionTag_++;
        // The terminal checks HostEndGui's tag as the door hands it back.
        auto gui = std::make_unique<GuiTerminal>(node, *raw->link, log_, &status_,
                                                 settings_.terminal,
                                                 runner_.plugin().TagHandedBack(tag),
                                                 [this, raw] { SessionEnded(raw); });
        raw->gui = gui.get();
        raw->terminal = std::move(gui);
        plan.sessions = {host::SessionPlan{.kind = host::SessionKind::Gui, .sessionTag = tag}};
        log_.Write(node, "graphical terminal connected from " + PeerName(peer));
        status_.Set(node, "connected (GUI)");
    } else {
        raw->terminal =
            std::make_unique<TextTerminal>(node, *raw->link, log_, &status_, settings_.terminal,
                                           [this, raw] { SessionEnded(raw); });
        raw->terminal->Say("Trovanda BBS, node " + std::to_string(node) + "\r");
        log_.Write(node, "caller connected from " + PeerName(peer));
        status_.Set(node, "connected");
    }
    plan.terminal = raw->terminal.get();
    {
        std::lock_guard guard(lock_);
        callers_.push_back(std::move(caller));
    }
    runner_.Start(plan);
}

void TelnetListener::SessionEnded(Caller* caller) {
    // On the node's thread, holding the baton, after the door's last export for it.
    if (caller->gui != nullptr)
        caller->gui->SayEnd();
    else
        caller->terminal->Say("\rThank you for calling. Goodbye.\r");
    caller->link->Close();
    log_.Write(caller->node, "caller disconnected");
    status_.Remove(caller->node);
    std::lock_guard guard(lock_);
    caller->ended = true;
    nodesInUse_.erase(caller->node);
}

void TelnetListener::FreeEndedCallers() {
    {
        std::lock_guard guard(lock_);
        bool any = false;
        for (const auto& caller : callers_)
            any = any || caller->ended;
        if (!any)
            return;
    }
    runner_.baton().Acquire();
    {
        std::lock_guard guard(lock_);
        std::erase_if(callers_,
                      [](const std::unique_ptr<Caller>& caller) { return caller->ended; });
    }
    runner_.baton().Release();
}

bool TelnetListener::EndAllNodes(int limitMs) {
    {
        std::lock_guard guard(lock_);
        for (const auto& caller : callers_) {
            if (!caller->ended)
                caller->link->Hangup();
        }
    }
    return runner_.WaitAll(std::chrono::milliseconds(limitMs));
}

} // namespace trovanda::bbs
