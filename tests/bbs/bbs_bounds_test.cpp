// What callers can make trovanda-bbs hold: a node kept by a silent caller (or one who sends keys
// the menu ignores) until the inactivity limit, with a warning first; two hundred connections
// at once that never negotiate, each answered and none holding a node; callers from one address
// that leave nodes for the others.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <thread>

#include "board_test.h"
#include "telnet_test_client.h"

namespace trovanda::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kBusy[] = "All nodes of this board are busy. Please call again later.";

class BbsBoundsTest : public BoardTest {
  protected:
    void SetUp() override {
        BoardTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        WriteListing(listings() / "ftp.trovanda.example.ls-lR", "ftp.trovanda.example",
                     {"treasure.tar.gz"});
        StartArchie();
    }
};

TEST_F(BbsBoundsTest, AnIdleCallerIsWarnedThenLetGoAndTheNodeServesTheNext) {
    StartBbs({"--idle-limit", "3", "--idle-warning", "2"});
    for (const char* way : {"silent", "keys the menu ignores"}) {
        SCOPED_TRACE(way);
        auto caller = CallerAtMenu();
        const auto start = std::chrono::steady_clock::now();
        const size_t mark = caller->mark();
        if (std::string(way) != "silent") {
            for (int i = 0; i < 6 && !caller->closed(); ++i) {
                caller->Send("x");
                caller->WaitForAfter(mark, "never shown", 500ms);
            }
        }
        EXPECT_TRUE(
            caller->WaitForAfter(mark, "Are you still there? Press a key within 2 seconds", 5s))
            << caller->ShownSince(mark);
        EXPECT_TRUE(caller->WaitForClose(10s));
        EXPECT_NE(caller->ShownSince(mark).find("No key for too long: disconnected."),
                  std::string::npos);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);
    }
    EXPECT_NE(bbs_.log().find("caller idle for 3 s: let go"), std::string::npos) << bbs_.log();
    // A key in time keeps the caller: the warning goes, the menu stays.
    auto caller = CallerAtMenu();
    const size_t mark = caller->mark();
    ASSERT_TRUE(caller->WaitForAfter(mark, "Are you still there?", 5s));
    caller->Send("m");
    EXPECT_TRUE(caller->WaitForAfter(mark, "substring", 5s)) << caller->ShownSince(mark);
    EXPECT_FALSE(caller->closed());
}

TEST_F(BbsBoundsTest, TwoHundredSilentConnectionsAreAnsweredAndHoldNoNode) {
    StartBbs({"--max-nodes", "8", "--max-per-address", "8"});
    std::vector<int> sockets;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(bbs_.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < 200; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ASSERT_GE(fd, 0);
        connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        sockets.push_back(fd);
    }
    // A telnet caller in the middle of them gets a node at once.
    auto caller = CallerAtMenu();
    EXPECT_FALSE(caller->closed());
    // Each silent one gets the opening negotiation, then (never answering it) the busy message.
    size_t busy = 0;
    std::vector<std::string> seen(sockets.size());
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (busy < sockets.size() && std::chrono::steady_clock::now() < deadline) {
        busy = 0;
        for (size_t i = 0; i < sockets.size(); ++i) {
            char block[512];
            ssize_t got = recv(sockets[i], block, sizeof block, 0);
            if (got > 0)
                seen[i].append(block, static_cast<size_t>(got));
            busy += seen[i].find(kBusy) != std::string::npos;
        }
        std::this_thread::sleep_for(50ms);
    }
    for (int fd : sockets)
        close(fd);
    EXPECT_EQ(busy, sockets.size());
    EXPECT_NE(bbs_.log().find("turned away: no telnet negotiation"), std::string::npos);
}

TEST_F(BbsBoundsTest, AFloodFromOneAddressLeavesNodesForOthers) {
    StartBbs({"--max-nodes", "6", "--max-per-address", "2"});
    auto first = CallerAtMenu();
    auto second = CallerAtMenu();
    TelnetTestClient third;
    ASSERT_TRUE(third.Connect(bbs_.port()));
    EXPECT_TRUE(third.WaitFor(kBusy, 10s)) << third.screen();
    EXPECT_TRUE(third.WaitForClose(10s));
    auto other = CallerAtMenu("127.0.0.2");
    EXPECT_FALSE(other->closed());
    EXPECT_NE(bbs_.log().find("2 callers from that address"), std::string::npos) << bbs_.log();
}

} // namespace
} // namespace trovanda::test
