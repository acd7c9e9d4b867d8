// libFuzzer target for the door's received-block path: a GUI search against a server that sends
// the fuzzed bytes in fuzzed blocks (telnet commands, greeting, prompts, answer), read by
// TransferProc through the socket notifications as from any Archie server. Every frame the door
// sends must fit its buffer and the search must end once the server has closed.
#include <fuzzer/FuzzedDataProvider.h>

#include "door_fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    std::vector<size_t> cuts(input.ConsumeIntegralInRange<size_t>(1, 8));
    for (size_t& cut : cuts)
        cut = input.ConsumeIntegralInRange<size_t>(1, 300);
    const std::string stream = input.ConsumeRemainingBytesAsString();
    std::vector<std::string> blocks;
    for (size_t at = 0, turn = 0; at < stream.size(); ++turn) {
        const size_t take = std::min(cuts[turn % cuts.size()], stream.size() - at);
        blocks.push_back(stream.substr(at, take));
        at += take;
    }
    door_fuzz::FuzzHost& host = door_fuzz::FuzzHost::Get();
    host.Search("requiem", blocks);
    host.TakeFrames();
    return 0;
}
