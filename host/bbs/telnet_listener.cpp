/*
 * Accepts TCP connections, holds each aside until its client has answered the telnet negotiation,
 * then hands it to the session runner as a numbered node. Run() is the single loop behind this: it
 * polls the listening socket, the stop pipe and the connections still negotiating, and passes them
 * on to be admitted, turned away or accepted. Listen() must have succeeded before Run() is called.
 * Each node reports its end from its own thread, so the table of callers and the set of node
 * numbers are shared under lock_, while the negotiating connections belong to the polling thread
 * alone.
 */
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
constexpr char kTooManyFromAddress[] =
    "\r\nToo many calls from your address at once. Please hang up one and call again.\r\n";
constexpr char kNoTelnet[] = "\r\nThis board takes telnet callers: please call it with a telnet "
                             "client.\r\n";
constexpr int kMostAcceptedAtOnce = 256; // then the stop pipe is looked at again
constexpr size_t kMostUnanswered = 256;  // connections still negotiating; more are turned away
// What a connection still negotiating may leave unread beyond what the system holds for it: a
// telnet client reads its answers at once, and they are a few bytes.
constexpr size_t kMostUnsentWhileNegotiating = 4096;
// Out of descriptors with no spare one, the listener is not looked at for this long.
constexpr auto kPauseWithoutDescriptors = std::chrono::milliseconds(250);

// The open file serves only to occupy a descriptor that can be closed when the process has no
// other left. On failure this gives -1, which the users of the spare test for.
int OpenSpareDescriptor() {
    return open("/dev/null", O_RDONLY | O_CLOEXEC);
}

// The longest queue of connections not yet accepted that the system allows.
int ListenBacklog() {
    // SOMAXCONN is the floor: a missing or unreadable limit file, or a smaller value in it, leaves
    // it in place. Asking for too much does no harm, since the kernel cuts the backlog down to its
    // own limit.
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
    spareDescriptor_ = OpenSpareDescriptor();
}

TelnetListener::~TelnetListener() {
    // The nodes must end before anything here is torn down, because their threads call
    // SessionEnded(), which uses the lock, the log and the caller table.
    if (!EndAllNodes(10000)) {
        // A node that does not end would keep the runner's destructor waiting for ever.
        log_.Write(0, "nodes did not end in time; leaving at once");
        std::_Exit(1);
    }
    if (listener_ >= 0)
        close(listener_);
    if (spareDescriptor_ >= 0)
        close(spareDescriptor_);
    for (int fd : stopPipe_) {
        if (fd >= 0)
            close(fd);
    }
}

bool TelnetListener::Listen(std::string& error) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(settings_.port));
    // Only a dotted IPv4 address passes; a host name is refused here, before any socket exists.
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
    // Lets a restarted host bind its port again while connections of the previous run are still in
    // TIME_WAIT.
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, ListenBacklog()) != 0) {
        error = "cannot listen on " + settings_.address + ":" + std::to_string(settings_.port) +
                ": " + strerror(errno);
        close(listener_);
        listener_ = -1;
        return false;
    }
    // With port 0 in the settings the system picks the port, so the real one is read back for
    // port().
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // AcceptWaiting() accepts until the queue is empty and relies on accept4 failing then; on a
    // blocking socket the thread would sleep there and see neither the stop pipe nor the other
    // connections.
    fcntl(listener_, F_SETFL, fcntl(listener_, F_GETFL) | O_NONBLOCK);
    return true;
}

void TelnetListener::Stop() {
    // The pipe is non-blocking, so a full one cannot hold up a signal handler. Run() leaves the
    // byte unread, so a stop asked for before Run() starts still takes effect at its first poll.
    if (stopPipe_[1] >= 0) {
        char wake = 1;
        [[maybe_unused]] ssize_t ignored = write(stopPipe_[1], &wake, 1);
    }
}

