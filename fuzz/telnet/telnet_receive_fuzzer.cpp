// libFuzzer target for TelnetReceive: any byte stream, cut into blocks in any way, with any
// window size and terminal-type permission. Every block lies in a heap buffer of exactly its
// size, so the sanitizers see any read or write outside it. The result never exceeds the block,
// subLength stays within subBuffer, and the text and the replies (read back from the door's real
// socket) are the same whether the stream comes whole, in the fuzzed cuts or byte by byte.
#include <fuzzer/FuzzedDataProvider.h>
#include <netinet/tcp.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "telnet.h"
#include "winsock_services.h"

namespace {

// Follows what the door sent in each run; no telnet reply contains it.
const std::string kEndMarker = "\n<end of what the door sent>\n";

void Fail(const char* what) {
    std::fprintf(stderr, "telnet fuzzer: %s\n", what);
    std::abort();
}

// A door socket connected over loopback to a socket the fuzzer reads, both of the platform layer.
struct Link {
    SOCKET door = INVALID_SOCKET;
    SOCKET peer = INVALID_SOCKET;
    NodeSession session;
};

Link& TheLink() {
    static Link* link = [] {
        Link* made = new Link;
        WSADATA data;
        if (WSAStartup(0x0101, &data) != 0)
            Fail("WSAStartup failed");
        SOCKET listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = inet_addr("127.0.0.1");
        int length = sizeof address;
        if (listener == INVALID_SOCKET ||
            bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener, 1) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            Fail("no loopback listener");
        made->door = socket(AF_INET, SOCK_STREAM, 0);
        if (connect(made->door, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            Fail("no loopback connection");
        made->peer = accept(listener, nullptr, nullptr);
        if (made->peer == INVALID_SOCKET)
            Fail("accept failed");
        closesocket(listener);
        int on = 1;
        setsockopt(made->door, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return made;
    }();
    return *link;
}

std::string TakeSent(Link& link) {
    SendBytes(link.door, kEndMarker.data(), static_cast<DoorInt>(kEndMarker.size()));
    std::string sent;
    char block[4096];
    while (sent.size() < kEndMarker.size() ||
           sent.compare(sent.size() - kEndMarker.size(), kEndMarker.size(), kEndMarker) != 0) {
        int count = recv(link.peer, block, sizeof block, 0);
        if (count <= 0)
            Fail("the door's socket closed");
        sent.append(block, static_cast<size_t>(count));
    }
    sent.resize(sent.size() - kEndMarker.size());
    return sent;
}

struct Settings {
    int width;
    int height;
    int terminalTypeEnabled;
};

struct Outcome {
    std::string text;
    std::string replies;
    bool operator==(const Outcome&) const = default;
};

// Feeds stream in blocks of the given sizes (used in turn; the last block takes the rest).
Outcome Run(const Settings& settings, const std::string& stream, const std::vector<size_t>& sizes) {
    Link& link = TheLink();
    TelnetState& state = link.session.telnet;
    std::memset(&state, 0, sizeof state);
    link.session.socket = link.door;
    state.session = &link.session;
    state.windowWidth = settings.width;
    state.windowHeight = settings.height;
    state.terminalTypeEnabled = settings.terminalTypeEnabled;
    TelnetReset(&state);

    Outcome outcome;
    size_t at = 0;
    for (size_t turn = 0; at < stream.size(); ++turn) {
        size_t size = sizes.empty() ? stream.size() : sizes[turn % sizes.size()];
        size = std::min(size, stream.size() - at);
        std::unique_ptr<char[]> block(new char[size]);
        std::memcpy(block.get(), stream.data() + at, size);
        DoorInt kept = TelnetReceive(&state, block.get(), static_cast<DoorInt>(size));
        if (kept < 0 || kept > static_cast<DoorInt>(size))
            Fail("TelnetReceive returned more than it was given");
        if (state.subLength < 0 || state.subLength > kTelnetTableSize)
            Fail("subLength left subBuffer");
        outcome.text.append(block.get(), static_cast<size_t>(kept));
        at += size;
    }
    outcome.replies = TakeSent(link);
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    Settings settings;
    settings.terminalTypeEnabled = input.ConsumeBool() ? 1 : 0;
    // Mostly the door's 80 x 25; sometimes sizes with bytes 255 in them.
    settings.width = input.ConsumeBool() ? input.ConsumeIntegral<uint16_t>() : 80;
    settings.height = input.ConsumeBool() ? input.ConsumeIntegral<uint16_t>() : 25;
    std::vector<size_t> cuts(input.ConsumeIntegralInRange<size_t>(1, 8));
    for (size_t& cut : cuts)
        cut = input.ConsumeIntegralInRange<size_t>(1, 64);
    std::string stream = input.ConsumeRemainingBytesAsString();
    if (stream.empty())
        return 0;

    Outcome whole = Run(settings, stream, {});
    if (whole.text.size() > stream.size())
        Fail("more text than input");
    if (!(Run(settings, stream, cuts) == whole))
        Fail("the fuzzed cuts changed the text or the replies");
    if (stream.size() <= 4096 && !(Run(settings, stream, {1}) == whole))
        Fail("byte by byte changed the text or the replies");
    return 0;
}
