// libFuzzer target for POWERBBS_FRAME: sequences of client frames with any code (inside and
// outside the door's range) and any text, each text in a heap block of exactly its size; a find
// frame runs its search against the fuzz host's loopback server, which answers with a short
// Archie dialogue. Every frame the door sends back must fit its buffer.
#include <fuzzer/FuzzedDataProvider.h>

#include "door_fuzz_host.h"
#include "frame_codes.h"

namespace {

const std::vector<std::string> kAnswer = {
    "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x1f\r\nTrovanda UNIX (archie)\r\n\r\nlogin: ",
    "\r\narchie> ",
    "archie> ",
    "archie> ",
    "archie> ",
    "# Search type: sub.\r\n\r\nHost ftp.example (192.0.2.1)\r\n    Location: /pub\r\n"
    "      FILE    -rw-r--r--   100  00:00  1 Jan 1994  requiem\r\narchie> "};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    door_fuzz::FuzzHost& host = door_fuzz::FuzzHost::Get();
    for (int frames = 0; frames < 16 && input.remaining_bytes() > 0; ++frames) {
        const DoorLong code = kFirstFrameCode - 1 + input.ConsumeIntegralInRange<DoorLong>(0, 7);
        const std::string text = input.ConsumeRandomLengthString(400);
        if (code == kRequestFindText)
            host.Search(text, kAnswer);
        else
            host.Frame(code, text);
    }
    host.TakeFrames();
    return 0;
}
