// A started Windows Sockets, a logging window for notifications, and a loopback listener.
#pragma once

#include "support/loopback.h"

// The other end of the sockets under test: the system's own calls, never the layer's.
using trovanda::test::CloseDescriptor;
using trovanda::test::CloseWithReset;
using trovanda::test::LoopbackListener;
using trovanda::test::RefusingLoopbackPort;
using trovanda::test::WriteAll;
#include "message_log.h"

#include <winsock.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// Gives a socket test a started Winsock, a window that logs what is posted to it, and a plain
// loopback peer to talk to. ConnectedPeer() sets the usual scene: it connects `client` through
// ConnectAsync(), accepts the other end, pumps messages until FD_CONNECT is logged and then
// empties the log, so Seen() and Saw() start afresh after the connect. Sockets still held in
// `client` and `peers` are closed by TearDown().
constexpr UINT kSocketMessage = WM_USER + 1;
constexpr UINT kLookupMessage = WM_USER + 2;

struct Notification {
    WPARAM socket;
    int event;
    int error;
};

class WinsockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
        window = log.CreateWindowOfLog();
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        // The test body's locals are gone by now, so a reaction that refers to them must not run
        // while the socket and the window go away.
        log.reaction = nullptr;
        if (client != INVALID_SOCKET)
            closesocket(client);
        DestroyWindow(window);
        EXPECT_EQ(WSACleanup(), 0);
        for (int fd : peers)
            CloseDescriptor(fd);
    }

    // Notifications posted to the window so far, in order.
    std::vector<Notification> Notifications() const {
        std::vector<Notification> found;
        for (const LoggedMessage& entry : log.Messages())
            if (entry.message == kSocketMessage)
                found.push_back({entry.wParam, WSAGETSELECTEVENT(entry.lParam),
                                 WSAGETSELECTERROR(entry.lParam)});
        return found;
    }
    // A nonzero error follows its event in parentheses: FD_CONNECT with 10061, then FD_CLOSE with
    // 0, gives "CONNECT(10061) CLOSE".
    static std::string Describe(const std::vector<Notification>& notifications) {
        std::string text;
        for (const Notification& n : notifications) {
            const char* name = n.event == FD_READ      ? "READ"
                               : n.event == FD_WRITE   ? "WRITE"
                               : n.event == FD_CONNECT ? "CONNECT"
                               : n.event == FD_CLOSE   ? "CLOSE"
                               : n.event == FD_ACCEPT  ? "ACCEPT"
                                                       : "?";
            text += std::string(text.empty() ? "" : " ") + name;
            if (n.error)
                text += "(" + std::to_string(n.error) + ")";
        }
        return text;
    }
    std::string Seen() const { return Describe(Notifications()); }
    // An event counts whatever its error, so a refused connect also satisfies Saw(FD_CONNECT);
    // Seen() shows the error.
    bool Saw(int event) const {
        for (const Notification& n : Notifications())
            if (n.event == event)
                return true;
        return false;
    }

    // An asynchronous connect to 127.0.0.1:port, as the door makes it.
    SOCKET ConnectAsync(int port, LONG events) {
        SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        EXPECT_NE(s, INVALID_SOCKET);
        int on = 1;
        EXPECT_EQ(setsockopt(s, SOL_SOCKET, SO_OOBINLINE, (const char*)&on, sizeof on), 0);
        // Besides choosing the events, this call makes the socket nonblocking, which is why
        // connect() below must return at once with WSAEWOULDBLOCK.
        EXPECT_EQ(WSAAsyncSelect(s, window, kSocketMessage, events), 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<u_short>(port));
        address.sin_addr.s_addr = inet_addr("127.0.0.1");
        // A marker value, so that the check after connect() cannot pass on an error left by an
        // earlier call.
        WSASetLastError(12345);
        EXPECT_EQ(connect(s, (struct sockaddr*)&address, sizeof address), SOCKET_ERROR);
        EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
        return s;
    }

    // Connects `client` to the listener and returns the accepted peer, after FD_CONNECT.
    int ConnectedPeer(LONG events) {
        client = ConnectAsync(listener.port(), events | FD_CONNECT);
        int peer = listener.Accept(3000);
        EXPECT_GE(peer, 0);
        peers.push_back(peer);
        EXPECT_TRUE(PumpUntil([&] { return Saw(FD_CONNECT); }, 3000)) << Seen();
        log.Take();
        return peer;
    }

    void ClosePeer(int peer, bool reset = false) {
        // Forgotten before it is closed, so that TearDown() cannot close the same number again
        // after the system has given it to something else.
        std::erase(peers, peer);
        reset ? CloseWithReset(peer) : CloseDescriptor(peer);
    }

    MessageLog log;
    HWND window = nullptr;
    LoopbackListener listener;
    SOCKET client = INVALID_SOCKET;
    std::vector<int> peers;
};
