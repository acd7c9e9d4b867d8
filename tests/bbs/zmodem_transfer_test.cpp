// A download by ZModem over telnet: lrzsz's sz on the host's side of the caller's connection,
// a real rz behind the test caller. The file must arrive byte for byte, 255s and CR NULs
// included, which only holds when BINARY is agreed both ways, the sender's 255s are doubled and
// the receiver's doubled 255s undone; and a caller who hangs up mid-transfer must leave no sender
// running.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <sstream>
#include <thread>

#include "support/child_process.h"
#include "support/loopback.h"
#include "telnet_link.h"
#include "telnet_test_client.h"

namespace trovanda::bbs {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Every byte value, runs of 255 and the telnet line ends, then noise.
std::string AwkwardBytes(size_t noise) {
    std::string bytes;
    for (int round = 0; round < 4; ++round) {
        for (int value = 0; value < 256; ++value)
            bytes += static_cast<char>(value);
    }
    bytes += std::string(300, '\xff');
    for (int i = 0; i < 200; ++i)
        bytes += std::string("\r\0\r\n\xff\xfa\x18\xff\xf0\r", 10);
    std::mt19937 random(1234);
    for (size_t i = 0; i < noise; ++i)
        bytes += static_cast<char>(random() & 0xff);
    return bytes;
}

class ZmodemTransferTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string missing = test::MissingPrograms({"sz", "rz", "timeout"});
        if (!missing.empty())
            GTEST_SKIP() << "lrzsz is needed (apt-get install lrzsz); missing: " << missing;
        char pattern[] = "/tmp/trovanda-zmodem-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        fs::create_directories(folder_ / "received");
        ASSERT_TRUE(listener_.ok());
        ASSERT_TRUE(client_.Connect(listener_.port()));
        int connection = listener_.Accept(5000);
        ASSERT_GE(connection, 0);
        ZmodemSettings zmodem;
        zmodem.timeoutSeconds = 30;
        zmodem.receiverAnswerMs = 3000; // rz answers in milliseconds
        link_ = std::make_unique<TelnetLink>(connection, nullptr, zmodem);
        link_->Start();
    }
    void TearDown() override {
        client_.Close();
        link_.reset();
        std::error_code ignored;
        if (!folder_.empty())
            fs::remove_all(folder_, ignored);
    }

    fs::path folder_;
    test::LoopbackListener listener_;
    test::TelnetTestClient client_;
    std::unique_ptr<TelnetLink> link_;
};

TEST_F(ZmodemTransferTest, FileArrivesByteForByteThroughTelnet) {
    const std::string content = AwkwardBytes(300000);
    fs::path sent = folder_ / "TRV1_1.txt";
    std::ofstream(sent, std::ios::binary) << content;

    auto transfer = std::async(std::launch::async, [&] { return link_->SendFile(sent.string()); });
    int status = client_.ReceiveByZmodem((folder_ / "received").string(), 60s);
    ASSERT_EQ(transfer.wait_for(60s), std::future_status::ready);
    TransferResult result = transfer.get();

    EXPECT_EQ(status, 0) << "rz's exit status";
    EXPECT_TRUE(result.delivered) << result.message;
    std::string received = ReadFile(folder_ / "received" / "TRV1_1.txt");
    EXPECT_EQ(received.size(), content.size());
    EXPECT_TRUE(received == content) << "the received file differs";

    // BINARY was agreed for the transfer, both ways, and given up after it.
    const std::vector<std::string>& seen = client_.negotiations();
    auto at = [&](const std::string& name) { return std::find(seen.begin(), seen.end(), name); };
    EXPECT_NE(at("WILL BINARY"), seen.end());
    EXPECT_NE(at("DO BINARY"), seen.end());
    EXPECT_GT(at("WONT BINARY"), at("WILL BINARY"));
    EXPECT_GT(at("DONT BINARY"), at("DO BINARY"));
    EXPECT_FALSE(link_->telnet().HostSendsBinary());

    // Keys work again afterwards, and nothing of the transfer was left over as a key.
    client_.Send("k");
    EXPECT_EQ(link_->NextKey(5000).value_or(0), 'k');
    EXPECT_TRUE(test::ChildProcesses().empty());
}

