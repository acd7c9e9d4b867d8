// The telnet layer against a real server: Debian's inetutils-telnetd, given a listening socket by
// socat, running our login stand-in. The door's layer is fed what the daemon sends, block by
// block as it arrives; everything the door sends goes to the daemon. The daemon negotiates in
// three rounds and waits for the answers of each before it goes on, so reaching "login: " shows
// that every round was answered; the recorded exchange is compared with the expected one.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "door_telnet_link.h"
#include "support/child_process.h"
#include "support/loopback.h"
#include "telnet.h"
#include "telnet_notation.h"

namespace telnet_test {
namespace {

using namespace trovanda::test;

constexpr const char* kTelnetd = "/usr/sbin/telnetd";
constexpr const char* kSocat = "/usr/bin/socat";

// One command of the daemon's greeting and the door's answer to it.
struct Exchange {
    const char* server;
    const char* door;
};

#define NAWS_80_25 "IAC SB NAWS 0 80 0 25 IAC SE"

// The daemon's three rounds and what the door must answer: it lets the server perform only
// ECHO, SUPPRESS-GO-AHEAD and BINARY, performs only SUPPRESS-GO-AHEAD and NAWS (with its size),
// and refuses BINARY on its own side.
const Exchange kGreeting[] = {
    {"IAC WILL AUTHENTICATION", "IAC DONT AUTHENTICATION"},
    {"IAC WILL ENCRYPT", "IAC DONT ENCRYPT"},
    {"IAC DO TERMINAL-TYPE", "IAC WONT TERMINAL-TYPE"},
    {"IAC DO TSPEED", "IAC WONT TSPEED"},
    {"IAC DO XDISPLOC", "IAC WONT XDISPLOC"},
    {"IAC DO NEW-ENVIRON", "IAC WONT NEW-ENVIRON"},
    {"IAC DO OLD-ENVIRON", "IAC WONT OLD-ENVIRON"},
    {"IAC WILL SUPPRESS-GO-AHEAD", "IAC DO SUPPRESS-GO-AHEAD"},
    {"IAC DO ECHO", "IAC WONT ECHO"},
    {"IAC DO LINEMODE", "IAC WONT LINEMODE"},
    {"IAC DO NAWS", "IAC WILL NAWS " NAWS_80_25},
    {"IAC WILL STATUS", "IAC DONT STATUS"},
    {"IAC DO LFLOW", "IAC WONT LFLOW"},
    {"IAC WILL ECHO", "IAC DO ECHO"},
    {"IAC DO TIMING-MARK", "IAC WONT TIMING-MARK"},
    {"IAC DO BINARY", "IAC WONT BINARY"},
};

using Clock = std::chrono::steady_clock;

// socat listening on a loopback port, handing its one connection to telnetd, in a process group
// of its own; stopped (group and stand-in) when the test ends.
std::unique_ptr<ChildProcess> StartTelnetDaemon(const std::filesystem::path& loginProgram,
                                                int port) {
    std::string listen = "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr";
    // socat splits EXEC at blanks and knows no quotes, so the stand-in's arguments live in a
    // script whose path has no blanks.
    std::string exec =
        std::string("EXEC:") + kTelnetd + " -h -E " + loginProgram.string() + ",nofork";
    return std::make_unique<ChildProcess>(
        std::vector<std::string>{kSocat, listen, exec},
        ChildProcess::Options{.input = ChildProcess::Stream::Inherit,
                              .output = ChildProcess::Stream::Inherit});
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

size_t Count(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

class TelnetDaemonPeer : public ::testing::Test {
  protected:
    void SetUp() override {
        if (access(kTelnetd, X_OK) != 0 || access(kSocat, X_OK) != 0)
            GTEST_SKIP() << "needs " << kTelnetd << " and " << kSocat
                         << " (Debian packages inetutils-telnetd and socat)";
        char pattern[] = "/tmp/trovanda-telnetd-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        log_ = dir_ / "session.log";
        login_ = dir_ / "login";
        std::ofstream script(login_);
        script << "#!/bin/sh\nexec " << TELNET_LOGIN_STANDIN << " " << log_.string() << "\n";
        script.close();
        std::filesystem::permissions(login_, std::filesystem::perms::owner_all);
    }

    void TearDown() override {
        CloseDescriptor(server_);
        if (daemon_)
            daemon_->Stop();
        // The stand-in runs in a session of its own under the daemon; it ends on its own when the
        // connection goes, but never outlives the test.
        std::istringstream log(ReadFile(log_));
        std::string word;
        int pid = 0;
        if (log >> word >> pid && word == "pid" && pid > 0 && kill(pid, 0) == 0)
            kill(pid, SIGKILL);
        if (!dir_.empty())
            std::filesystem::remove_all(dir_);
    }

    // Reads one block from the daemon, filters it and forwards the door's replies. Returns false
    // when the connection ended or nothing came within the deadline.
    bool Pump(Clock::time_point deadline) {
        bool ended = false;
        std::string block = ReadSome(server_, MillisecondsLeft(deadline), &ended);
        if (block.empty())
            return false;
        serverBytes_ += block;
        std::string text = link_.Receive(block);
        std::string replies = link_.TakeSent();
        text_ += text;
        doorBytes_ += replies;
        transcript_ << "  server: " << DescribeTelnet(block)
                    << "\n    door: " << DescribeTelnet(replies) << "\n";
        EXPECT_TRUE(WriteAll(server_, replies));
        return true;
    }

    bool PumpUntil(const std::string& wanted, size_t from, int timeoutMs) {
        auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (text_.find(wanted, from) == std::string::npos) {
            if (!Pump(deadline))
                return false;
        }
        return true;
    }

    std::filesystem::path dir_, log_, login_;
    std::unique_ptr<ChildProcess> daemon_;
    int server_ = -1;
    DoorTelnetLink link_;
    std::string serverBytes_, doorBytes_, text_;
    std::ostringstream transcript_;
};

TEST_F(TelnetDaemonPeer, NegotiatesToLoginAndCarriesEachCommandOnce) {
    ASSERT_TRUE(link_.ok());
    int port = UnusedLoopbackPort();
    daemon_ = StartTelnetDaemon(login_, port);
    ASSERT_TRUE(daemon_->started());
    server_ = ConnectLoopback(port, 5000);
    ASSERT_GE(server_, 0) << "socat did not listen on 127.0.0.1:" << port;
    link_.Start();

    bool login = PumpUntil("login: ", 0, 10000);
    std::cout << "negotiation with " << kTelnetd << ":\n" << transcript_.str();
    ASSERT_TRUE(login) << "no \"login: \" within 10 s; text so far " << DescribeText(text_);

    std::string greeting, answers;
    for (const Exchange& exchange : kGreeting) {
        greeting += Bytes(exchange.server);
        answers += Bytes(exchange.door);
    }
    EXPECT_EQ(DescribeTelnet(serverBytes_), DescribeTelnet(greeting + "login: "));
    EXPECT_EQ(DescribeTelnet(doorBytes_), DescribeTelnet(answers));
    EXPECT_EQ(text_, "login: ");

    // Each command is answered by one prompt; a command followed by an empty line would bring a
    // second one.
    const std::vector<std::string> commands = {"archie", "prog telnet", "set maxhits 5"};
    for (const std::string& command : commands) {
        size_t from = text_.size();
        link_.SendCommand(command + "\r\n");
        ASSERT_TRUE(WriteAll(server_, link_.TakeSent()));
        ASSERT_TRUE(PumpUntil("archie> ", from, 5000))
            << "no prompt after " << command << "; text " << DescribeText(text_.substr(from));
    }
    size_t from = text_.size();
    link_.SendCommand("quit\r\n");
    ASSERT_TRUE(WriteAll(server_, link_.TakeSent()));
    EXPECT_TRUE(PumpUntil("bye", from, 5000));
    // The stand-in has ended; anything still on its way arrives before the daemon closes.
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Pump(deadline)) {
    }
    std::cout << "after login:\n" << DescribeText(text_) << "\n";

    EXPECT_EQ(Count(text_, "archie> "), commands.size()) << DescribeText(text_);
    EXPECT_EQ(Count(text_, "archie> archie> "), 0u) << DescribeText(text_);
    std::string log = ReadFile(log_);
    std::cout << "stand-in's log:\n" << log;
    std::string afterPid = log.substr(log.find('\n') + 1);
    EXPECT_EQ(afterPid, "size 25 80\n"
                        "line [archie]\n"
                        "line [prog telnet]\n"
                        "line [set maxhits 5]\n"
                        "line [quit]\n"
                        "end\n");
}

} // namespace
} // namespace telnet_test
