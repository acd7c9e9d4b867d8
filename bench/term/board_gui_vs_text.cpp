// A 20 MB Archie answer through trovanda-bbs, once to a graphical terminal as result frames (the
// board's GUI protocol) and once to a text caller as screen text, on the same board in the same
// run: the GUI rate as a ratio of the text rate (aim: at least 0.5).
//
//   board_gui_vs_text [megabytes]     (default 20)
//
// Both callers read as fast as they can and keep nothing but counts, so the board's relay is
// what is measured. Each phase is bounded; a phase that does not end is a failure.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bbs_peers.h"
#include "bench_peers.h"
#include "gui_protocol.h"

using namespace trovanda;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kPhaseLimit = std::chrono::seconds(180);
constexpr char kDownloadQuestion[] = "Download Results (ZModem)? (Y/N)";
constexpr char kMenuEnd[] = "Search [N]ow!";

int Connect(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void SendAll(int fd, const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        ssize_t sent = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (sent <= 0)
            return;
        at += static_cast<size_t>(sent);
    }
}

// Reads into reader until done() says so, refusing every telnet request (the GUI option too, for
// a text caller; a graphical terminal has agreed to it beforehand); false when the limit passes
// or the board closes.
template <typename Done>
bool ReadUntil(int fd, bool gui, GuiStreamReader& reader, Clock::time_point deadline, Done done) {
    char buffer[65536];
    while (!done()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd input{fd, POLLIN, 0};
        if (poll(&input, 1, static_cast<int>(left.count())) <= 0)
            continue;
        ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            return false;
        reader.Receive(std::string_view(buffer, static_cast<size_t>(got)));
        std::string answers;
        for (const auto& asked : reader.negotiations()) {
            uint8_t verb = asked.verb == kTelnetDo     ? kTelnetWont
                           : asked.verb == kTelnetWill ? kTelnetDont
                                                       : 0;
            if (gui && asked.option == kGuiOption)
                verb = 0;
            if (verb != 0)
                answers += std::string{static_cast<char>(kTelnetIac), static_cast<char>(verb),
                                       static_cast<char>(asked.option)};
        }
        reader.negotiations().clear();
        if (!answers.empty())
            SendAll(fd, answers);
    }
    return true;
}

struct Measured {
    bool ok = false;
    size_t bytes = 0;
    double seconds = 0;
};

// The text caller: character mode refused (keys still reach the board), the menu, a find text,
// Search; timed from the key that starts the search to the download question.
Measured TextSearch(uint16_t port) {
    Measured result;
    int fd = Connect(port);
    GuiStreamReader reader; // a telnet reader too: plain text is kept apart from the commands
    auto deadline = Clock::now() + kPhaseLimit;
    std::string tail;
    auto sawText = [&](const char* text) {
        tail += reader.text();
        reader.text().clear();
        bool found = tail.find(text) != std::string::npos;
        if (tail.size() > 4096)
            tail.erase(0, tail.size() - 4096);
        return found;
    };
    if (fd < 0 || !ReadUntil(fd, false, reader, deadline, [&] { return sawText(kMenuEnd); }))
        return result;
    SendAll(fd, "frelay\r");
    tail.clear();
    if (!ReadUntil(fd, false, reader, deadline, [&] { return sawText(kMenuEnd); }))
        return result;
    tail.clear();
    auto started = Clock::now();
    SendAll(fd, "n");
    size_t bytes = 0;
    bool ok = ReadUntil(fd, false, reader, deadline, [&] {
        bytes += reader.text().size();
        return sawText(kDownloadQuestion);
    });
    result.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    result.bytes = bytes;
    result.ok = ok;
    SendAll(fd, "nb");
    close(fd);
    return result;
}

// The graphical terminal: WILL TROVANDA-GUI, the session-open frame, a search request; timed
// from the find frame to the end frame, counting the result text.
Measured GuiSearch(uint16_t port, const std::string& server) {
    Measured result;
    int fd = Connect(port);
    GuiStreamReader reader;
    auto deadline = Clock::now() + kPhaseLimit;
    if (fd < 0)
        return result;
    SendAll(fd, std::string{static_cast<char>(kTelnetIac), static_cast<char>(kTelnetWill),
                            static_cast<char>(kGuiOption)});
    bool opened = false, ended = false;
    size_t bytes = 0;
    auto take = [&] {
        for (const GuiMessage& message : reader.messages()) {
            if (message.code == 1200241)
                opened = true;
            else if (message.code == 1200242)
                bytes += message.text.size();
            else if (message.code == 1200243)
                ended = true;
        }
        reader.messages().clear();
    };
    if (!ReadUntil(fd, true, reader, deadline, [&] {
            take();
            return opened;
        }))
        return result;
    auto started = Clock::now();
    SendAll(fd, EncodeGuiFrame(1200242, server) + EncodeGuiFrame(1200246, "relay"));
    result.ok = ReadUntil(fd, true, reader, deadline, [&] {
        take();
        return ended;
    });
    result.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    result.bytes = bytes;
    SendAll(fd, EncodeGuiFrame(1200241, " "));
    close(fd);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    size_t megabytes = argc > 1 ? static_cast<size_t>(std::atoi(argv[1])) : 20;
    bench::ArchieLikeServer archie(bench::ArchieLikeServer::Mode::Dialogue,
                                   bench::MakeArchieAnswer(megabytes << 20));
    std::string server = "127.0.0.1:" + std::to_string(archie.port());
    test::ScratchFolder scratch;
    test::BbsServer board;
    std::string error;
    if (!board.Start(scratch.path() / "bbs", server, {}, error)) {
        fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    Measured text = TextSearch(board.port());
    Measured gui = GuiSearch(board.port(), server);
    if (!text.ok || !gui.ok) {
        fprintf(stderr, "a search did not end within %lld s (text %s, GUI %s)\n%s",
                static_cast<long long>(kPhaseLimit.count()), text.ok ? "ended" : "did not end",
                gui.ok ? "ended" : "did not end", board.log().c_str());
        return 1;
    }
    double textRate = static_cast<double>(text.bytes) / text.seconds / 1e6;
    double guiRate = static_cast<double>(gui.bytes) / gui.seconds / 1e6;
    printf("text caller: %zu bytes of screen in %.2f s, %.1f MB/s\n", text.bytes, text.seconds,
           textRate);
    printf("GUI terminal: %zu bytes of result frames in %.2f s, %.1f MB/s\n", gui.bytes,
           gui.seconds, guiRate);
    printf("GUI / text rate: %.2f (aim: at least 0.5)\n", guiRate / textRate);
    board.Stop();
    return 0;
}
