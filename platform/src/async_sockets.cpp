// Windows Sockets sockets over non-blocking POSIX sockets: the socket table, the BSD-style calls
// with Windows Sockets errors, and WSAAsyncSelect's notifications with their re-enabling rules.
//
// Notifications (the long parameter holds the event and the error, the word parameter the socket):
// - FD_READ when data waits; after one is posted, no other until recv is called; a recv that
//   leaves data (a peek too) posts the next at once; WSAAsyncSelect posts one at once when data
//   waits.
// - FD_CLOSE when the peer has closed and everything before the close has been read; once, and
//   again for every later WSAAsyncSelect that asks for it.
// - FD_CONNECT once per connect, with its error; FD_WRITE after a connect, an accept, a
//   WSAAsyncSelect of a connected socket, and when a send that would block can go on.
// - FD_ACCEPT when a connection waits, again after accept; FD_OOB likewise after recv(MSG_OOB).
// A notification already queued stays queued when the socket is closed or deselected.
//
// Each socket reads ahead into a buffer of its own: one system recv serves many small recv calls,
// and the layer knows without asking the system whether data remains after a recv. FD_READ is
// only ever posted while that buffer holds data, so a recv that follows one never blocks.
#include "winsock_state.h"

#include "posix/system_sockets.h"

#include <trovanda_platform.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <unordered_map>

namespace trovanda::platform {

namespace {

namespace sys = system_sockets;

constexpr size_t kReadAheadSize = 16384;
constexpr LONG kAllEvents = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE;

struct SocketRecord {
    int fd = -1;
    uint64_t serial = 0;
    HWND window = nullptr; // notifications go here
    UINT message = 0;
    LONG events = 0; // selected events; 0 = no notifications
    bool nonBlocking = false;
    bool connecting = false;
    bool connected = false;
    bool oobInline = false;
    bool sendShutDown = false; // shutdown() ended this side's sending
    // One-shot events waiting to be posted.
    bool connectReportDue = false;
    int connectError = 0;
    // Re-enabling state: an event is posted only while its flag is set.
    bool readEnabled = true;
    bool writeEnabled = true;
    bool acceptEnabled = true;
    bool oobEnabled = true;
    bool writeBlocked = false; // the last send would have blocked; FD_WRITE waits for room
    // Read-ahead: bytes [start, end) of buffer are received but not yet read by the program.
    std::vector<char> buffer;
    size_t start = 0;
    size_t end = 0;
    bool ended = false; // the system said end of stream or failed; nothing more will arrive
    int endError = 0;   // 0 = graceful close, else the Windows Sockets error (WSAECONNRESET ...)
    bool closeSent = false;
    bool quiet = false;   // poll() reported something that needed no action: skip until a call
    int blockedCalls = 0; // threads inside a blocking system call on this socket

