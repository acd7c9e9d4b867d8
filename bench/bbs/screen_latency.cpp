// How long a caller of trovanda-bbs waits for a screen, with Debian's telnet client in tmux:
//
//   screen_latency [keys]     (default 30)
//
// The client connects through a timing relay on loopback that passes every byte on at once (both
// of its sockets without Nagle's rule) and notes when each piece went by. First menu: from the
// client's connection to the last line of the menu passing the relay. Key echo: from the relay
// passing a key press ("M", which cycles the method; the door draws the whole menu again) to the
// last line of the redrawn menu. Each is printed with its median and worst (aim: under 5 ms).
// The whole run is bounded; a step that does not happen in time ends it with a failure.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bbs_peers.h"
#include "support/child_process.h"

using namespace trovanda::test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

constexpr char kMenuEnd[] = "Search [N]ow!   [H]elp   [B]ack";
constexpr auto kStepLimit = 20s;

double Milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

int ListenOnLoopback(uint16_t& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 1) != 0)
        return -1;
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

int ConnectToLoopback(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

void NoDelay(int fd) {
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// One client connection relayed to the host, with the times at which bytes passed.
class TimingRelay {
  public:
    TimingRelay(uint16_t hostPort) : hostPort_(hostPort) {
        listener_ = ListenOnLoopback(port_);
        if (listener_ >= 0 && ::pipe2(stop_, O_CLOEXEC) == 0)
            thread_ = std::thread([this] { Run(); });
    }
    ~TimingRelay() {
        if (stop_[1] >= 0) {
            char byte = 1;
            [[maybe_unused]] ssize_t ignored = ::write(stop_[1], &byte, 1);
        }
        if (thread_.joinable())
            thread_.join();
        for (int fd : {listener_, stop_[0], stop_[1]})
            if (fd >= 0)
                ::close(fd);
    }
    uint16_t port() const { return port_; }

    // When the client connected; false when it did not within limit.
    bool WaitForClient(Clock::time_point& connected, std::chrono::milliseconds limit) {
        std::unique_lock guard(lock_);
        if (!changed_.wait_for(guard, limit, [&] { return clientConnected_; }))
            return false;
        connected = connectedAt_;
        return true;
    }
    // How much the host has sent so far, and how many bytes the client has sent.
    size_t HostMark() {
        std::lock_guard guard(lock_);
        return fromHost_.size();
    }
    size_t ClientMark() {
        std::lock_guard guard(lock_);
        return clientBytes_;
    }
    // When the client first sent more than clientMark bytes.
    bool WaitForClientBytes(size_t clientMark, Clock::time_point& at,
                            std::chrono::milliseconds limit) {
        std::unique_lock guard(lock_);
        if (!changed_.wait_for(guard, limit, [&] { return clientBytes_ > clientMark || ended_; }) ||
            clientBytes_ <= clientMark)
            return false;
        for (const auto& [time, total] : clientPieces_) {
            if (total > clientMark) {
                at = time;
                return true;
            }
        }
        return false;
    }
    // When the host's bytes after hostMark first held text.
    bool WaitForHostText(size_t hostMark, const std::string& text, Clock::time_point& at,
                         std::chrono::milliseconds limit) {
        std::unique_lock guard(lock_);
        size_t found = std::string::npos;
        auto seen = [&] {
            found = fromHost_.find(text, hostMark);
            return found != std::string::npos || ended_;
        };
        if (!changed_.wait_for(guard, limit, seen) || found == std::string::npos)
            return false;
        size_t end = found + text.size();
        for (const auto& [time, total] : hostPieces_) {
            if (total >= end) {
                at = time;
                return true;
            }
        }
        return false;
    }

  private:
    void Run() {
        pollfd accepting[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (::poll(accepting, 2, 30000) <= 0 || !(accepting[0].revents & POLLIN))
            return;
        int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        Clock::time_point connected = Clock::now();
        int host = client >= 0 ? ConnectToLoopback(hostPort_) : -1;
        if (client < 0 || host < 0) {
            End();
            return;
        }
        NoDelay(client);
        NoDelay(host);
        {
            std::lock_guard guard(lock_);
            clientConnected_ = true;
            connectedAt_ = connected;
        }
        changed_.notify_all();
        for (;;) {
            pollfd watch[3] = {{client, POLLIN, 0}, {host, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (::poll(watch, 3, -1) < 0 || watch[2].revents)
                break;
            if (!Pass(watch[0], host, false) || !Pass(watch[1], client, true))
                break;
        }
        ::close(client);
        ::close(host);
        End();
    }
    // Passes what arrived on one side to the other and notes it; false when that side ended.
    bool Pass(const pollfd& from, int to, bool fromHost) {
        if (!(from.revents & (POLLIN | POLLHUP | POLLERR)))
            return true;
        char buffer[65536];
        ssize_t got = ::recv(from.fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            return false;
        Clock::time_point at = Clock::now();
        for (ssize_t sent = 0; sent < got;) {
            ssize_t n = ::send(to, buffer + sent, static_cast<size_t>(got - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
        }
        {
            std::lock_guard guard(lock_);
            if (fromHost) {
                fromHost_.append(buffer, static_cast<size_t>(got));
                hostPieces_.emplace_back(at, fromHost_.size());
            } else {
                clientBytes_ += static_cast<size_t>(got);
                clientPieces_.emplace_back(at, clientBytes_);
            }
        }
        changed_.notify_all();
        return true;
    }
    void End() {
        {
            std::lock_guard guard(lock_);
            ended_ = true;
        }
        changed_.notify_all();
    }

    uint16_t hostPort_;
    uint16_t port_ = 0;
    int listener_ = -1;
    int stop_[2] = {-1, -1};
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool clientConnected_ = false;
    bool ended_ = false;
    Clock::time_point connectedAt_;
    std::string fromHost_;
    std::vector<std::pair<Clock::time_point, size_t>> hostPieces_; // time, bytes so far
    size_t clientBytes_ = 0;
    std::vector<std::pair<Clock::time_point, size_t>> clientPieces_;
};

void Summarise(const char* what, std::vector<double> values) {
    std::sort(values.begin(), values.end());
    printf("%s: median %.2f ms, worst %.2f ms over %zu (aim: under 5 ms)\n", what,
           values[values.size() / 2], values.back(), values.size());
}

int Run(int keys) {
    if (BbsServer::Program().empty() || ArchieServer::Program().empty()) {
        fprintf(stderr, "screen_latency: trovanda-bbs and trovanda-archie must be built\n");
        return 77;
    }
    std::string missing = MissingForTmux({"telnet"});
    if (!missing.empty()) {
        fprintf(stderr, "screen_latency: needs tmux and Debian's telnet; missing: %s\n",
                missing.c_str());
        return 77;
    }
    ScratchFolder scratch;
    fs::create_directories(scratch.path() / "index");
    WriteListing(scratch.path() / "index" / "ftp.latency.example.ls-lR", "ftp.latency.example",
                 {"file.txt"});
    ArchieServer archie;
    BbsServer bbs;
    std::string error;
    if (!archie.Start(scratch.path() / "index", {}, error) ||
        !bbs.Start(scratch.path() / "bbs", archie.address(), {}, error)) {
        fprintf(stderr, "screen_latency: %s\n", error.c_str());
        return 1;
    }

    std::vector<double> firstMenu, keyEcho;
    // A few callers for the first menu, one after another; the last one also presses the keys.
    constexpr int kCalls = 5;
    for (int call = 0; call < kCalls; ++call) {
        TimingRelay relay(bbs.port());
        TmuxSession tmux;
        tmux.Run("telnet 127.0.0.1 " + std::to_string(relay.port()));
        Clock::time_point connected, menu;
        if (!relay.WaitForClient(connected, kStepLimit) ||
            !relay.WaitForHostText(0, kMenuEnd, menu, kStepLimit)) {
            fprintf(stderr, "screen_latency: the telnet client got no menu\n%s\n",
                    tmux.Capture().c_str());
            return 1;
        }
        firstMenu.push_back(Milliseconds(menu - connected));
        if (!tmux.WaitForScreen(kMenuEnd, kStepLimit)) {
            fprintf(stderr, "screen_latency: the menu is not on the screen\n");
            return 1;
        }
        for (int k = 0; call == kCalls - 1 && k < keys; ++k) {
            std::this_thread::sleep_for(50ms); // a person's pace: nothing in flight
            size_t hostMark = relay.HostMark();
            size_t clientMark = relay.ClientMark();
            tmux.Type("m");
            Clock::time_point pressed, redrawn;
            if (!relay.WaitForClientBytes(clientMark, pressed, kStepLimit) ||
                !relay.WaitForHostText(hostMark, kMenuEnd, redrawn, kStepLimit)) {
                fprintf(stderr, "screen_latency: no redraw after a key\n");
                return 1;
            }
            keyEcho.push_back(Milliseconds(redrawn - pressed));
        }
        tmux.Type("b");
        tmux.WaitForExit(kStepLimit);
    }
    printf("trovanda-bbs with Debian's telnet in tmux, through a timing relay:\n");
    Summarise("first menu (connection to the menu's last line)", firstMenu);
    Summarise("key echo (key press to the redrawn menu's last line)", keyEcho);
    if (bbs.Stop() != 0) {
        fprintf(stderr, "screen_latency: trovanda-bbs did not end cleanly\n");
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    int keys = argc > 1 ? std::atoi(argv[1]) : 30;
    if (keys <= 0) {
        fprintf(stderr, "usage: screen_latency [keys]\n");
        return 2;
    }
    return Run(keys);
}
