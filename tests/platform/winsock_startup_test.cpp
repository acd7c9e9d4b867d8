// Start-up counting, the fault switch, running out of descriptors and the errno table.
#include "winsock_fixture.h"

#include <trovanda_platform.h>

#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Checks the state that the layer keeps outside any one socket: the start-up count, the last
// error, the fault switches and the translation of errno values. These tests do without the
// WinsockTest fixture because its SetUp() would already hold one start-up, and they need to begin
// at none. Each successful WSAStartup is therefore matched by a WSACleanup, and switches are set
// back to kFaultNone, or later tests in the process would inherit them.
TEST(WinsockStartup, CountedPerProcess) {
    WSADATA data;
    // Filled with a pattern so that the version check proves WSAStartup wrote the field: 0xAAAA
    // must have become 0x0101.
    memset(&data, 0xAA, sizeof data);
    ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
    EXPECT_EQ(data.wVersion, MAKEWORD(1, 1));
    ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
    EXPECT_EQ(WSACleanup(), 0);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    EXPECT_NE(s, INVALID_SOCKET) << "one start-up is still open";
    EXPECT_EQ(WSACleanup(), 0);

    // Cleared so that WSANOTINITIALISED can only come from the clean-up that finds the count at
    // zero.
    WSASetLastError(0);
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    EXPECT_EQ(closesocket(s), SOCKET_ERROR) << "the last clean-up closed every socket";
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    EXPECT_EQ(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    // A refused version comes back as the return value itself, not through WSAGetLastError().
    EXPECT_EQ(WSAStartup(MAKEWORD(1, 0), &data), WSAVERNOTSUPPORTED);
    EXPECT_FALSE(WSAIsBlocking());
}

TEST(WinsockStartup, LastErrorIsPerThreadAndSharedWithGetLastError) {
    WSASetLastError(WSAEINTR);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(WSAEINTR));
    std::thread other([] {
        EXPECT_EQ(WSAGetLastError(), 0);
        WSASetLastError(WSAEFAULT);
    });
    // Joined before the check, so the other thread has surely stored its WSAEFAULT and it would
    // show here if the value were shared.
    other.join();
    EXPECT_EQ(WSAGetLastError(), WSAEINTR);
}

TEST(WinsockFaults, EachSwitchFailsItsCallAsWindowsWould) {
    WSADATA data;
    PlatformSetFaults(kFaultStartup);
    EXPECT_EQ(WSAStartup(MAKEWORD(1, 1), &data), WSASYSNOTREADY);
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR) << "a failed start-up is not counted";

    // The new set replaces the old one: kFaultStartup is not in it, so the next WSAStartup
    // succeeds and the two later calls can fail.
    PlatformSetFaults(kFaultSocket | kFaultLookupStart);
    ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
    WSASetLastError(0);
    EXPECT_EQ(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAEMFILE);
    char buffer[MAXGETHOSTSTRUCT];
    WSASetLastError(0);
    // The request fails at its start, seen in the null handle and the last error, so no window is
    // needed to receive an answer.
    EXPECT_EQ(WSAAsyncGetHostByName(nullptr, kLookupMessage, "localhost", buffer, sizeof buffer),
              nullptr);
    EXPECT_EQ(WSAGetLastError(), WSAENOBUFS);

    PlatformSetFaults(kFaultNone);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    EXPECT_NE(s, INVALID_SOCKET);
    closesocket(s);
    EXPECT_EQ(WSACleanup(), 0);
}

TEST(WinsockFaults, RunningOutOfDescriptorsFailsSocketWithMFILE) {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // dup() returns the lowest free number, and the limit is one above the highest number allowed.
    // If it returns 5, a limit of 5 leaves only 0 to 4, all in use, so the next descriptor fails
    // with EMFILE.
    int lowestFree = dup(0);
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);
    // Only the soft limit changes; with the hard limit kept, an ordinary process may raise it
    // again.
    rlimit lowered = saved;
    lowered.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    WSASetLastError(0);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    int error = WSAGetLastError();
    // Restored before the checks, so that a failed one can still be reported and later tests have
    // descriptors.
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(s, INVALID_SOCKET);
    EXPECT_EQ(error, WSAEMFILE);
    EXPECT_EQ(WSACleanup(), 0);
}

TEST(WinsockErrors, ErrnoTable) {
    // Several errno values share one result: Winsock has no EPIPE, so it becomes WSAECONNRESET,
    // and EINPROGRESS becomes the WSAEWOULDBLOCK that a nonblocking connect reports there. The EIO
    // row stands for values without a counterpart, which give WSAEINVAL.
    const std::pair<int, int> rows[] = {
        {0, 0},
        {EINTR, WSAEINTR},
        {EBADF, WSAENOTSOCK},
        {EACCES, WSAEACCES},
        {EPERM, WSAEACCES},
        {EFAULT, WSAEFAULT},
        {EINVAL, WSAEINVAL},
        {EMFILE, WSAEMFILE},
        {ENFILE, WSAEMFILE},
        {EAGAIN, WSAEWOULDBLOCK},
        {EWOULDBLOCK, WSAEWOULDBLOCK},
        {EINPROGRESS, WSAEWOULDBLOCK},
        {EALREADY, WSAEALREADY},
        {ENOTSOCK, WSAENOTSOCK},
        {EDESTADDRREQ, WSAEDESTADDRREQ},
        {EMSGSIZE, WSAEMSGSIZE},
        {EPROTOTYPE, WSAEPROTOTYPE},
        {ENOPROTOOPT, WSAENOPROTOOPT},
        {EPROTONOSUPPORT, WSAEPROTONOSUPPORT},
        {ESOCKTNOSUPPORT, WSAESOCKTNOSUPPORT},
        {EOPNOTSUPP, WSAEOPNOTSUPP},
        {ENOTSUP, WSAEOPNOTSUPP},
        {EPFNOSUPPORT, WSAEPFNOSUPPORT},
        {EAFNOSUPPORT, WSAEAFNOSUPPORT},
        {EADDRINUSE, WSAEADDRINUSE},
        {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
        {ENETDOWN, WSAENETDOWN},
        {ENETUNREACH, WSAENETUNREACH},
        {ENETRESET, WSAENETRESET},
        {ECONNABORTED, WSAECONNABORTED},
        {ECONNRESET, WSAECONNRESET},
        {EPIPE, WSAECONNRESET},
        {ENOBUFS, WSAENOBUFS},
        {ENOMEM, WSAENOBUFS},
        {EISCONN, WSAEISCONN},
        {ENOTCONN, WSAENOTCONN},
        {ESHUTDOWN, WSAESHUTDOWN},
        {ETOOMANYREFS, WSAETOOMANYREFS},
        {ETIMEDOUT, WSAETIMEDOUT},
        {ECONNREFUSED, WSAECONNREFUSED},
        {ELOOP, WSAELOOP},
        {ENAMETOOLONG, WSAENAMETOOLONG},
        {EHOSTDOWN, WSAEHOSTDOWN},
        {EHOSTUNREACH, WSAEHOSTUNREACH},
        {ENOTEMPTY, WSAENOTEMPTY},
        {EUSERS, WSAEUSERS},
        {EDQUOT, WSAEDQUOT},
        {ESTALE, WSAESTALE},
        {EREMOTE, WSAEREMOTE},
        {EIO, WSAEINVAL}, // no counterpart
    };
    for (auto [posixError, winsockError] : rows)
        EXPECT_EQ(PlatformWinsockErrorFromErrno(posixError), winsockError)
            << "errno " << posixError << " (" << strerror(posixError) << ")";
}

} // namespace
