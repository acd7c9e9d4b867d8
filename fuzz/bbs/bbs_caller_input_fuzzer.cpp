// libFuzzer target for what a telnet caller sends trovanda-bbs: the server side of the telnet
// layer (commands, options, subnegotiations, line ends, in keys and in raw mode) and the host
// commands that read the keys (lines of a given length, hot keys, yes/no, pause, read key). The
// data and replies must not depend on how the stream is cut, and a line never exceeds its
// length.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "caller_link.h"
#include "host_log.h"
#include "telnet_server_side.h"
#include "text_terminal.h"

using namespace trovanda::bbs;

namespace {

void Fail(const char* what) {
    std::fprintf(stderr, "caller input fuzzer: %s\n", what);
    std::abort();
}

// A caller whose keys are a fixed text; gone once they are read.
class KeysLink : public CallerLink {
  public:
    explicit KeysLink(std::string keys) : keys_(std::move(keys)) {}
    void Write(std::string_view bytes) override { written_ += bytes.size(); }
    void Flush() override {}
    std::optional<char> NextKey(int) override {
        if (at_ >= keys_.size())
            return std::nullopt;
        return keys_[at_++];
    }
    bool KeyWaiting() override { return at_ < keys_.size(); }
    bool Gone() override { return at_ >= keys_.size(); }
    int WakeDescriptor() const override { return -1; }
    TransferResult SendFile(const std::string&) override { return {false, "no transfer"}; }
    void Hangup() override { at_ = keys_.size(); }

  private:
    std::string keys_;
    size_t at_ = 0;
    size_t written_ = 0;
};

struct Filtered {
    std::string data;
    std::string replies;
    bool operator==(const Filtered&) const = default;
};

Filtered Filter(const std::string& stream, size_t cut, bool raw) {
    TelnetServerSide telnet;
    Filtered out;
    out.replies = telnet.Start();
    telnet.SetInputMode(raw ? TelnetServerSide::InputMode::Raw : TelnetServerSide::InputMode::Keys);
    for (size_t at = 0; at < stream.size(); at += cut)
        telnet.Receive(std::string_view(stream).substr(at, cut), out.data, out.replies);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const bool raw = input.ConsumeBool();
    const size_t cut = input.ConsumeIntegralInRange<size_t>(1, 64);
    const int maxLength = input.ConsumeIntegralInRange<int>(1, 80);
    const std::string stream = input.ConsumeRemainingBytesAsString();

    const Filtered whole = Filter(stream, stream.size() + 1, raw);
    if (!(Filter(stream, cut, raw) == whole))
        Fail("the cuts changed the data or the replies");
    if (whole.data.size() > stream.size())
        Fail("more data than bytes");
    if (raw)
        return 0;

    static HostLog log; // no file
    KeysLink link(whole.data);
    TextTerminal terminal(1, link, log, nullptr, TerminalSettings{});
    for (int turn = 0; turn < 64 && !link.Gone(); ++turn) {
        switch (turn % 5) {
        case 0:
            if (terminal.InputLine(maxLength).size() > static_cast<size_t>(maxLength))
                Fail("a line longer than asked for");
            break;
        case 1:
            terminal.GetHotKey("SDPMOFNHB");
            break;
        case 2:
            terminal.AskYesNo();
            break;
        case 3:
            terminal.ReadKey();
            break;
        case 4:
            terminal.Pause();
            break;
        }
    }
    return 0;
}
