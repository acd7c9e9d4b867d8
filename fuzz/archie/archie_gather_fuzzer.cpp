// What a gather reads from other machines: folder pages of web servers, compress (.Z) data, and
// the sysop's sites file. The first byte chooses which; the rest is the input.
#include "archie/gather/compress_reader.h"
#include "archie/gather/directory_page.h"
#include "archie/gather/sites_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    using namespace trovanda::archie::gather;
    switch (data[0] % 3) {
    case 0:
        for (const PageEntry& entry : ParseDirectoryPage(input, "/pub/"))
            if (entry.name.empty() || entry.name.find('/') != std::string::npos ||
                entry.name.find('\n') != std::string::npos)
                __builtin_trap(); // a name that would break the listing or leave the folder
        break;
    case 1: {
        std::string bytes(input);
        FILE* file = bytes.empty() ? nullptr : fmemopen(bytes.data(), bytes.size(), "rb");
        if (file) {
            size_t out = 0;
            ReadCompressStream(file, [&](std::string_view piece) { out += piece.size(); });
            std::fclose(file);
        }
        break;
    }
    default:
        ParseSitesFile(std::string(input));
    }
    return 0;
}
