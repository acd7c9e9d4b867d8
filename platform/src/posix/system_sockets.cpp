// The POSIX half of the socket layer: the system's calls, unrenamed. Sees only system headers.
#include "system_sockets.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace trovanda::platform::system_sockets {

// Close-on-exec is set within the socket call itself, so a fork and exec in another thread cannot
// slip in between and inherit the descriptor.
int Create(int family, int type, int protocol) {
    return ::socket(family, type | SOCK_CLOEXEC, protocol);
}

int Connect(int fd, const void* address, int addressLength) {
    return ::connect(fd, static_cast<const sockaddr*>(address),
                     static_cast<socklen_t>(addressLength));
}

// MSG_NOSIGNAL makes a write to a stream whose peer is gone fail with EPIPE instead of ending the
// process.
long Send(int fd, const void* bytes, size_t length, int flags) {
    return ::send(fd, bytes, length, flags | MSG_NOSIGNAL);
}

long Receive(int fd, void* buffer, size_t length, int flags) {
    return ::recv(fd, buffer, length, flags);
}

// MSG_DONTWAIT holds for this one call and leaves the descriptor's own mode alone; with nothing to
// read the result is -1 with errno EAGAIN.
long ReceiveNoWait(int fd, void* buffer, size_t length) {
    return ::recv(fd, buffer, length, MSG_DONTWAIT);
}

int SetOption(int fd, int level, int option, const void* value, int valueLength) {
    // A 16-bit program passes its integer options as a 2-byte value, which Windows Sockets takes
    // (observed under Wine: SO_OOBINLINE from a 2-byte -1 is on); POSIX wants an int.
    if (valueLength == static_cast<int>(sizeof(short))) {
        short narrow;
        // The copy avoids reading through a pointer that may not be aligned, and the widening
        // keeps the sign: the bytes FF FF become the int -1, still nonzero.
        memcpy(&narrow, value, sizeof narrow);
        int wide = narrow;
        return ::setsockopt(fd, level, option, &wide, sizeof wide);
    }
    return ::setsockopt(fd, level, option, value, static_cast<socklen_t>(valueLength));
}

int GetOption(int fd, int level, int option, void* value, int* valueLength) {
    socklen_t length = valueLength ? static_cast<socklen_t>(*valueLength) : 0;
    int result = ::getsockopt(fd, level, option, value, &length);
    if (valueLength)
        *valueLength = static_cast<int>(length);
    return result;
}

int Accept(int fd, void* address, int* addressLength) {
    socklen_t length = addressLength ? static_cast<socklen_t>(*addressLength) : 0;
    int result = ::accept4(fd, static_cast<sockaddr*>(address), addressLength ? &length : nullptr,
                           SOCK_CLOEXEC);
    // The caller's length is replaced only on success; a failed accept leaves it as passed.
    if (result >= 0 && addressLength)
        *addressLength = static_cast<int>(length);
    return result;
}

int Shutdown(int fd, int how) {
    return ::shutdown(fd, how);
}

// Unlike in Accept, addressLength must not be null. It holds the room going in and the address's
// real size coming out, which is larger than the room when the address was cut short.
int LocalName(int fd, void* address, int* addressLength) {
    socklen_t length = static_cast<socklen_t>(*addressLength);
    int result = ::getsockname(fd, static_cast<sockaddr*>(address), &length);
    *addressLength = static_cast<int>(length);
    return result;
}

int PeerName(int fd, void* address, int* addressLength) {
    socklen_t length = static_cast<socklen_t>(*addressLength);
    int result = ::getpeername(fd, static_cast<sockaddr*>(address), &length);
    *addressLength = static_cast<int>(length);
    return result;
}

int Close(int fd) {
    return ::close(fd);
}

int SetNonBlocking(int fd, bool nonBlocking) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0)
        return -1;
    flags = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return ::fcntl(fd, F_SETFL, flags);
}

// Reading SO_ERROR also clears it, so an error is reported once and a second call gives 0 unless a
// new one has come up.
int PendingError(int fd) {
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return errno;
    return error;
}

// On a stream, 0 covers both an empty buffer and a peer that has finished sending; -1 is kept for
// a failed query.
int BytesReadable(int fd) {
    int count = 0;
    return ::ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
}

static bool FlagOption(int fd, int option) {
    int value = 0;
    socklen_t length = sizeof value;
    return ::getsockopt(fd, SOL_SOCKET, option, &value, &length) == 0 && value != 0;
}

bool IsOutOfBandInline(int fd) {
    return FlagOption(fd, SO_OOBINLINE);
}

namespace {

// Lays out the entry: the record, the alias and address pointer lists, the addresses, the texts.
class EntryImage {
  public:
    EntryImage(char* image, int capacity, uintptr_t finalAddress)
        : image_(image), capacity_(capacity), final_(finalAddress) {}