void TelnetListener::Run() {
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        const bool listening = now >= listenAgainAt_;
        // Entry 0 is the listener, entry 1 the stop pipe, and the connection at index i of
        // unanswered_ has entry i + 2. During a pause the listener's place holds -1, which poll
        // passes over, so the positions stay the same.
        std::vector<pollfd> watch = {{listening ? listener_ : -1, POLLIN, 0},
                                     {stopPipe_[0], POLLIN, 0}};
        int timeoutMs = -1;
        // Shortens the timeout to the nearest of several moments; -1 means no limit yet. The cast
        // drops fractions, so 1 is added: 4.6 ms left gives 5, and 0.6 ms gives 1 rather than 0,
        // which would make the loop spin until the deadline. From -1, moments 250 ms and 4.6 ms
        // away give 251 and then 5.
        auto waitAtMost = [&](std::chrono::steady_clock::time_point until) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);
            const int leftMs = left.count() < 0 ? 0 : static_cast<int>(left.count()) + 1;
            timeoutMs = timeoutMs < 0 ? leftMs : std::min(timeoutMs, leftMs);
        };
        if (!listening)
            waitAtMost(listenAgainAt_);
        for (const Unanswered& waiting : unanswered_) {
            // Room to write is asked about only while something is unsent; an idle socket is
            // nearly always writable and would wake the loop continually.
            const short events = POLLIN | (waiting.link->HasUnsent() ? POLLOUT : 0);
            watch.push_back({waiting.link->WakeDescriptor(), events, 0});
            waitAtMost(waiting.deadline);
        }
        int ready = poll(watch.data(), watch.size(), timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || (watch[1].revents & POLLIN))
            return;
        for (size_t i = 0; i < unanswered_.size() && i + 2 < watch.size(); ++i) {
            const short events = watch[i + 2].revents;
            if (events & (POLLOUT | POLLERR | POLLHUP))
                unanswered_[i].link->SendUnsent();
            // An error or hangup counts as well as data, so that AdmitAnswered() looks at a
            // connection that has merely broken off.
            unanswered_[i].heard = events != 0;
        }
        // Before accepting, so that connections which have answered leave the list first and
        // cannot be pushed out of a full one by newcomers.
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
        // An empty queue ends up here too, and is the normal way out. After any other failure,
        // whatever still waits makes the next poll report the listener again.
        if (connection < 0) {
            if (errno == EMFILE || errno == ENFILE)
                TurnAwayForWantOfDescriptors();
            return;
        }
        if (outOfDescriptors_) {
            outOfDescriptors_ = false;
            log_.Write(0, "descriptors free again: callers are taken");
        }
        auto link = std::make_unique<TelnetLink>(connection, &runner_.baton(), settings_.zmodem,
                                                 settings_.stallLimitMs);
        // Until it is a caller the listener's thread holds it, which serves every other.
        link->WriteWithoutWaiting(kMostUnsentWhileNegotiating);
        // Entries are appended and erased in order, so the front is the oldest. With 256 waiting,
        // the next connection pushes out the first and the list is back at 256.
        if (unanswered_.size() >= kMostUnanswered) {
            // The oldest makes room: under a flood every newcomer still gets its moment to
            // negotiate, which a telnet client needs only one round trip for.
            log_.Write(0, "caller from " + PeerName(unanswered_.front().peer) +
                              " turned away: too many connections still negotiating");
            TurnAway(*unanswered_.front().link, kBoardFull);
            unanswered_.erase(unanswered_.begin());
        }
        link->Start();
        unanswered_.push_back(Unanswered{std::move(link), peer,
                                         std::chrono::steady_clock::now() +
                                             std::chrono::milliseconds(settings_.negotiationMs)});
    }
}

