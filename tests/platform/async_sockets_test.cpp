// Windows Sockets notifications on loopback: FD_CONNECT, FD_READ re-enabling, FD_CLOSE after the
// data, the door's select-off / recv / select-on sequence, and the errors of unusable sockets.
#include "winsock_fixture.h"

#include <trovanda_platform.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

// The tests connect sockets over loopback, mostly select events with WSAAsyncSelect, and pump the
// window's messages until the expected notification is in the log. Seen gives the log as text such
// as "READ CLOSE", and log.Take empties it before a new phase. A test that must act on a message
// while it is delivered, as a window procedure would, sets log.reaction. Where nothing more may
// come, the test pumps for another 100 or 150 milliseconds before it compares.
TEST_F(WinsockTest, ConnectIsReportedOnceWithItsError) {
    struct Case {
        const char* name;
        bool listening;
        const char* expect;
    };
    // A failed connect is reported by the same event as a successful one, with the error in the
    // high word of lParam. 10061 is WSAECONNREFUSED.
    const Case cases[] = {{"listening port", true, "CONNECT"},
                          {"closed port", false, "CONNECT(10061)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.Take();
        RefusingLoopbackPort refusing;
        int port = c.listening ? listener.port() : refusing.port();
        SOCKET s = ConnectAsync(port, FD_READ | FD_CONNECT | FD_CLOSE);
        EXPECT_TRUE(PumpUntil([&] { return Saw(FD_CONNECT); }, 5000));
        PumpUntil([] { return false; }, 100); // nothing else may follow
        EXPECT_EQ(Seen(), c.expect);
        for (const Notification& n : Notifications())
            EXPECT_EQ(n.socket, static_cast<WPARAM>(s));
        closesocket(s);
        // The finished connection waits in the listener's queue. Taking it out here keeps it from
        // being handed to a later Accept.
        if (c.listening)
            CloseDescriptor(listener.Accept(1000));
    }
}

TEST_F(WinsockTest, ReadsThenOneCloseAfterTheLastByte) {
    int peer = ConnectedPeer(FD_READ | FD_CLOSE);
    std::string received;
    // The reaction sees every message of the window, so it picks out FD_READ itself. Its single
    // recv is also what allows the next FD_READ to be posted.
    log.reaction = [&](HWND, UINT message, WPARAM, LPARAM lParam) {
        if (message == kSocketMessage && WSAGETSELECTEVENT(lParam) == FD_READ) {
            char buffer[4096];
            int count = recv(client, buffer, sizeof buffer, 0);
            // An error gives -1, which append would take as an enormous length.
            if (count > 0)
                received.append(buffer, count);
        }
    };
    // The first piece is read completely before more is sent, so the later data can arrive only
    // through a new FD_READ. "two" and "three" may come together or apart, so the test checks the
    // joined text and not the number of reads.
    ASSERT_TRUE(WriteAll(peer, "one"));
    ASSERT_TRUE(PumpUntil([&] { return received == "one"; }, 3000));
    ASSERT_TRUE(WriteAll(peer, "two"));
    ASSERT_TRUE(WriteAll(peer, "three"));
    ClosePeer(peer);
    ASSERT_TRUE(PumpUntil([&] { return Saw(FD_CLOSE); }, 3000)) << Seen();
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(received, "onetwothree");
    char buffer[8];
    EXPECT_EQ(recv(client, buffer, sizeof buffer, 0), 0) << "the end of the stream, every time";
    EXPECT_EQ(recv(client, buffer, sizeof buffer, 0), 0);
    std::vector<Notification> seen = Notifications();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().event, FD_CLOSE) << Seen();
    EXPECT_EQ(seen.back().error, 0);
    // Everything before the last entry must be a read, which also shows that the close came just
    // once. Writing i + 1 on the left avoids subtracting from an unsigned size.
    for (size_t i = 0; i + 1 < seen.size(); ++i)
        EXPECT_EQ(seen[i].event, FD_READ) << Seen();

    log.Take();
    ASSERT_EQ(WSAAsyncSelect(client, window, kSocketMessage, FD_READ | FD_CLOSE), 0);
    PumpWaiting();
    EXPECT_EQ(Seen(), "CLOSE") << "selecting again reports the close again";
}