TEST_F(ZmodemTransferTest, CallerWhoHangsUpMidTransferLeavesNoSenderRunning) {
    fs::path sent = folder_ / "TRV1_2.txt";
    std::ofstream(sent, std::ios::binary) << AwkwardBytes(4 << 20);

    auto transfer = std::async(std::launch::async, [&] { return link_->SendFile(sent.string()); });
    // The caller sees the transfer begin, then hangs up instead of receiving.
    ASSERT_TRUE(client_.WaitFor("**\x18"
                                "B",
                                20s));
    client_.Close();
    ASSERT_EQ(transfer.wait_for(20s), std::future_status::ready) << "the sender was not ended";
    TransferResult result = transfer.get();
    EXPECT_FALSE(result.delivered);
    EXPECT_NE(result.message.find("gone"), std::string::npos) << result.message;
    EXPECT_TRUE(link_->Gone());
    EXPECT_TRUE(test::ChildProcesses().empty()) << "sz or timeout still running";
}

// A caller whose terminal never answers the sender (a telnet client without ZModem) and one whose
// receiver cancels: each is told so in a line of its own, on a fresh line after what the sender
// showed, within the wait for the receiver's answer rather than the transfer's 30 s; the host
// sends the cancel sequence when it gave up itself; no sender is left and keys work again.
TEST_F(ZmodemTransferTest, TransferThatNoReceiverTakesEndsPlainlyOnAFreshLine) {
    const std::string cancel = "\x18\x18\x18\x18\x18\x18\x18\x18\x18\x18\b\b\b\b\b\b\b\b\b\b";
    const struct Case {
        const char* name;
        bool receiverCancels;
        const char* message;
    } cases[] = {
        {"no receiver", false, "No ZModem receiver answered within 3 s, so the transfer was cancelled."},
        {"a receiver that cancels", true, "Your terminal cancelled the transfer (sender status "},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path sent = folder_ / ("TRV1" + std::to_string(++n) + ".txt");
        std::ofstream(sent, std::ios::binary) << AwkwardBytes(1000);
        const size_t mark = client_.mark();
        const auto start = std::chrono::steady_clock::now();
        auto transfer =
            std::async(std::launch::async, [&] { return link_->SendFile(sent.string()); });
        ASSERT_TRUE(client_.WaitForAfter(mark, "**\x18" "B00", 10s)) << client_.ShownSince(mark);
        if (c.receiverCancels)
            client_.SendRaw(cancel);
        ASSERT_EQ(transfer.wait_for(10s), std::future_status::ready) << "the wait did not end";
        const TransferResult result = transfer.get();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 9s);
        EXPECT_FALSE(result.delivered);
        EXPECT_EQ(result.message.rfind(c.message, 0), 0u) << result.message;

        const std::string shown = client_.ShownSince(mark);
        const std::string notice = "\r\nSending " + sent.filename().string() + " (" +
                                   std::to_string(fs::file_size(sent)) +
                                   " bytes) by ZModem: your terminal must receive it.\r\n";
        EXPECT_EQ(shown.find(notice), 0u) << shown;
        EXPECT_LT(shown.find(notice), shown.find("**\x18" "B00"));
        if (!c.receiverCancels) {
            EXPECT_TRUE(client_.WaitForAfter(mark, cancel + "\r\n", 5s)) << client_.ShownSince(mark);
            EXPECT_GT(client_.ShownSince(mark).rfind(cancel), shown.rfind("**\x18" "B00"));
        }
        EXPECT_TRUE(test::ChildProcesses().empty()) << "sz or timeout still running";
        client_.Send("k");
        EXPECT_EQ(link_->NextKey(5000).value_or(0), 'k');
    }
}

TEST_F(ZmodemTransferTest, NoFileMeansNoTransfer) {
    TransferResult result = link_->SendFile((folder_ / "absent.txt").string());
    EXPECT_FALSE(result.delivered);
    EXPECT_TRUE(test::ChildProcesses().empty());
}

} // namespace
} // namespace trovanda::bbs
