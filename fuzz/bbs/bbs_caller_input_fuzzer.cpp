// libFuzzer target for what a telnet caller sends trovanda-bbs: the server side of the telnet
// layer (commands, options, subnegotiations, line ends, in keys and in raw mode) and the host
// commands that read the keys (lines of a given length, hot keys, yes/no, pause, read key). The
// data and replies must not depend on how the stream is cut, and a line never exceeds its
// length. The same bytes, from a graphical terminal (after WILL to the GUI option), go through a
// telnet link on a socket pair to the GUI session's side: every frame handed on has a code in
// the door's range and a text within bounds, and none comes once the session has a fault or the
// terminal has turned the GUI option off. The host log shows what was typed without a control
// character of any terminal.
#include <fuzzer/FuzzedDataProvider.h>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "caller_link.h"
#include "gui_protocol.h"
#include "gui_terminal.h"
#include "host_log.h"
#include "screen_line_ends.h"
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
    void WriteText(std::string_view text, ScreenLineEnds& lineEnds) override {
        Write(lineEnds.Convert(text));
    }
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

constexpr int32_t kFirstCode = 1200241;
constexpr int32_t kLastCode = 1200246;

// The stream as a graphical terminal's, after its answers to the opening requests.
void RunGuiSession(const std::string& stream, HostLog& log) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return;
    const std::string sent = std::string("\xff\xfd\x01\xff\xfd\x03\xff\xfb\x03\xff\xfb") +
                             static_cast<char>(trovanda::kGuiOption) + stream;
    if (write(pair[1], sent.data(), sent.size()) != static_cast<ssize_t>(sent.size())) {
        close(pair[0]);
        close(pair[1]);
        return;
    }
    shutdown(pair[1], SHUT_WR);
    {
        TelnetLink link(pair[0], nullptr, ZmodemSettings{}, 1000);
        link.Start();
        GuiTerminal terminal(1, link, log, nullptr, TerminalSettings{}, 0x54560001);
        terminal.GuiCodesReported(kFirstCode, kLastCode);
        bool withdrawn = false;
        for (int turn = 0; turn < 256; ++turn) {
            // As it stands before the call: a frame read in the call may precede a WONT.
            withdrawn = withdrawn || (link.telnet().GuiAnswered() && !link.GuiCaller());
            std::optional<trovanda::host::ClientFrame> frame = terminal.NextClientFrame();
            if (frame) {
                if (frame->code < kFirstCode || frame->code > kLastCode)
                    Fail("a frame code outside the door's range");
                if (frame->text.size() > trovanda::kMostGuiText ||
                    frame->text.find('\0') != std::string::npos)
                    Fail("a frame text out of bounds");
                if (withdrawn)
                    Fail("a frame after the GUI option was turned off");
                continue;
            }
            if (terminal.CarrierLost())
                break;
        }
        terminal.SayEnd();
        close(pair[1]); // before the link closes: it waits for the other side to close
        pair[1] = -1;
    }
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
    // What a caller typed, as the host log keeps it: one line, no control of any terminal.
    const std::string entry = HostLog::FormatEntry(1, whole.data, std::tm{});
    for (char c : entry) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || (byte >= 0x80 && byte < 0xa0))
            Fail("a control character in a host log entry");
    }
    static HostLog log; // no file
    static const bool pipesIgnored = signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    (void)pipesIgnored;
    if (raw)
        return 0;
    RunGuiSession(stream, log);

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