// The door's handling of every notification: select nothing, handle it (one recv of fewer bytes
// than are waiting, or a close without reading), select FD_READ and FD_CLOSE again.
TEST_F(WinsockTest, DoorSequenceNeverStallsAndClosesAfterTheData) {
    struct Case {
        size_t total;
        int recvSize;
    };
    // 1000 bytes in pieces of 100 take ten reads. 200000 bytes in pieces of 246 take at least 814,
    // since 813 full reads leave 2 bytes.
    for (Case c : {Case{1000, 100}, Case{200000, 246}}) {
        SCOPED_TRACE(c.total);
        int peer = ConnectedPeer(FD_READ | FD_CLOSE);
        std::string sent;
        for (size_t i = 0; i < c.total; ++i)
            sent += static_cast<char>('a' + i % 23);
        // Writes from its own thread, because the large case may not fit into the socket buffers:
        // a write on this thread could then wait for a reader that is not pumping yet.
        std::thread sender([&] {
            WriteAll(peer, sent);
            ClosePeer(peer);
        });
        std::string received;
        bool closedByDoor = false;
        log.reaction = [&](HWND, UINT message, WPARAM wParam, LPARAM lParam) {
            if (message != kSocketMessage || static_cast<SOCKET>(wParam) != client)
                return; // a notification for a socket closed meanwhile
            // Switched off before the recv, so that bytes left behind post nothing while this
            // notification is handled. The select at the end must then report them, or the
            // transfer would stall.
            WSAAsyncSelect(client, window, kSocketMessage, 0);
            if (WSAGETSELECTEVENT(lParam) == FD_READ) {
                char buffer[247];
                int count = recv(client, buffer, c.recvSize, 0);
                // A failed assertion leaves only this reaction, not the test. The events then stay
                // off, and the loop below runs into its time limit.
                ASSERT_GT(count, 0) << "FD_READ was posted without data: " << WSAGetLastError();
                received.append(buffer, count);
            } else if (WSAGETSELECTEVENT(lParam) == FD_CLOSE) {
                closesocket(client);
                client = INVALID_SOCKET;
                closedByDoor = true;
            }
            // Posts FD_READ at once if data is still waiting, and otherwise FD_CLOSE if the stream
            // has ended. After the close branch, client is INVALID_SOCKET, so this call just fails
            // and its result is not used.
            WSAAsyncSelect(client, window, kSocketMessage, FD_READ | FD_CLOSE);
        };
        EXPECT_TRUE(PumpUntil([&] { return closedByDoor; }, 20000)) << received.size();
        // The thread uses sent and peer by reference, so it has to finish before they go out of
        // scope.
        sender.join();
        EXPECT_EQ(received.size(), sent.size());
        // Compared as a plain condition, so a failure does not print both long texts.
        EXPECT_TRUE(received == sent);
        std::vector<Notification> seen = Notifications();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back().event, FD_CLOSE);
        // The exact sequence is checked only for the small case. In the large one a recv may find
        // fewer than 246 bytes when the sender is behind, so the number of reads can vary.
        if (c.total == 1000) {
            EXPECT_EQ(Seen(), "READ READ READ READ READ READ READ READ READ READ CLOSE");
        }
        // The reaction refers to variables of this turn of the loop, so it must be gone before
        // they are.
        log.reaction = nullptr;
        log.Take();
    }
}

