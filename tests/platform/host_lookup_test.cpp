// Asynchronous host look-ups: only "localhost" is ever asked for; failures come from the switch.
#include "winsock_fixture.h"

#include <trovanda_platform.h>

namespace {

class HostLookup : public WinsockTest {
  protected:
    void TearDown() override {
        // A fault stays switched on until it is cleared, so it must not carry over into the next
        // test.
        PlatformSetFaults(kFaultNone);
        WinsockTest::TearDown();
    }
    // The look-up answers: wParam is the task, lParam the length and the error.
    std::vector<LoggedMessage> Answers() const {
        std::vector<LoggedMessage> found;
        for (const LoggedMessage& entry : log.Messages())
            if (entry.message == kLookupMessage)
                found.push_back(entry);
        return found;
    }
    bool Answered() const { return !Answers().empty(); }
    // The tests pass at most MAXGETHOSTSTRUCT as the size; the 16 bytes behind it are there to
    // show a write past the end.
    char buffer[MAXGETHOSTSTRUCT + 16];
};

TEST_F(HostLookup, LocalhostIsLaidOutInsideTheCallersBuffer) {
    // The pattern makes untouched bytes recognisable, above all the first one behind the size
    // passed.
    memset(buffer, 0x5A, sizeof buffer);
    HANDLE task =
        WSAAsyncGetHostByName(window, kLookupMessage, "localhost", buffer, MAXGETHOSTSTRUCT);
    ASSERT_NE(task, nullptr);
    EXPECT_LE(reinterpret_cast<uintptr_t>(task), 65535u);
    ASSERT_TRUE(PumpUntil([&] { return Answered(); }, 5000));
    std::vector<LoggedMessage> answers = Answers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].wParam, reinterpret_cast<WPARAM>(task));
    EXPECT_EQ(WSAGETASYNCERROR(answers[0].lParam), 0);
    // The low word of lParam is the number of bytes used and the high word the error.
    int length = WSAGETASYNCBUFLEN(answers[0].lParam);
    EXPECT_GT(length, static_cast<int>(sizeof(hostent)));
    EXPECT_LE(length, MAXGETHOSTSTRUCT);

    // Measures against the reported length, not the whole buffer, so the host entry has to be
    // complete within the bytes it claims.
    auto inside = [&](const void* pointer) {
        auto* p = static_cast<const char*>(pointer);
        return p >= buffer && p < buffer + length;
    };
    auto* entry = reinterpret_cast<hostent*>(buffer);
    EXPECT_EQ(entry->h_addrtype, AF_INET);
    EXPECT_EQ(entry->h_length, 4);
    ASSERT_TRUE(inside(entry->h_name));
    ASSERT_TRUE(inside(entry->h_addr_list));
    ASSERT_TRUE(inside(entry->h_addr_list[0]));
    in_addr first;
    // The address is copied out because nothing here guarantees its alignment inside the buffer.
    memcpy(&first, entry->h_addr_list[0], 4);
    EXPECT_EQ(first.s_addr, inet_addr("127.0.0.1"));
    EXPECT_EQ(static_cast<unsigned char>(buffer[MAXGETHOSTSTRUCT]), 0x5A) << "stays in the buffer";
}

TEST_F(HostLookup, TooSmallBufferAnswersNoBufsWithTheLengthNeeded) {
    // Eight bytes cannot hold even the hostent structure. The length in the answer exceeds 8 and
    // tells the caller how much to provide.
    HANDLE task = WSAAsyncGetHostByName(window, kLookupMessage, "localhost", buffer, 8);
    ASSERT_NE(task, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return Answered(); }, 5000));
    LPARAM answer = Answers()[0].lParam;
    EXPECT_EQ(WSAGETASYNCERROR(answer), WSAENOBUFS);
    EXPECT_GT(WSAGETASYNCBUFLEN(answer), 8);
}

TEST_F(HostLookup, FailingLookupPostsTheErrorInTheHighWord) {
    PlatformSetFaults(kFaultLookupAnswer);
    HANDLE task =
        WSAAsyncGetHostByName(window, kLookupMessage, "localhost", buffer, MAXGETHOSTSTRUCT);
    ASSERT_NE(task, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return Answered(); }, 5000));
    EXPECT_EQ(WSAGETASYNCERROR(Answers()[0].lParam), WSAHOST_NOT_FOUND);
}

// The look-up may finish before or after the cancel, and both outcomes are valid. Five rounds give
// each a chance, and the checks hold for either.
TEST_F(HostLookup, CancelledLookupNeverAnswersOrWritesLater) {
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        // Empties the log so that Answered() speaks of this round alone.
        log.Take();
        memset(buffer, 0x5A, sizeof buffer);
        HANDLE task =
            WSAAsyncGetHostByName(window, kLookupMessage, "localhost", buffer, MAXGETHOSTSTRUCT);
        ASSERT_NE(task, nullptr);
        EXPECT_EQ(WSACancelAsyncRequest(task), 0) << "running or answered, cancel succeeds";
        std::string atCancel(buffer, sizeof buffer);
        // The result is ignored: running out the 300 ms is the usual end when the cancel came
        // first, and it leaves time for a late write to show.
        PumpUntil([&] { return Answered(); }, 300);
        EXPECT_EQ(std::string(buffer, sizeof buffer), atCancel) << "no write after the cancel";
        // A host entry starts at the first byte, so the pattern still standing there means nothing
        // was written.
        bool written = static_cast<unsigned char>(buffer[0]) != 0x5A;
        EXPECT_EQ(Answered(), written) << "an answer comes with its host entry, or neither comes";
    }
    EXPECT_EQ(WSACancelAsyncRequest(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(65000))), 0)
        << "a handle that never was leaves nothing to stop";
}

TEST_F(HostLookup, DestroyedWindowGetsNoAnswer) {
    // The window belongs to the same log, so an answer that still reached it would be recorded and
    // seen by Answered().
    HWND doomed = log.CreateWindowOfLog();
    memset(buffer, 0x5A, sizeof buffer);
    ASSERT_NE(WSAAsyncGetHostByName(doomed, kLookupMessage, "localhost", buffer, MAXGETHOSTSTRUCT),
              nullptr);
    DestroyWindow(doomed);
    PumpUntil([&] { return Answered(); }, 300);
    EXPECT_FALSE(Answered());
}

} // namespace