    // Reserves bytes aligned for pointers; returns the offset, or -1 once the image is full.
    long Reserve(size_t bytes, size_t alignment) {
        // Rounds the offset up: with 45 bytes used and an alignment of 8, at is (45 + 7) / 8 * 8 =
        // 48.
        size_t at = (used_ + alignment - 1) / alignment * alignment;
        // Goes on growing past the capacity, so that after the last reservation it gives the full
        // size needed even when the image is too small.
        used_ = at + bytes;
        return used_ <= static_cast<size_t>(capacity_) ? static_cast<long>(at) : -1;
    }
    char* At(long offset) { return image_ + offset; }
    char* Final(long offset) const { return reinterpret_cast<char*>(final_ + offset); }
    size_t used() const { return used_; }

  private:
    char* image_;
    int capacity_;
    uintptr_t final_;
    size_t used_ = 0;
};

size_t CountList(char** list) {
    size_t count = 0;
    while (list && list[count])
        ++count;
    return count;
}

} // namespace

LookupResult LookUpHost(const char* name, char* image, int imageCapacity, uintptr_t finalAddress,
                        int* lengthNeeded) {
    hostent entry{};
    hostent* found = nullptr;
    char scratch[8192];
    int resolverError = 0;
    int failed = ::gethostbyname_r(name, &entry, scratch, sizeof scratch, &found, &resolverError);
    if (failed != 0 || found == nullptr || found->h_addrtype != AF_INET) {
        switch (resolverError) {
        case TRY_AGAIN:
            return LookupResult::kTryAgain;
        case NO_RECOVERY:
            return LookupResult::kNoRecovery;
        case NO_DATA:
            return LookupResult::kNoData;
        default:
            // ERANGE means the answer did not fit in scratch, which is kept apart from a name that
            // does not exist.
            return failed == ERANGE ? LookupResult::kNoRecovery : LookupResult::kHostNotFound;
        }
    }

    size_t aliasCount = CountList(found->h_aliases);
    // The cap matches aliasText and the 65 slots of aliasList, the last one for the null;
    // addresses have no cap and are written one at a time below.
    aliasCount = aliasCount > 64 ? 64 : aliasCount;
    size_t addressCount = CountList(found->h_addr_list);
    EntryImage out(image, imageCapacity, finalAddress);
    // With 8-byte pointers, one alias and two 4-byte addresses, the record takes offsets 0 to 31,
    // the alias list 32 to 47, the address list 48 to 71 and the addresses 72 to 79, so the name
    // starts at 80. Only offsets are aligned, so finalAddress must itself be aligned for a
    // pointer.
    long record = out.Reserve(sizeof(hostent), alignof(hostent));
    long aliases = out.Reserve((aliasCount + 1) * sizeof(char*), alignof(char*));
    long addresses = out.Reserve((addressCount + 1) * sizeof(char*), alignof(char*));
    long addressBytes = out.Reserve(addressCount * static_cast<size_t>(found->h_length), 4);
    long nameText = out.Reserve(strlen(found->h_name) + 1, 1);
    long aliasText[64];
    for (size_t i = 0; i < aliasCount; ++i)
        aliasText[i] = out.Reserve(strlen(found->h_aliases[i]) + 1, 1);
    *lengthNeeded = static_cast<int>(out.used());
    // An offset may be -1 here, so nothing is written before this check. The needed length is set
    // on this path and on success, but not when the look-up itself fails.
    if (out.used() > static_cast<size_t>(imageCapacity))
        return LookupResult::kTooSmall;

    hostent laidOut{};
    laidOut.h_name = out.Final(nameText);
    laidOut.h_aliases = reinterpret_cast<char**>(out.Final(aliases));
    laidOut.h_addrtype = found->h_addrtype;
    laidOut.h_length = found->h_length;
    laidOut.h_addr_list = reinterpret_cast<char**>(out.Final(addresses));
    memcpy(out.At(record), &laidOut, sizeof laidOut);
    strcpy(out.At(nameText), found->h_name);

    char* aliasList[65];
    for (size_t i = 0; i < aliasCount; ++i) {
        strcpy(out.At(aliasText[i]), found->h_aliases[i]);
        aliasList[i] = out.Final(aliasText[i]);
    }
    aliasList[aliasCount] = nullptr;
    memcpy(out.At(aliases), aliasList, (aliasCount + 1) * sizeof(char*));

    // The extra turn at i == addressCount writes the null that ends the list.
    for (size_t i = 0; i <= addressCount; ++i) {
        char* pointer = nullptr;
        if (i < addressCount) {
            long at = addressBytes + static_cast<long>(i) * found->h_length;
            memcpy(out.At(at), found->h_addr_list[i], static_cast<size_t>(found->h_length));
            pointer = out.Final(at);
        }
        memcpy(out.At(addresses) + i * sizeof(char*), &pointer, sizeof pointer);
    }
    return LookupResult::kFound;
}

} // namespace trovanda::platform::system_sockets