    size_t Buffered() const { return end - start; }
};

struct SocketTables {
    std::unordered_map<int, SocketRecord> sockets;
    uint64_t nextSerial = 1;
};

SocketTables& Tables() {
    static SocketTables* tables = new SocketTables;
    return *tables;
}

SocketRecord* FindLocked(SOCKET socket) {
    auto found = Tables().sockets.find(socket);
    return found == Tables().sockets.end() ? nullptr : &found->second;
}

// The socket, or null with WSANOTINITIALISED / WSAENOTSOCK as the last error.
SocketRecord* UsableLocked(SOCKET socket) {
    if (!StartedLocked())
        return nullptr;
    SocketRecord* record = FindLocked(socket);
    if (!record)
        SetThreadError(WSAENOTSOCK);
    return record;
}

SocketRecord& AddLocked(int fd) {
    SocketRecord& record = Tables().sockets[fd];
    record = SocketRecord{};
    record.fd = fd;
    record.serial = Tables().nextSerial++;
    return record;
}

void NotifyLocked(SocketRecord& record, LONG event, int error) {
    if (record.window && (record.events & event))
        PostNotificationLocked(record.window, record.message, static_cast<WPARAM>(record.fd),
                               WSAMAKESELECTREPLY(event, error));
}

// The owner thread must look at its sockets again (a wait in progress restarts). Called at every
// recv: the window's record gives the owner without a copy of its shared handle.
void InterestChangedLocked(const SocketRecord& record) {
    if (!record.window)
        return;
    if (Window* found = FindWindowLocked(record.window); found && found->owner)
        WakeLocked(*found->owner);
}

// Posts every event that is due and enabled, without asking the system anything.
void PostDueLocked(SocketRecord& record) {
    LONG events = record.window ? record.events : 0;
    if (record.connectReportDue && (events & FD_CONNECT)) {
        record.connectReportDue = false;
        NotifyLocked(record, FD_CONNECT, record.connectError);
    }
    if (!record.connected)
        return;
    if ((events & FD_WRITE) && record.writeEnabled && !record.writeBlocked && !record.ended) {
        record.writeEnabled = false;
        NotifyLocked(record, FD_WRITE, 0);
    }
    if ((events & FD_READ) && record.readEnabled && record.Buffered() > 0) {
        record.readEnabled = false;
        NotifyLocked(record, FD_READ, 0);
    }
    if ((events & FD_CLOSE) && !record.closeSent && record.ended && record.Buffered() == 0) {
        record.closeSent = true;
        NotifyLocked(record, FD_CLOSE, record.endError);
    }
}

// One non-blocking system recv into the empty read-ahead buffer. Returns true when it learnt
// something (data, the end of the stream or a failure).
bool FillLocked(SocketRecord& record) {
    if (record.Buffered() > 0 || record.ended || !record.connected)
        return false;
    if (record.buffer.size() < kReadAheadSize)
        record.buffer.resize(kReadAheadSize);
    long count = sys::ReceiveNoWait(record.fd, record.buffer.data(), record.buffer.size());
    if (count > 0) {
        record.start = 0;
        record.end = static_cast<size_t>(count);
        return true;
    }
    if (count == 0) {
        record.ended = true;
        return true;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return false;
    record.ended = true;
    record.endError = PlatformWinsockErrorFromErrno(errno);
    return true;
}

void FinishConnectLocked(SocketRecord& record) {
    int error = sys::PendingError(record.fd);
    record.connecting = false;
    record.connected = error == 0;
    record.connectReportDue = true;
    record.connectError = PlatformWinsockErrorFromErrno(error);
    record.writeEnabled = true;
}

// True when the socket, not yet connected, is ready: poll() once without waiting.
bool ReadyNowLocked(const SocketRecord& record, short events) {
    pollfd entry{record.fd, events, 0};
    return poll(&entry, 1, 0) == 1 && entry.revents != 0;
}

bool WantsReadInterest(const SocketRecord& record) {
    return record.connected && record.Buffered() == 0 && !record.ended &&
           (((record.events & FD_READ) && record.readEnabled) ||
            ((record.events & FD_CLOSE) && !record.closeSent));
}

bool WantsAcceptInterest(const SocketRecord& record) {
    return !record.connected && !record.connecting && (record.events & FD_ACCEPT) &&
           record.acceptEnabled;
}

// A blocking system call runs outside the lock, so that the other threads go on meanwhile. Leave
// counts it (closesocket then wakes it by shutting the connection down) and Return takes the
// lock again: the socket's record, or null when the socket was closed meanwhile.
uint64_t LeaveForBlockingCall(std::unique_lock<std::mutex>& guard, SocketRecord& record) {
    ++record.blockedCalls;
    uint64_t serial = record.serial;
    guard.unlock();
    return serial;
}

SocketRecord* ReturnFromBlockingCall(std::unique_lock<std::mutex>& guard, int fd, uint64_t serial) {
    guard.lock();
    SocketRecord* record = FindLocked(fd);
    if (!record || record->serial != serial)
        return nullptr;
    --record->blockedCalls;
    return record;
}

void CloseLocked(SocketRecord& record) {
    InterestChangedLocked(record);
    if (record.blockedCalls > 0)
        sys::Shutdown(record.fd, SD_BOTH); // a blocked recv or accept returns at once
    sys::Close(record.fd);
}

// What a call of the program did to the socket's notifications: look again at what is due.
void CatchUpLocked(SocketRecord& record) {
    record.quiet = false;
    PostDueLocked(record);
    InterestChangedLocked(record);
}

} // namespace

void AddSocketInterestsLocked(const ThreadQueue& queue, std::vector<PollSlot>& slots) {
    for (auto& [fd, record] : Tables().sockets) {
        if (record.events == 0 || record.quiet || !record.window)
            continue;
        Window* found = FindWindowLocked(record.window);
        if (!found || found->owner.get() != &queue)
            continue;
        short events = 0;
        if (record.connecting)
            events |= POLLOUT;
        if (WantsReadInterest(record) || WantsAcceptInterest(record))
            events |= POLLIN;
        if (record.connected && (record.events & FD_WRITE) && record.writeBlocked)
            events |= POLLOUT;
        if (record.connected && (record.events & FD_OOB) && record.oobEnabled && !record.oobInline)
            events |= POLLPRI;
        if (events)
            slots.push_back({fd, events, 0, record.serial});
    }
}

void HandleSocketEventsLocked(const std::vector<PollSlot>& slots, size_t first) {
    for (size_t i = first; i < slots.size(); ++i) {
        const PollSlot& slot = slots[i];
        if (slot.revents == 0)
            continue;
        SocketRecord* record = FindLocked(slot.fd);
        if (!record || record->serial != slot.socketSerial)
            continue; // closed (and perhaps reused) while the thread waited
        bool acted = false;
        short revents = slot.revents;
        if (record->connecting) {
            if (revents & (POLLOUT | POLLERR | POLLHUP)) {
                FinishConnectLocked(*record);
                acted = true;
            }
        } else {
            if ((revents & (POLLIN | POLLHUP | POLLERR)) && WantsReadInterest(*record))
                acted |= FillLocked(*record);
            if ((revents & POLLIN) && WantsAcceptInterest(*record)) {
                record->acceptEnabled = false;
                NotifyLocked(*record, FD_ACCEPT, 0);
                acted = true;
            }
            if ((revents & POLLPRI) && record->oobEnabled && (record->events & FD_OOB)) {
                record->oobEnabled = false;
                NotifyLocked(*record, FD_OOB, 0);
                acted = true;
            }
            if ((revents & (POLLOUT | POLLERR | POLLHUP)) && record->writeBlocked) {
                record->writeBlocked = false;
                acted = true;
            }
        }
        PostDueLocked(*record);
        // A condition that lasts (hang-up, error) and needed nothing would wake every poll.
        if (!acted && (revents & (POLLERR | POLLHUP | POLLNVAL)))
            record->quiet = true;
    }
}

void ForgetSocketWindowLocked(HWND window) {
    for (auto& [fd, record] : Tables().sockets)
        if (record.window == window)
            record.window = nullptr; // its number may one day name another window
}

void CloseAllSocketsLocked() {
    for (auto& [fd, record] : Tables().sockets)
        CloseLocked(record);
    Tables().sockets.clear();
}

} // namespace trovanda::platform

using namespace trovanda::platform;

extern "C" {

SOCKET PASCAL PlatformSocket(int family, int type, int protocol) {
    std::lock_guard guard(LayerLock());
    if (!StartedLocked())
        return INVALID_SOCKET;
    if (Faults() & kFaultSocket) {
        SetThreadError(WSAEMFILE);
        return INVALID_SOCKET;
    }
    int fd = system_sockets::Create(family, type, protocol);
    if (fd < 0) {
        SetErrorFromErrno(errno);
        return INVALID_SOCKET;
    }
    AddLocked(fd);
    return fd;
}

int PASCAL closesocket(SOCKET socket) {
    std::lock_guard guard(LayerLock());
    SocketRecord* record = UsableLocked(socket);
    if (!record)
        return SOCKET_ERROR;
    CloseLocked(*record);
    Tables().sockets.erase(socket);
    return 0;
}

int PASCAL PlatformConnect(SOCKET socket, const struct sockaddr* address, int addressLength) {
    std::unique_lock guard(LayerLock());
    SocketRecord* record = UsableLocked(socket);
    if (!record)
        return SOCKET_ERROR;
    if (record->connecting) {
        SetThreadError(WSAEALREADY);
        return SOCKET_ERROR;
    }
    bool nonBlocking = record->nonBlocking;
    uint64_t serial = nonBlocking ? 0 : LeaveForBlockingCall(guard, *record);
    int result = system_sockets::Connect(socket, address, addressLength);
    int error = errno;
    if (!nonBlocking) {
        record = ReturnFromBlockingCall(guard, socket, serial);
        if (!record) {
            SetThreadError(WSAENOTSOCK);
            return SOCKET_ERROR;
        }
    }
    if (result == 0) {
        record->connected = true;
        record->writeEnabled = true;
        if (!nonBlocking)
            return 0;
        // As Windows Sockets does, a non-blocking connect reports its outcome as FD_CONNECT.
        record->connectReportDue = true;
        record->connectError = 0;
        CatchUpLocked(*record);
        SetThreadError(WSAEWOULDBLOCK);
        return SOCKET_ERROR;
    }
    if (nonBlocking && error == EINPROGRESS) {
        record->connecting = true;
        record->quiet = false;
        InterestChangedLocked(*record);
        SetThreadError(WSAEWOULDBLOCK);
        return SOCKET_ERROR;
    }
    if (nonBlocking && (error == ECONNREFUSED || error == ENETUNREACH || error == EHOSTUNREACH ||
                        error == ETIMEDOUT || error == ECONNRESET)) {
        // Failed at once; Windows Sockets still answers "would block" and posts FD_CONNECT.
        record->connectReportDue = true;
        record->connectError = PlatformWinsockErrorFromErrno(error);
        CatchUpLocked(*record);
        SetThreadError(WSAEWOULDBLOCK);
        return SOCKET_ERROR;
    }
    SetErrorFromErrno(error);
    return SOCKET_ERROR;
}

int PASCAL PlatformSend(SOCKET socket, const char* bytes, int length, int flags) {
    std::unique_lock guard(LayerLock());
    SocketRecord* record = UsableLocked(socket);
    if (!record)
        return SOCKET_ERROR;
    if (length < 0 || (length > 0 && bytes == nullptr)) {
        SetThreadError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    bool nonBlocking = record->nonBlocking;
    uint64_t serial = nonBlocking ? 0 : LeaveForBlockingCall(guard, *record);
    long sent = system_sockets::Send(socket, bytes, static_cast<size_t>(length), flags);
    int error = errno;
    if (!nonBlocking)
        record = ReturnFromBlockingCall(guard, socket, serial);
    if (sent >= 0)
        return static_cast<int>(sent);
    if (record && error == EPIPE) {
        if (!record->connected)
            error = ENOTCONN; // the system's answer for a socket that never connected
        else if (record->sendShutDown)
            error = ESHUTDOWN;
    }
    if (record && (error == EAGAIN || error == EWOULDBLOCK)) {
        record->writeBlocked = true;
        record->writeEnabled = true;
        record->quiet = false;
        InterestChangedLocked(*record);
    }
    SetErrorFromErrno(error);
    return SOCKET_ERROR;
}

int PASCAL PlatformRecv(SOCKET socket, char* buffer, int length, int flags) {
    std::unique_lock guard(LayerLock());
    SocketRecord* record = UsableLocked(socket);
    if (!record)
        return SOCKET_ERROR;
    if (length < 0 || (length > 0 && buffer == nullptr)) {
        SetThreadError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    bool peek = (flags & MSG_PEEK) != 0;
    if ((flags & MSG_OOB) || !record->connected) {
        // Out-of-band data and sockets not (yet) known connected go straight to the system.
        if (flags & MSG_OOB)
            record->oobEnabled = true;
        int systemFlags = flags | (record->nonBlocking ? MSG_DONTWAIT : 0);
        bool nonBlocking = record->nonBlocking;
        uint64_t serial = nonBlocking ? 0 : LeaveForBlockingCall(guard, *record);
        long count =
            system_sockets::Receive(socket, buffer, static_cast<size_t>(length), systemFlags);
        int error = errno;
        if (!nonBlocking)
            ReturnFromBlockingCall(guard, socket, serial);
        if (count < 0) {
            SetErrorFromErrno(error);
            return SOCKET_ERROR;
        }
        return static_cast<int>(count);
    }

    if (record->Buffered() == 0 && !record->ended) {
        if (record->nonBlocking) {
            FillLocked(*record);
        } else {
            // A blocking read goes straight into the caller's buffer.
            uint64_t serial = LeaveForBlockingCall(guard, *record);
            long count =
                system_sockets::Receive(socket, buffer, static_cast<size_t>(length), flags);
            int error = errno;
            record = ReturnFromBlockingCall(guard, socket, serial);
            if (record && count == 0 && length > 0)
                record->ended = true;
            if (count < 0) {
                SetErrorFromErrno(error);
                return SOCKET_ERROR;
            }
            return static_cast<int>(count);
        }
    }

    record->readEnabled = true; // any recv re-enables FD_READ, a peek included
    if (record->Buffered() > 0) {
        size_t count = std::min(record->Buffered(), static_cast<size_t>(length));
        memcpy(buffer, record->buffer.data() + record->start, count);
        if (!peek)
            record->start += count;
        if (record->Buffered() == 0)
            record->start = record->end = 0;
        CatchUpLocked(*record);
        return static_cast<int>(count);
    }
    if (record->ended) {
        CatchUpLocked(*record);
        if (record->endError != 0) {
            SetThreadError(static_cast<DWORD>(record->endError));
            return SOCKET_ERROR;
        }
        return 0;
    }
    CatchUpLocked(*record);
    SetThreadError(WSAEWOULDBLOCK);
    return SOCKET_ERROR;
}

int PASCAL PlatformSetSockOpt(SOCKET socket, int level, int option, const char* value,
                              int valueLength) {
    std::lock_guard guard(LayerLock());
    SocketRecord* record = UsableLocked(socket);
    if (!record)
        return SOCKET_ERROR;
    if (value == nullptr || valueLength < 0) {
        SetThreadError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    if (system_sockets::SetOption(socket, level, option, value, valueLength) != 0) {
        SetErrorFromErrno(errno);
        return SOCKET_ERROR;
    }
    if (level == SOL_SOCKET && option == SO_OOBINLINE)
        record->oobInline = system_sockets::IsOutOfBandInline(socket);
    return 0;
}

int PASCAL PlatformGetSockOpt(SOCKET socket, int level, int option, char* value, int* valueLength) {
    std::lock_guard guard(LayerLock());
    if (!UsableLocked(socket))
        return SOCKET_ERROR;
    if (value == nullptr || valueLength == nullptr || *valueLength < 0) {
        SetThreadError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    if (system_sockets::GetOption(socket, level, option, value, valueLength) != 0) {
        SetErrorFromErrno(errno);
        return SOCKET_ERROR;
    }
    return 0;
}

SOCKET PASCAL PlatformAccept(SOCKET socket, struct sockaddr* address, int* addressLength) {
    std::unique_lock guard(LayerLock());
    SocketRecord* listener = UsableLocked(socket);
    if (!listener)
        return INVALID_SOCKET;
    bool nonBlocking = listener->nonBlocking;
    uint64_t serial = nonBlocking ? 0 : LeaveForBlockingCall(guard, *listener);
    int fd = system_sockets::Accept(socket, address, addressLength);
    int error = errno;
    if (!nonBlocking)
        listener = ReturnFromBlockingCall(guard, socket, serial);
    if (listener) {
        listener->acceptEnabled = true;
        CatchUpLocked(*listener);
    }
    if (fd < 0) {
        SetErrorFromErrno(error);
        return INVALID_SOCKET;
    }
    SocketRecord& accepted = AddLocked(fd);
    accepted.connected = true;
    if (listener) {
        // The accepted socket inherits the listener's notifications.
        accepted.window = listener->window;
        accepted.message = listener->message;
        accepted.events = listener->events;
        accepted.nonBlocking = listener->nonBlocking;
        if (accepted.nonBlocking)
            system_sockets::SetNonBlocking(fd, true);
        CatchUpLocked(accepted);
    }
    return fd;
}

int PASCAL PlatformShutdown(SOCKET socket, int how) {
    std::lock_guard guard(LayerLock());
    SocketRecord* record = UsableLocked(socket);
    if (!record)
        return SOCKET_ERROR;
    if (system_sockets::Shutdown(socket, how) != 0) {
        SetErrorFromErrno(errno);
        return SOCKET_ERROR;
    }
    if (how == SD_SEND || how == SD_BOTH)
        record->sendShutDown = true;
    return 0;
}

static int NameCall(SOCKET socket, struct sockaddr* address, int* addressLength,
                    int (*call)(int, void*, int*)) {
    std::lock_guard guard(LayerLock());
    if (!UsableLocked(socket))
        return SOCKET_ERROR;
    if (address == nullptr || addressLength == nullptr || *addressLength < 0) {
        SetThreadError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    if (call(socket, address, addressLength) != 0) {
        SetErrorFromErrno(errno);
        return SOCKET_ERROR;
    }
    return 0;
}

int PASCAL PlatformGetSockName(SOCKET socket, struct sockaddr* address, int* addressLength) {
    return NameCall(socket, address, addressLength, system_sockets::LocalName);
}

int PASCAL PlatformGetPeerName(SOCKET socket, struct sockaddr* address, int* addressLength) {
    return NameCall(socket, address, addressLength, system_sockets::PeerName);
}

int PASCAL ioctlsocket(SOCKET socket, LONG command, u_long* argument) {
    std::lock_guard guard(LayerLock());
    SocketRecord* record = UsableLocked(socket);
    if (!record)
        return SOCKET_ERROR;
    if (argument == nullptr) {
        SetThreadError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    if (command == static_cast<LONG>(FIONBIO)) {
        bool nonBlocking = *argument != 0;
        if (!nonBlocking && record->events != 0) {
            SetThreadError(WSAEINVAL); // still selected: deselect with no events first
            return SOCKET_ERROR;
        }
        if (system_sockets::SetNonBlocking(socket, nonBlocking) != 0) {
            SetErrorFromErrno(errno);
            return SOCKET_ERROR;
        }
        record->nonBlocking = nonBlocking;
        return 0;
    }
    if (command == static_cast<LONG>(FIONREAD)) {
        int waiting = system_sockets::BytesReadable(socket);
        *argument = record->Buffered() + static_cast<u_long>(waiting > 0 ? waiting : 0);
        return 0;
    }
    fprintf(stderr, "trovanda_platform: ioctlsocket command 0x%lx is not supported\n",
            static_cast<unsigned long>(static_cast<ULONG>(command)));
    SetThreadError(WSAEINVAL);
    return SOCKET_ERROR;
}

int PASCAL WSAAsyncSelect(SOCKET socket, HWND window, u_int message, LONG events) {
    std::lock_guard guard(LayerLock());
    SocketRecord* record = UsableLocked(socket);
    if (!record)
        return SOCKET_ERROR;
    if (!record->nonBlocking) {
        if (system_sockets::SetNonBlocking(socket, true) != 0) {
            SetErrorFromErrno(errno);
            return SOCKET_ERROR;
        }
        record->nonBlocking = true;
    }
    InterestChangedLocked(*record); // the previous window's thread stops watching
    record->window = events ? window : nullptr;
    record->message = message;
    record->events =
        events & kAllEvents;   // other bits (later Windows Sockets events) mean nothing here
    record->closeSent = false; // a close that has happened is reported again
    record->readEnabled = record->writeEnabled = record->acceptEnabled = record->oobEnabled = true;
    record->quiet = false;
    if (events == 0)
        return 0;
    // Events that are already true are posted at once.
    if (record->connecting && ReadyNowLocked(*record, POLLOUT))
        FinishConnectLocked(*record);
    if (WantsReadInterest(*record))
        FillLocked(*record);
    if (WantsAcceptInterest(*record) && ReadyNowLocked(*record, POLLIN)) {
        record->acceptEnabled = false;
        NotifyLocked(*record, FD_ACCEPT, 0);
    }
    CatchUpLocked(*record);
    return 0;
}

} // extern "C"
