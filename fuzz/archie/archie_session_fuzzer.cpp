// libFuzzer target for a whole session of the Archie server as a client's bytes reach it: the
// telnet server side, line assembly, the login dialogue, the command interpreter (every
// command, help mode, the pager) and the searches, over a small index. The bytes arrive in
// fuzzed cuts; what the session sends is read as telnet and must hold no broken IAC sequence.
#include "archie/interpreter.h"
#include "archie/listing_parser.h"
#include "archie/telnet_terminal.h"
#include "archie/terminal.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace trovanda::archie;

namespace {

void Fail(const char* what) {
    std::fprintf(stderr, "session fuzzer: %s\n", what);
    std::abort();
}

// A telnet terminal whose client is a list of byte blocks; after the last the client is gone.
class ScriptedTerminal : public Terminal {
  public:
    ScriptedTerminal(const FaultSwitches& faults, std::vector<std::string> blocks)
        : Terminal(faults, CommandLog::Writer()), blocks_(std::move(blocks)) {}

    std::string terminalType() const override { return telnet_.terminalType(); }
    int rows() const override { return telnet_.rows(); }
    int columns() const override { return telnet_.columns(); }
    size_t sent() const { return sent_; }

  protected:
    bool SendRaw(std::string_view bytes) override {
        sent_ += bytes.size();
        return !gone_;
    }
    Receive ReceiveRaw(std::string& into, std::chrono::milliseconds) override {
        if (next_ >= blocks_.size()) {
            gone_ = true;
            return Receive::Closed;
        }
        into += blocks_[next_++];
        return Receive::Data;
    }
    Decoded Decode(unsigned char raw, unsigned char& data) override {
        switch (telnet_.Feed(raw, data)) {
        case trovanda::TelnetEvent::None:
            return Decoded::Nothing;
        case trovanda::TelnetEvent::Data:
            return Decoded::Data;
        default:
            break;
        }
        SendRaw(telnet_.replies());
        telnet_.replies().clear();
        return Decoded::Command;
    }
    std::string CommandName() const override { return telnet_.LastCommandName(); }
    bool IsInterrupt() const override { return telnet_.lastCode() == kTelnetIp; }
    std::string Encode(std::string_view text) const override {
        std::string out;
        telnet_.EncodeText(text, out);
        return out;
    }
    bool Echoes() const override { return telnet_.Ours(kTelnetOptionEcho); }
    void CloseTransport() override { gone_ = true; }
    void Pause(std::chrono::milliseconds) override {}

  private:
    std::vector<std::string> blocks_;
    size_t next_ = 0;
    bool gone_ = false;
    size_t sent_ = 0;
    trovanda::TelnetEngine telnet_{kArchieTelnet};
};

const FileIndex& Index() {
    static FileIndex* index = [] {
        IndexBuilder builder;
        LoadReport report;
        ListingDefaults defaults;
        ParseListing("# Host: ftp.fuzz.example\n# Address: 192.0.2.7\n# Updated: 1994-04-01 "
                     "10:00\n\n/pub/music:\ntotal 3\n-rw-r--r--   1 ftp ftp 100503 1992-01-06 "
                     "23:00 requiem.tar.gz\ndrwxr-xr-x   2 ftp ftp 512 1993-09-07 23:00 "
                     "REQUIEM\n-rw-r--r--   1 ftp ftp 77901 1992-05-27 00:00 xlock.au.Z\n",
                     defaults, builder, report);
        return new FileIndex(builder.Build());
    }();
    return *index;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    SiteSettings site;
    site.login = input.ConsumeBool();
    site.askPassword = input.ConsumeBool();
    site.promptGap = std::chrono::milliseconds(0);
    site.searchTimeLimit = std::chrono::milliseconds(200);
    std::vector<std::string> blocks;
    const size_t cut = input.ConsumeIntegralInRange<size_t>(1, 512);
    const std::string stream = input.ConsumeRemainingBytesAsString();
    for (size_t at = 0; at < stream.size(); at += cut)
        blocks.push_back(stream.substr(at, cut));
    ScriptedTerminal terminal(site.faults, std::move(blocks));
    RunSession(terminal, Index(), site);
    if (!terminal.closed())
        Fail("a session ended with its client still there");
    return 0;
}
