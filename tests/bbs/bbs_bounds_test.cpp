// What callers can make trovanda-bbs hold: a node kept by a silent caller (or one who sends keys
// the menu ignores) until the inactivity limit, with a warning first; three hundred connections
// at once that never negotiate, more than may negotiate at once, each answered and none holding a
// node; connections that flood the board with requests and never read, which must not hold the
// listener; callers from one address that leave nodes for the others, counted only while they are
// connected; each refusal with its own message; the listener out of descriptors.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "board_test.h"
#include "narrow_connection.h"
#include "support/loopback.h"
#include "telnet_test_client.h"

namespace trovanda::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kBusy[] = "All nodes of this board are busy. Please call again later.";
constexpr char kNoTelnet[] =
    "This board takes telnet callers: please call it with a telnet client.";
constexpr char kTooManyFromAddress[] =
    "Too many calls from your address at once. Please hang up one and call again.";

size_t Count(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// The processor time a process has used so far (user and system), from /proc.
std::chrono::milliseconds ProcessorTime(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The fields after the program's name, which is in parentheses and may hold blanks.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number == 14 || number == 15)
            ticks += std::stol(field);
    }
    return std::chrono::milliseconds(ticks * 1000 / sysconf(_SC_CLK_TCK));
}

// The lowest descriptor number a process has free: the one its next open would take.
int LowestFreeDescriptor(int pid) {
    std::set<int> open;
    std::error_code error;
    for (auto entry = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error);
         entry != fs::directory_iterator(); entry.increment(error))
        open.insert(std::stoi(entry->path().filename().string()));
    int free = 0;
    while (open.count(free))
        ++free;
    return free;
}

// Sends bytes on a plain connection and collects what comes until the board closes it.
std::string AnswerTo(uint16_t port, const char* from, const std::string& bytes) {
    LoopbackConnection connection;
    if (!connection.Connect(port, 0, from))
        return "(no connection)";
    connection.Send(bytes);
    std::string seen;
    connection.ReceiveUntil([] { return false; }, [&](const std::string& block) { seen += block; },
                            std::chrono::seconds(15));
    return connection.closed() ? seen : seen + "(not closed)";
}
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

// 256 connections may negotiate at once; each newcomer beyond them turns the oldest away.
TEST_F(BbsBoundsTest, ThreeHundredSilentConnectionsAreAnsweredAndHoldNoNode) {
    StartBbs({"--max-nodes", "8", "--max-per-address", "8"});
    std::vector<int> sockets;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(bbs_.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < 300; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ASSERT_GE(fd, 0);
        connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        sockets.push_back(fd);
    }
    const char tooMany[] = "turned away: too many connections still negotiating";
    for (int i = 0; i < 500 && Count(bbs_.log(), tooMany) < 44; ++i)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(Count(bbs_.log(), tooMany), 44u) << bbs_.log();
    // A telnet caller in the middle of them gets a node at once.
    auto caller = CallerAtMenu();
    EXPECT_FALSE(caller->closed());
    // Each silent one gets the opening negotiation, then (never answering it) the message that
    // the board takes telnet callers, or, where a newcomer turned it away, that it is busy.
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
            busy += seen[i].find(kNoTelnet) != std::string::npos ||
                    seen[i].find(kBusy) != std::string::npos;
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
    EXPECT_TRUE(third.WaitFor(kTooManyFromAddress, 10s)) << third.screen();
    EXPECT_TRUE(third.WaitForClose(10s));
    auto other = CallerAtMenu("127.0.0.2");
    EXPECT_FALSE(other->closed());
    EXPECT_NE(bbs_.log().find("2 callers from that address"), std::string::npos) << bbs_.log();

    // Callers who hang up count no more at once, before their nodes have seen them go: the two
    // hang up and two others call from the same address at the same moment, five times over (a
    // count released only once the nodes have ended turns one away now and then).
    std::vector<std::unique_ptr<TelnetTestClient>> two;
    two.push_back(std::move(first));
    two.push_back(std::move(second));
    for (int round = 1; round <= 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (auto& caller : two)
            caller->Close();
        for (auto& caller : two) {
            caller = std::make_unique<TelnetTestClient>();
            ASSERT_TRUE(caller->Connect(bbs_.port()));
        }
        for (auto& caller : two)
            ASSERT_TRUE(caller->WaitFor(kMenuEnd, 10s)) << caller->screen();
    }
}

