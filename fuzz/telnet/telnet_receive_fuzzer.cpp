// libFuzzer target for the door's telnet filter, run as TelnetReceive runs it: any byte stream,
// cut into blocks in any way, with any window size and terminal-type permission. Every block lies
// in a heap buffer of exactly its size, so the sanitizers see any read or write outside it. The
// result never exceeds the block, subLength stays within subBuffer, and the text and the replies
// are the same whether the stream comes whole, in the fuzzed cuts or byte by byte.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "filter_in_place.h"
#include "telnet.h"

namespace {

void Fail(const char* what) {
    std::fprintf(stderr, "telnet fuzzer: %s\n", what);
    std::abort();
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
    static NodeSession session;
    TelnetState& state = session.telnet;
    std::memset(&state, 0, sizeof state);
    session.socket = INVALID_SOCKET;
    state.session = &session;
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
        DoorInt kept = telnet_test::FilterInPlace(state, block.get(), static_cast<DoorInt>(size),
                                                  outcome.replies);
        if (kept < 0 || kept > static_cast<DoorInt>(size))
            Fail("the filter left more text than it was given");
        if (state.subLength < 0 || state.subLength > kTelnetTableSize)
            Fail("subLength left subBuffer");
        outcome.text.append(block.get(), static_cast<size_t>(kept));
        at += size;
    }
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
