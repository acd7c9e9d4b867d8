// trovanda-term (headless) against boards written to harm the caller: texts that carry terminal
// control sequences for the caller's own terminal (a window title, a screen clear, 8-bit C1
// controls), and a board that asks for answers without end and reads none of them. The board is
// this test, on a loopback socket; the terminal is the real program.
#include "gui_protocol.h"
#include "support/child_process.h"
#include "telnet_codes.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace trovanda::term {
namespace {

using namespace std::chrono_literals;
using trovanda::test::ChildOptions;
using trovanda::test::ChildProcess;
using trovanda::test::ChildStream;

const std::string program = TROVANDA_TERM_PROGRAM;

void SendAll(int socket, const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::send(socket, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0)
            return; // the terminal has gone
        at += static_cast<size_t>(n);
    }
}

// Reads until `bytes` has come (true) or the terminal goes or 10 s pass.
bool Expect(int socket, const std::string& bytes) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (got.find(bytes) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{socket, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char block[4096];
        const ssize_t n = ::recv(socket, block, sizeof block, 0);
        if (n <= 0)
            return false;
        got.append(block, static_cast<size_t>(n));
    }
    return got.find(bytes) != std::string::npos;
}

std::string Command(uint8_t verb, uint8_t option) {
    return {static_cast<char>(kTelnetIac), static_cast<char>(verb), static_cast<char>(option)};
}

// Offers the GUI protocol and waits for the terminal's WILL.
bool OpenGuiSession(int socket) {
    SendAll(socket, Command(kTelnetDo, kGuiOption));
    return Expect(socket, Command(kTelnetWill, kGuiOption));
}

// One connection served by `board` on a loopback port, which a small receive buffer makes a
// board that soon holds nothing more when it does not read.
class HostileBoard {
  public:
    explicit HostileBoard(std::function<void(int)> board) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int small = 4096;
        ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof at;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
            ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &length) != 0)
            ADD_FAILURE() << "no loopback listener";
        port_ = ntohs(at.sin_port);
        thread_ = std::thread([this, board = std::move(board)] {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 10000) <= 0)
                return;
            const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (socket < 0)
                return;
            board(socket);
            ::close(socket);
        });
    }
    ~HostileBoard() {
        thread_.join();
        ::close(listener_);
    }
    uint16_t port() const { return port_; }

  private:
    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
};

// Nothing a board sends may reach the caller's terminal as a control: the terminal's output
// holds the board's text with every control shown (^[ for ESC, M-^[ for the 8-bit CSI 0x9b), and
// a board that does not read ends the session within its bound.
TEST(TermAgainstHostileBoards, ControlsAreShownEscapedAndABoardThatDoesNotReadEndsTheSession) {
    const std::string attack = "\x1b]0;owned\x07\x1b[2J\x9b"
                               "31m\x9d"
                               "0;t\x9c";
    const std::string shown = "^[]0;owned^G^[[2JM-^[31mM-^]0;tM-^\\";
    const struct Case {
        const char* what;
        std::function<void(int)> board;
        std::string expected; // in the terminal's output
        int status;
    } cases[] = {
        {"the busy text", [&](int socket) { SendAll(socket, "All nodes busy " + attack + "\r\n"); },
         "the board turned the call away: All nodes busy " + shown, 1},
        {"the end message",
         [&](int socket) {
             if (OpenGuiSession(socket))
                 SendAll(socket, EncodeGuiEnd("Goodbye " + attack));
             Expect(socket, "never"); // until the terminal closes
         },
         ": Goodbye " + shown, 1},
        {"a list entry (--print-list)",
         [&](int socket) {
             if (!OpenGuiSession(socket))
                 return;
             SendAll(socket, EncodeGuiFrame(1200241, "Trovanda"));
             for (const std::string& line : std::vector<std::string>{
                      "Host ftp.hostile.example    (192.0.2.1)\r\n", "    Location: /pub\r\n",
                      "      FILE    -rw-r--r--    100  23:00  6 Jan 1992  name" + attack + "\r\n"})
                 SendAll(socket, EncodeGuiFrame(1200242, line));
             SendAll(socket, EncodeGuiEnd(""));
             Expect(socket, "never");
         },
         "name" + shown, 0},
        {"asking without end, reading nothing",
         [&](int socket) {
             // Far more answers than the sockets' buffers and the terminal's bound hold.
             std::string asks;
             for (int i = 0; i < 1 << 20; ++i)
                 asks += Command(kTelnetDo, 24);
             for (int i = 0; i < 8; ++i)
                 SendAll(socket, asks);
             Expect(socket, "never"); // reads only to see the terminal go
         },
         "the board does not read", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostileBoard board(c.board);
        ChildOptions options;
        options.errors = ChildStream::SameAsOutput;
        options.workingDirectory = ::testing::TempDir(); // where the client keeps its server list
        ChildProcess terminal({program, "--headless", "--print-list", "127.0.0.1", "--port",
                               std::to_string(board.port())},
                              options);
        ASSERT_TRUE(terminal.ReadToEnd(30s)) << terminal.output();
        EXPECT_EQ(terminal.Wait(5s), c.status) << terminal.output();
        const std::string& output = terminal.output();
        EXPECT_NE(output.find(c.expected), std::string::npos) << output;
        for (char control : {'\x1b', '\x07', '\x9b', '\x9c', '\x9d'})
            EXPECT_EQ(output.find(control), std::string::npos)
                << "a raw control " << static_cast<int>(static_cast<unsigned char>(control))
                << " in " << output;
    }
}

} // namespace
} // namespace trovanda::term