void TelnetListener::TurnAwayForWantOfDescriptors() {
    // The flag stays set until AcceptWaiting() takes a connection normally, so a long shortage
    // gives one log line at its start and one at its end.
    if (!outOfDescriptors_) {
        outOfDescriptors_ = true;
        log_.Write(0, "out of descriptors: callers are turned away until some are free");
    }
    if (spareDescriptor_ >= 0) {
        close(spareDescriptor_);
        spareDescriptor_ = -1;
        // One freed descriptor serves the whole queue: each connection takes it, gets its message
        // and gives it back on close. The loop ends when the queue is empty, when the descriptor
        // has gone elsewhere, or after 256.
        for (int taken = 0; taken < kMostAcceptedAtOnce; ++taken) {
            int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                break;
            // The accepted socket is itself blocking, as accept4 was not asked otherwise, hence
            // MSG_DONTWAIT. The size less 1 leaves out the string's closing zero byte.
            [[maybe_unused]] ssize_t ignored =
                send(connection, kBoardFull, sizeof kBoardFull - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            close(connection);
        }
        spareDescriptor_ = OpenSpareDescriptor();
    }
    // Connections left in the queue keep the listener readable, so without a pause poll would
    // return at once, over and over.
    if (spareDescriptor_ < 0) {
        // Another thread took the room: the connections wait in the queue for a while.
        listenAgainAt_ = std::chrono::steady_clock::now() + kPauseWithoutDescriptors;
    }
}

void TelnetListener::TurnAway(TelnetLink& link, std::string_view message) {
    // Without waiting: a client that reads nothing must not hold the listener. The message
    // goes after what was kept for it, if that leaves room.
    link.SendUnsent();
    // The message goes straight to the socket, past what the link keeps, so it may be sent only
    // when nothing is kept; otherwise it would land in the middle of the earlier bytes. A failed
    // send is ignored, as the connection closes anyway.
    if (!link.HasUnsent()) {
        [[maybe_unused]] ssize_t ignored = send(link.WakeDescriptor(), message.data(),
                                                message.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    link.CloseAtOnce();
}

void TelnetListener::AdmitAnswered() {
    const auto now = std::chrono::steady_clock::now();
    // The index advances only past an entry that stays. After erasing entry 2 of 5, the former
    // entry 3 stands at 2 and is looked at next.
    for (size_t i = 0; i < unanswered_.size();) {
        Unanswered& waiting = unanswered_[i];
        // Only a connection that sent something can have answered or gone. What it sent is
        // taken in once, before the answers are looked at: a later read could complete them
        // unseen, and nothing more would arrive to have them looked at again.
        const bool gone = waiting.heard && waiting.link->Gone();
        // Tested apart from the deadline: a client whose answers are complete is admitted even if
        // its time has just run out.
        const bool answered = !gone && waiting.link->telnet().OpeningAnswered();
        if (!answered && !gone && now < waiting.deadline) {
            waiting.heard = false;
            ++i;
            continue;
        }
        // Moved out before the erase, which shifts the later entries down and leaves the reference
        // waiting no longer naming this connection.
        Unanswered taken = std::move(waiting);
        unanswered_.erase(unanswered_.begin() + static_cast<long>(i));
        // A client that went without a recorded reason matches none of these branches; its link is
        // simply destroyed with taken, unlogged.
        if (answered) {
            Admit(std::move(taken.link), taken.peer);
        } else if (!taken.link->goneReason().empty()) {
            log_.Write(0, "caller from " + PeerName(taken.peer) +
                              " turned away: " + taken.link->goneReason());
            taken.link->CloseAtOnce();
        } else if (!gone) {
            log_.Write(0, "caller from " + PeerName(taken.peer) +
                              " turned away: no telnet negotiation");
            TurnAway(*taken.link, kNoTelnet);
        }
    }
}

void TelnetListener::Admit(std::unique_ptr<TelnetLink> link, const sockaddr_in& peer) {
    // The one place where ended callers are freed, so the last ones stay in memory until somebody
    // else is admitted.
    FreeEndedCallers();

    int node = 0;
    int fromAddress = 0;
    auto caller = std::make_unique<Caller>();
    caller->address = peer.sin_addr.s_addr;
    {
        std::lock_guard guard(lock_);
        // A caller who has hung up counts no more, though its node may not have seen it yet.
        for (const auto& other : callers_)
            fromAddress +=
                !other->ended && other->address == caller->address && !other->link->PeerLeft();
        // Finds the lowest free number: with 1, 2 and 4 in use it gives 3. If the address already
        // has its full share the loop does not run at all, and node stays 0, the sign for turning
        // away.
        for (int candidate = 1;
             candidate <= settings_.maxNodes && fromAddress < settings_.maxNodesPerAddress;
             ++candidate) {
            if (!nodesInUse_.count(candidate)) {
                node = candidate;
                break;
            }
        }
        // Reserved under the same hold of the lock as the search, since node threads give numbers
        // back meanwhile.
        if (node != 0)
            nodesInUse_.insert(node);
    }
    if (node == 0) {
        const bool fromOneAddress = fromAddress >= settings_.maxNodesPerAddress;
        log_.Write(0,
                   "caller from " + PeerName(peer) + " turned away: " +
                       (fromOneAddress ? std::to_string(fromAddress) + " callers from that address"
                                       : std::string("all nodes busy")));
        TurnAway(*link, fromOneAddress ? kTooManyFromAddress : kBoardFull);
        return;
    }

    // The Caller lives on the heap, so this pointer, which the terminal's callback keeps, stays
    // good when the owner moves into callers_ and when that vector grows.
    Caller* raw = caller.get();
    raw->node = node;
    raw->link = std::move(link);
    host::NodePlan plan;
    plan.nodeNumber = node;
    plan.yieldWaitMs = settings_.yieldWaitMs;
    // The kind of caller is settled by now: the GUI option is among the opening requests, and only
    // a client that has answered them all gets here.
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
        auto text =
            std::make_unique<TextTerminal>(node, *raw->link, log_, &status_, settings_.terminal,
                                           [this, raw] { SessionEnded(raw); });
        raw->text = text.get();
        raw->terminal = std::move(text);
        raw->text->Say("Trovanda BBS, node " + std::to_string(node) + "\r");
        log_.Write(node, "caller connected from " + PeerName(peer));
        status_.Set(node, "connected");
    }
    plan.terminal = raw->terminal.get();
    raw->link->WriteWaiting(); // the node's thread has it from now on
    {
        std::lock_guard guard(lock_);
        callers_.push_back(std::move(caller));
    }
    // Last, because the node may run, and even end, at once: its terminal must be complete and its
    // entry in callers_ for EndAllNodes() to find.
    runner_.Start(plan);
}

void TelnetListener::SessionEnded(Caller* caller) {
    // On the node's thread, holding the baton, after the door's last export for it.
    if (caller->gui != nullptr)
        caller->gui->SayEnd();
    else
        caller->text->Say("\rThank you for calling. Goodbye.\r");
    // Copied before Close(), so the log tells what was known before the host itself closed the
    // link.
    const std::string reason = caller->link->goneReason();
    caller->link->Close();
    log_.Write(caller->node, "caller disconnected" + (reason.empty() ? "" : ": " + reason));
    // Must come before the number is given back below; otherwise a new caller could take the same
    // node and have its fresh status entry removed.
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
    // lock_ is not held while waiting here: SessionEnded() takes it while holding the baton, so
    // the opposite order could deadlock. Callers that end between the two looks are freed as well.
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
    // Waits with lock_ released, because each ending node needs it in SessionEnded().
    return runner_.WaitAll(std::chrono::milliseconds(limitMs));
}

} // namespace trovanda::bbs
