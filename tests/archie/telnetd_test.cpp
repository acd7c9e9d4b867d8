// The stdio mode behind a real telnet daemon: inetutils-telnetd, made a listener by socat,
// runs trovanda-archie in place of login, and the test client talks telnet to the daemon.
#include "archie_client.h"
#include "support/child_process.h"
#include "support/loopback.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

namespace trovanda::archie::test {
namespace {

using trovanda::test::ChildProcess;
using trovanda::test::ProgramExists;

const std::string program = TROVANDA_ARCHIE_PROGRAM;
const std::string historic = TROVANDA_SOURCE_DIR "/archie/sample/historic-1994.ls-lR";
const std::string telnetd = "/usr/sbin/telnetd";
const std::string socat = "/usr/bin/socat";

TEST(Telnetd, StdioModeServesADaemonsCaller) {
    if (!ProgramExists(telnetd) || !ProgramExists(socat))
        GTEST_SKIP() << "needs " << telnetd << " (Debian package inetutils-telnetd) and " << socat
                     << " (package socat)";
    const auto log = std::filesystem::path(::testing::TempDir()) / "archie-telnetd.log";
    std::filesystem::remove(log);
    const uint16_t port = trovanda::test::UnusedLoopbackPort();
    const std::string session =
        program + " stdio --password-prompt --index " + historic + " --log " + log.string();
    ChildProcess daemon({socat, "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr",
                         "EXEC:\"" + telnetd + " -h -E '" + session + "'\",nofork"});
    ClientPolicy terminal;
    terminal.terminalType = "VT220";
    terminal.columns = 100;
    terminal.rows = 30;
    auto client = std::make_unique<ArchieClient>(port, terminal, std::chrono::seconds(5));

    ASSERT_TRUE(client->WaitFor("login: ", std::chrono::seconds(10))) << client->pending();
    client->Send("archie\r\n");
    ASSERT_TRUE(client->WaitForEnd("Password: ")) << client->pending();
    client->Send("\r\n");
    const std::string greeting = (client->WaitForEnd("archie> "), client->Take());
    EXPECT_NE(greeting.find("# Terminal type set to `vt220 30 100'.\r\n"), std::string::npos)
        << greeting;
    const std::string answer = client->Command("find requiem");
    EXPECT_EQ(ParseResultLines(answer).size(), 12u) << answer;
    client->Take();
    client->Send("quit\r\n");
    EXPECT_TRUE(client->WaitForClose(std::chrono::seconds(5)));
    // "# Bye." is the server's last write before it exits; inetutils-telnetd ends the connection
    // as soon as its child exits, without reading what is still in the terminal, so on a loaded
    // machine the line is sometimes lost on the daemon's side (about one run in ten). That the
    // quit was read and acted on is what the log below holds.
    client->Take();
    // The server behind the daemon may still be writing its log when the daemon has closed the
    // connection: wait for its last line (bounded: 5 s).
    for (int i = 0; i < 100 && ReadLines(log.string()).size() < 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Through the daemon's terminal every line end arrives as one line feed.
    EXPECT_EQ(ReadLines(log.string()),
              (std::vector<std::string>{"login archie\\n", "password \\n",
                                        "command find requiem\\n", "command quit\\n"}));
}

} // namespace
} // namespace trovanda::archie::test