// Connections that flood the board with telnet requests (each answered) and never read the
// answers, before they are callers or after: a telnet caller meanwhile gets the menu as soon as
// ever, and each that has not yet negotiated is turned away with a log line.
TEST_F(BbsBoundsTest, ConnectionsThatDoNotReadNeverHoldTheListener) {
    StartBbs();
    struct Row {
        const char* name;
        int attackers;
        bool negotiatesFirst;
    };
    const Row rows[] = {
        {"one that floods before negotiating", 1, false},
        {"one that negotiates, then floods", 1, true},
        {"eight at once that flood before negotiating", 8, false},
    };
    size_t turnedAway = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::unique_ptr<NarrowConnection>> attackers;
        for (int i = 0; i < row.attackers; ++i) {
            attackers.push_back(std::make_unique<NarrowConnection>());
            ASSERT_TRUE(attackers.back()->Connect(bbs_.port()));
            if (row.negotiatesFirst)
                attackers.back()->SendSome(OpeningAnswers(false));
            // More than the system holds for the connection (on loopback a megabyte or two).
            attackers.back()->Flood(kRefusedRequest, 8 << 20, 3s);
        }
        const auto start = std::chrono::steady_clock::now();
        auto caller = CallerAtMenu();
        // Well within the waits of a listener held by one connection (two minutes).
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
        if (!row.negotiatesFirst) {
            turnedAway += row.attackers;
            for (int i = 0; i < 250 && Count(bbs_.log(), "does not read") < turnedAway; ++i)
                std::this_thread::sleep_for(20ms);
            EXPECT_EQ(Count(bbs_.log(), "turned away: it does not read what the board sends"),
                      turnedAway)
                << bbs_.log();
        }
    }
}

// Each refusal says why: a client that speaks no telnet, and a caller past the last node.
TEST_F(BbsBoundsTest, EachRefusalSaysWhy) {
    StartBbs({"--max-nodes", "2"});
    auto first = CallerAtMenu();
    auto second = CallerAtMenu("127.0.0.2");
    struct Row {
        const char* name;
        std::string sends;
        const char* message;
        const char* logged;
    };
    const Row rows[] = {
        {"a client that speaks no telnet", "GET / HTTP/1.0\r\n\r\n", kNoTelnet,
         "turned away: no telnet negotiation"},
        {"a caller past the last node", OpeningAnswers(false), kBusy,
         "turned away: all nodes busy"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string answer = AnswerTo(bbs_.port(), "127.0.0.3", row.sends);
        EXPECT_NE(answer.find(row.message), std::string::npos) << answer;
        for (const char* other : {kBusy, kNoTelnet, kTooManyFromAddress}) {
            if (other != row.message) {
                EXPECT_EQ(answer.find(other), std::string::npos) << answer;
            }
        }
        EXPECT_NE(bbs_.log().find("caller from 127.0.0.3:"), std::string::npos);
        EXPECT_NE(bbs_.log().find(row.logged), std::string::npos) << bbs_.log();
    }
}

// With no descriptor left the listener takes each waiting connection with the one it keeps
// spare and turns it away, says so once in the log, and does not spin; with descriptors again
// it takes callers as before.
TEST_F(BbsBoundsTest, OutOfDescriptorsTheListenerTurnsCallersAwayWithoutSpinning) {
    StartBbs();
    auto settled = CallerAtMenu(); // the door and its libraries are loaded: no file opened later
    settled->Send("b");
    ASSERT_TRUE(settled->WaitForClose(10s));
    std::this_thread::sleep_for(300ms);
    const int pid = bbs_.pid();
    rlimit before{};
    ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, nullptr, &before), 0);
    rlimit none = before;
    none.rlim_cur = static_cast<rlim_t>(LowestFreeDescriptor(pid)); // no new one below it
    ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, &none, nullptr), 0);

    const auto cpuBefore = ProcessorTime(pid);
    const auto start = std::chrono::steady_clock::now();
    for (const char* from : {"127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
        SCOPED_TRACE(from);
        const std::string answer = AnswerTo(bbs_.port(), from, OpeningAnswers(false));
        EXPECT_NE(answer.find(kBusy), std::string::npos) << answer;
    }
    std::this_thread::sleep_for(1s); // a listener that spins would use all of it
    const auto used = ProcessorTime(pid) - cpuBefore;
    const auto wall = std::chrono::steady_clock::now() - start;
    EXPECT_LT(used * 4, wall) << used.count() << " ms of processor time";
    EXPECT_EQ(Count(bbs_.log(), "out of descriptors"), 1u) << bbs_.log();

    ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, &before, nullptr), 0);
    auto caller = CallerAtMenu();
    EXPECT_FALSE(caller->closed());
}

} // namespace
} // namespace trovanda::test
