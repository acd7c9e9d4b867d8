/*
 * Plays both ends of a relay measurement: a loopback server that hands out a made-up answer, and a
 * scripted caller that drives the door through one search. The server runs two listeners on their
 * own threads, one holding a login and prompt dialogue (or staying mute), the other sending the
 * answer at once; both read the same stored answer, which is not changed after construction. A
 * directory object writes the settings that point the door at a server port and makes that
 * directory current, so it has to exist before the session starts and outlast it. The session
 * itself runs under a time limit, and passing that limit ends the whole process.
 */
#include "bench_peers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "host_platform.h"
#include "session_runner.h"

namespace trovanda::bench {
namespace {

constexpr char kPrompt[] = "archie> ";

// The address leaves the port at 0, so the kernel picks a free one; getsockname then reads it back
// for the caller. A failed bind or listen ends the program.
int Listen(uint16_t& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 4) != 0) {
        perror("bench server");
        std::exit(1);
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

bool SendAll(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        // send may take only part of the buffer, hence the loop. MSG_NOSIGNAL turns a departed
        // client into an error return instead of a SIGPIPE that would end the process.
        ssize_t n = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool SendAll(int fd, const std::string& text) {
    return SendAll(fd, text.data(), text.size());
}

// One line from the client, without its line end; false when the client has gone.
bool ReadLine(int fd, std::string& line) {
    line.clear();
    for (;;) {
        char byte;
        // Reading one byte at a time leaves whatever follows the line end in the socket for the
        // next call, so no buffer has to be kept between lines.
        ssize_t n = ::recv(fd, &byte, 1, 0);
        if (n <= 0)
            return false;
        if (byte == '\n')
            break;
        if (byte != '\r')
            line.push_back(byte);
    }
    return true;
}

} // namespace

std::string MakeArchieAnswer(size_t size) {
    std::string answer;
    answer.reserve(size + 128);
    answer += "# Search type: sub.\r\n";
    unsigned n = 0;
    while (answer.size() < size) {
        char line[160];
        if (n % 40 == 0) {
            snprintf(line, sizeof line,
                     "\r\nHost ftp%u.example.org    (10.%u.%u.%u)\r\n"
                     "Last updated 04:21  7 Aug 1995\r\n\r\n    Location: /pub/mirror/%u\r\n",
                     n / 40, (n / 40) % 250, n % 250, 7, n);
            answer += line;
        }
        snprintf(line, sizeof line,
                 "      FILE    -rw-r--r--    %8u bytes  12:%02u  5 Apr 1995  relay-%u.tar.gz\r\n",
                 (n * 7919u) % 10000000u, n % 60, n);
        answer += line;
        ++n;
    }
    return answer;
}

ArchieLikeServer::ArchieLikeServer(Mode mode, std::string answer)
    : mode_(mode), answer_(std::move(answer)) {
    listener_ = Listen(port_);
    rawListener_ = Listen(rawPort_);
    threads_.emplace_back([this] { Serve(listener_, false); });
    threads_.emplace_back([this] { Serve(rawListener_, true); });
}

// The threads are joined before the listeners are closed, so neither can poll a descriptor number
// that has been reused. A dialogue waiting for a line does not look at stopping_, so its client
// must have hung up or the join waits for it.
ArchieLikeServer::~ArchieLikeServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::shutdown(rawListener_, SHUT_RDWR);
    for (auto& thread : threads_)
        thread.join();
    ::close(listener_);
    ::close(rawListener_);
}

void ArchieLikeServer::Serve(int listener, bool raw) {
    while (!stopping_) {
        pollfd entry{listener, POLLIN, 0};
        // The 200 ms limit brings the loop back to check stopping_ even when nobody connects.
        if (::poll(&entry, 1, 200) <= 0)
            continue;
        int client = ::accept(listener, nullptr, nullptr);
        if (client < 0)
            continue;
        int one = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (raw) {
            SendAll(client, answer_);
            SendAll(client, kPrompt);
        } else if (mode_ == Mode::Silent) {
            char byte;
            // Input is read and dropped without any reply, until the client leaves or the server
            // stops.
            while (!stopping_) {
                pollfd wait{client, POLLIN, 0};
                if (::poll(&wait, 1, 200) > 0 && ::recv(client, &byte, 1, 0) <= 0)
                    break;
            }
        } else {
            Dialogue(client);
        }
        ::close(client);
    }
}

void ArchieLikeServer::Dialogue(int client) {
    std::string line;
    if (!SendAll(client, "Bench Archie\r\n\r\nlogin: ") || !ReadLine(client, line))
        return;
    SendAll(client, kPrompt);
    // Commands are matched by their first letters only. A line such as "set pager" gets just a
    // prompt, while "find x" gets the answer and then the prompt.
    while (ReadLine(client, line)) {
        if (line.rfind("quit", 0) == 0)
            return;
        if (line.rfind("find", 0) == 0)
            SendAll(client, answer_);
        SendAll(client, kPrompt);
    }
}

BenchCaller::BenchCaller(int screenFd, std::chrono::milliseconds ctrlCAfter)
    : screenFd_(screenFd), ctrlCAfter_(ctrlCAfter) {}

void BenchCaller::PrintText(std::string_view text) {
    [[maybe_unused]] ssize_t written = ::write(screenFd_, text.data(), text.size());
}

// The menu: F (find text), N (search now), then B (back) after the search.
char BenchCaller::GetHotKey(std::string_view) {
    static const char keys[] = {'F', 'N', 'B'};
    char key = hotKeys_ < 3 ? keys[hotKeys_] : 'B';
    ++hotKeys_;
    if (key == 'N')
        searchStarted_ = std::chrono::steady_clock::now();
    return key;
}

bool BenchCaller::KeyWaiting() {
    // Fewer than two hot keys means N has not been handed out and searchStarted_ is not set yet. A
    // delay of zero turns the interruption off.
    if (ctrlCAfter_.count() == 0 || ctrlCGiven_ || hotKeys_ < 2)
        return false;
    return std::chrono::steady_clock::now() - searchStarted_ >= ctrlCAfter_;
}

char BenchCaller::ReadKey() {
    // Setting the flag makes KeyWaiting return false from here on, so the search gets a single
    // Ctrl-C (code 3).
    ctrlCGiven_ = true;
    return 3;
}

void BenchCaller::Log(std::string_view text) {
    logLines_.emplace_back(text);
}

BenchDirectory::BenchDirectory(uint16_t port) {
    // tmpfs when there is one, so that the file system does not hide the relay's own cost.
    char pattern[] = "/dev/shm/trovanda-bench-XXXXXX";
    path_ = ::mkdtemp(pattern);
    std::ofstream ini(path_ + "/TROVAN.INI");
    ini << "[TROVANDA]\r\nDefaultServer=127.0.0.1:" << port << "\r\n";
    ini.close();
    previous_ = std::filesystem::current_path();
    // The current directory belongs to the whole process, so two of these objects must be
    // destroyed in reverse order of creation to restore it properly.
    std::filesystem::current_path(path_);
    host::SetHostWindowsDirectory(path_.c_str());
}

BenchDirectory::~BenchDirectory() {
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::unique_ptr<host::DoorPlugin> LoadDoor() {
    std::string error;
    auto door = host::DoorPlugin::Load(TROVANDA_BINARY_DIR "/door/libtrovan32.so", error);
    if (!door) {
        fprintf(stderr, "cannot load the door: %s\n", error.c_str());
        std::exit(1);
    }
    return door;
}

bool RunTextSession(const host::DoorPlugin& door, host::CallerTerminal& caller,
                    std::chrono::seconds limit) {
    auto runner = std::make_unique<host::SessionRunner>(door);
    runner->Start(host::NodePlan{.nodeNumber = 1, .terminal = &caller});
    if (runner->WaitAll(limit))
        return true;
    // The node's thread is still inside the door: neither the runner (which waits for it), the
    // servers nor the plug-in can be taken down, so the program ends here.
    fprintf(stderr, "the door's session did not end within %lld s: the search hangs\n",
            static_cast<long long>(limit.count()));
    // _Exit does not flush stdio, so results already printed would be lost without these calls.
    fflush(stdout);
    fflush(stderr);
    std::_Exit(1);
}

} // namespace trovanda::bench
