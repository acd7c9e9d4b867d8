// libFuzzer target for the profile-string reader: a random TROVAN.INI in a Windows directory of
// its own, read by the door's whole configuration (every text must end within its capacity)
// and by direct look-ups of fuzzed sections and keys into buffers of exactly the given size.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

#include "configuration.h"
#include "trovanda_platform.h"
#include "windows.h"

namespace {

void Fail(const char* what) {
    std::fprintf(stderr, "profile fuzzer: %s\n", what);
    std::abort();
}

const std::string& Directory() {
    static const std::string* directory = [] {
        char pattern[] = "/tmp/trovanda-profile-fuzz-XXXXXX";
        if (!mkdtemp(pattern))
            Fail("no temporary directory");
        PlatformSetWindowsDirectory(pattern);
        return new std::string(pattern);
    }();
    return *directory;
}

template <size_t N> void CheckEnds(const char (&text)[N], const char* name) {
    if (std::memchr(text, 0, N) == nullptr) {
        std::fprintf(stderr, "%s: ", name);
        Fail("a configuration text does not end within its capacity");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string section = input.ConsumeRandomLengthString(40);
    const std::string key = input.ConsumeRandomLengthString(40);
    const DWORD bufferSize = input.ConsumeIntegralInRange<DWORD>(0, 300);
    const std::string file = input.ConsumeRemainingBytesAsString();
    const std::string path = Directory() + "/TROVAN.INI";
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        Fail("cannot write TROVAN.INI");
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);

    ReadConfiguration();
    CheckEnds(doorConfig.defaultServer, "defaultServer");
    CheckEnds(doorConfig.serverLabel, "serverLabel");
    CheckEnds(doorConfig.findLabel, "findLabel");
    CheckEnds(doorConfig.searchLabel, "searchLabel");
    for (const auto& name : doorConfig.methodNames)
        CheckEnds(name, "methodNames");
    for (const auto& name : doorConfig.sortNames)
        CheckEnds(name, "sortNames");
    CheckEnds(doorConfig.dialUp, "dialUp");
    CheckEnds(doorConfig.proxyAddress, "proxyAddress");
    CheckEnds(doorConfig.logFile, "logFile");
    CheckEnds(doorConfig.pleaseWait, "pleaseWait");
    CheckEnds(doorConfig.menuKeys, "menuKeys");

    // Exactly bufferSize bytes, so that the sanitizers see a write past them.
    std::unique_ptr<char[]> buffer(new char[bufferSize == 0 ? 1 : bufferSize]);
    const DWORD got = GetPrivateProfileStringA(section.c_str(), key.c_str(), "fallback",
                                               bufferSize == 0 ? nullptr : buffer.get(), bufferSize,
                                               "TROVAN.INI");
    // A value may hold NUL bytes of the file: the count is what was copied, the text ends at
    // the first NUL.
    if (bufferSize > 0) {
        if (got >= bufferSize || buffer[got] != 0 || std::strlen(buffer.get()) > got)
            Fail("the result does not fit the buffer or is not terminated where it is counted");
    }
    GetPrivateProfileIntA(section.c_str(), key.c_str(), 7, "TROVAN.INI");
    return 0;
}