TEST_F(WinsockTest, NoEventsMeansNoNotificationsAndSelectingAgainPostsAtOnce) {
    int peer = ConnectedPeer(FD_READ | FD_CLOSE);
    // With no events selected, data that arrives is kept by the socket but not reported.
    ASSERT_EQ(WSAAsyncSelect(client, window, kSocketMessage, 0), 0);
    ASSERT_TRUE(WriteAll(peer, "waiting"));
    PumpUntil([] { return false; }, 150);
    EXPECT_EQ(Seen(), "");

    ASSERT_EQ(WSAAsyncSelect(client, window, kSocketMessage, FD_READ | FD_CLOSE), 0);
    MSG message;
    // There is no pumping or waiting in between: the FD_READ for the old data must already be in
    // the queue when WSAAsyncSelect returns. Peeking takes it directly, so it does not pass
    // through the log.
    ASSERT_TRUE(PeekMessageA(&message, window, kSocketMessage, kSocketMessage, PM_REMOVE));
    EXPECT_EQ(WSAGETSELECTEVENT(message.lParam), FD_READ);
    EXPECT_EQ(message.wParam, static_cast<WPARAM>(client));
}

TEST_F(WinsockTest, ReadIsReEnabledOnlyByRecv) {
    int peer = ConnectedPeer(FD_READ | FD_CLOSE);
    // Of these ten bytes the first recv takes 4 and leaves 6. The peek returns those 6 without
    // removing them, which brings the third FD_READ, and the last recv empties the socket.
    ASSERT_TRUE(WriteAll(peer, "0123456789"));
    ASSERT_TRUE(PumpUntil([&] { return Saw(FD_READ); }, 3000));
    PumpUntil([] { return false; }, 150);
    EXPECT_EQ(Seen(), "READ") << "no second FD_READ before a recv";

    char buffer[4];
    ASSERT_EQ(recv(client, buffer, 4, 0), 4);
    ASSERT_TRUE(PumpUntil([&] { return Notifications().size() == 2; }, 3000));
    EXPECT_EQ(Seen(), "READ READ") << "a recv that leaves data brings the next FD_READ";

    char rest[16];
    ASSERT_EQ(recv(client, rest, sizeof rest, MSG_PEEK), 6);
    ASSERT_TRUE(PumpUntil([&] { return Notifications().size() == 3; }, 3000));
    EXPECT_EQ(Seen(), "READ READ READ") << "a peek re-enables FD_READ too";
    ASSERT_EQ(recv(client, rest, sizeof rest, 0), 6);
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(Seen(), "READ READ READ") << "nothing left, nothing posted";
    // Cleared first, so that the error read below can only come from this recv. An empty but open
    // connection gives WSAEWOULDBLOCK, not the 0 that marks the end of the stream.
    WSASetLastError(0);
    EXPECT_EQ(recv(client, rest, sizeof rest, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    // Starts at a value other than the expected 0, so a call that stored nothing would be noticed.
    u_long waiting = 99;
    ASSERT_EQ(ioctlsocket(client, FIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, 0u);
}

// A program that reads in a loop on each FD_READ re-enables FD_READ at every recv that leaves
// data; while one FD_READ waits in its queue no second one joins it (a board that flooded the
// terminal piled up millions, and taking each from the front froze it). The data waits whole
// before the reads, and each turn reads 7 KB of the layer's 16 KB read-ahead, so that no turn
// ends with the read-ahead just emptied (the next data would then bring an FD_READ of its own).
TEST_F(WinsockTest, ReadingInALoopLeavesOneReadQueued) {
    int peer = ConnectedPeer(FD_READ | FD_CLOSE);
    const std::string data(32 * 1024, 'x');
    ASSERT_TRUE(WriteAll(peer, data));
    u_long waiting = 0;
    // Waits up to 3 seconds for all 32768 bytes to arrive. The loop ends early once they are
    // there, and the assertion after it stops the test if they are not.
    for (int i = 0; i < 300 && waiting < data.size(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(ioctlsocket(client, FIONREAD, &waiting), 0);
    }
    ASSERT_EQ(waiting, data.size());
    size_t received = 0;
    size_t mostQueued = 0;
    // Full reads need five turns, as each takes up to 7168 bytes. The limit of 100 only keeps a
    // stalled connection from looping for ever.
    for (int turn = 0; turn < 100 && received < data.size(); ++turn) {
        size_t queued = 0;
        MSG message;
        // Empties the queue and counts before anything is read, so the count is what the reads of
        // the turn before left behind.
        while (PeekMessageA(&message, window, kSocketMessage, kSocketMessage, PM_REMOVE))
            ++queued;
        mostQueued = std::max(mostQueued, queued);
        // With an empty queue the turn waits up to 100 milliseconds for a message, and then tries
        // to read in any case.
        if (queued == 0)
            PlatformWaitForMessage(100);
        char buffer[1024];
        for (int i = 0; i < 7; ++i) {
            int count = recv(client, buffer, sizeof buffer, 0);
            if (count <= 0)
                break;
            received += static_cast<size_t>(count);
        }
    }
    EXPECT_EQ(received, data.size());
    // Exactly 1 also rules out 0, so at least one notification did arrive.
    EXPECT_EQ(mostQueued, 1u) << "notifications of one socket and event queued at once";
}

TEST_F(WinsockTest, ResetGivesCloseWithConnReset) {
    int peer = ConnectedPeer(FD_READ | FD_CLOSE);
    // The second argument makes the peer reset the connection instead of ending the stream in
    // order. 10054 is WSAECONNRESET; it comes with the close notification, and a later recv
    // reports it as well.
    ClosePeer(peer, true);
    ASSERT_TRUE(PumpUntil([&] { return Saw(FD_CLOSE); }, 3000)) << Seen();
    EXPECT_EQ(Seen(), "CLOSE(10054)");
    char buffer[8];
    EXPECT_EQ(recv(client, buffer, sizeof buffer, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
}

TEST_F(WinsockTest, NotificationForAClosedSocketMayStillArrive) {
    int peer = ConnectedPeer(FD_READ | FD_CLOSE);
    ASSERT_TRUE(WriteAll(peer, "late"));
    ASSERT_TRUE(PumpUntil(
        [&] {
            MSG message;
            // Only looks at the message and leaves it in the queue, so the socket is closed while
            // its notification still waits to be delivered.
            return PeekMessageA(&message, window, kSocketMessage, kSocketMessage, PM_NOREMOVE) != 0;
        },
        3000));
    // The message carries the socket's old number even though client has been reset. A handler
    // therefore has to compare wParam with the socket it currently uses, as the reaction in the
    // door sequence test does.
    SOCKET closed = client;
    closesocket(client);
    client = INVALID_SOCKET;
    PumpWaiting();
    ASSERT_EQ(Notifications().size(), 1u);
    EXPECT_EQ(Notifications()[0].socket, static_cast<WPARAM>(closed));
    EXPECT_EQ(Notifications()[0].event, FD_READ);
}

TEST_F(WinsockTest, AcceptAndWriteNotifications) {
    SOCKET server = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    // The port is left at 0, so the system picks a free one, and getsockname reads it back for the
    // connect below.
    ASSERT_EQ(bind(server, (struct sockaddr*)&address, sizeof address), 0);
    ASSERT_EQ(listen(server, 4), 0);
    int length = sizeof address;
    ASSERT_EQ(getsockname(server, (struct sockaddr*)&address, &length), 0);
    // Selecting events also makes the socket non-blocking, which is why the accept that follows
    // returns at once although nobody has connected.
    ASSERT_EQ(WSAAsyncSelect(server, window, kSocketMessage, FD_ACCEPT | FD_WRITE | FD_READ), 0);
    EXPECT_EQ(accept(server, nullptr, nullptr), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

    client = ConnectAsync(ntohs(address.sin_port), FD_CONNECT | FD_WRITE);
    // The three are FD_CONNECT and FD_WRITE for the client and FD_ACCEPT for the listener. The
    // fourth, awaited after the accept, is FD_WRITE for the accepted socket.
    ASSERT_TRUE(PumpUntil([&] { return Notifications().size() >= 3; }, 3000)) << Seen();
    SOCKET accepted = INVALID_SOCKET;
    for (const Notification& n : Notifications())
        if (n.socket == static_cast<WPARAM>(server) && n.event == FD_ACCEPT)
            accepted = accept(server, nullptr, nullptr);
    ASSERT_NE(accepted, INVALID_SOCKET) << Seen();
    EXPECT_TRUE(PumpUntil([&] { return Notifications().size() >= 4; }, 3000)) << Seen();
    PumpUntil([] { return false; }, 100);
    // Sorted by socket, because only the order within one socket is checked; the notifications of
    // different sockets may mix in any order.
    std::string client_events, accepted_events;
    for (const Notification& n : Notifications()) {
        if (n.socket == static_cast<WPARAM>(client))
            client_events += Describe({n}) + " ";
        if (n.socket == static_cast<WPARAM>(accepted))
            accepted_events += Describe({n}) + " ";
    }
    EXPECT_EQ(client_events, "CONNECT WRITE ");
    EXPECT_EQ(accepted_events, "WRITE ") << "the accepted socket inherits the listener's events";
    closesocket(accepted);
    closesocket(server);
}

TEST_F(WinsockTest, ClosesocketEndsABlockingRecvOfAnotherThread) {
    // No events are selected for this socket, so it stays blocking. Both the connect here and the
    // recv in the thread depend on that.
    client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(listener.port()));
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    ASSERT_EQ(connect(client, (struct sockaddr*)&address, sizeof address), 0) << "blocking connect";
    int peer = listener.Accept(3000);
    ASSERT_GE(peer, 0);
    peers.push_back(peer);
    std::atomic<bool> returned{false};
    std::thread reader([&] {
        char buffer[8];
        recv(client, buffer, sizeof buffer, 0);
        returned = true;
    });
    // Gives the reader time to enter recv with the socket number before client is changed below.
    // It also shows that recv really waits, since the peer sends nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(returned) << "recv blocks while nothing arrives";
    EXPECT_EQ(closesocket(client), 0);
    client = INVALID_SOCKET;
    // Allows up to 3 seconds for recv to return. Joining straight away would hang the whole test
    // run if closing did not wake the reader.
    for (int i = 0; i < 300 && !returned; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(returned);
    if (!returned)
        ClosePeer(peer); // lets the reader go before the join
    reader.join();
}

TEST_F(WinsockTest, UnusableSocketsGiveWindowsSocketsErrors) {
    char buffer[4];
    struct Case {
        const char* name;
        int result;
        int expect;
    };
    auto call = [](auto&& f) {
        // The last error keeps its value until something sets it, so it is cleared before each
        // call. It is read right after the call, before anything else can change it.
        WSASetLastError(0);
        int result = f();
        return Case{"", result, WSAGetLastError()};
    };
    Case cases[] = {
        call([&] { return send(INVALID_SOCKET, "x", 1, 0); }),
        call([&] { return recv(INVALID_SOCKET, buffer, 4, 0); }),
        call([&] { return closesocket(0); }), // a descriptor that is no socket of this layer
        call([&] { return WSAAsyncSelect(INVALID_SOCKET, window, kSocketMessage, FD_READ); }),
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, SOCKET_ERROR);
        EXPECT_EQ(c.expect, WSAENOTSOCK);
    }
    // This is a real socket that was never connected, so the error is WSAENOTCONN and not the
    // WSAENOTSOCK of the cases above.
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    WSASetLastError(0);
    EXPECT_EQ(send(s, "x", 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTCONN);
    closesocket(s);
}

} // namespace
