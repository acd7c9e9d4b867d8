// libFuzzer target for the ls-lR listing parser: any text becomes hosts, directories and
// entries; every entry's name, directory and host must then be readable, and the searches of
// every method must keep to the index.
#include "archie/file_index.h"
#include "archie/listing_parser.h"
#include "archie/search.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

using namespace trovanda::archie;

namespace {

void Fail(const char* what) {
    std::fprintf(stderr, "listing fuzzer: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    IndexBuilder builder;
    LoadReport report;
    ListingDefaults defaults;
    defaults.host = "fuzz.example";
    defaults.updated = 766000000;
    ParseListing(text, defaults, builder, report);
    const FileIndex index = builder.Build();
    if (report.entries != index.EntryCount())
        Fail("the report and the index disagree on the entries");
    for (uint32_t id = 0; id < index.EntryCount(); ++id) {
        const Entry e = index.entry(id);
        const std::string_view name = index.name(e);
        if (name.find('\n') != std::string_view::npos)
            Fail("an entry's name holds a line end");
        if (e.directory >= index.DirectoryCount() || index.HostOf(e) >= index.HostCount())
            Fail("an entry's directory or host is outside the index");
        if (index.EntryAt(index.NameStart(id)) != id)
            Fail("an entry is not found at its own name");
    }
    // The first name as a pattern of each method (the regular expression methods fork; they are
    // fuzzed through the session target).
    if (index.EntryCount() > 0) {
        Query query;
        query.pattern = std::string(index.name(0));
        for (SearchMethod method :
             {SearchMethod::Exact, SearchMethod::Sub, SearchMethod::SubCase}) {
            query.method = method;
            const SearchResult result = Search(index, query);
            if (result.hits.empty())
                Fail("an entry's own name does not find it");
            for (uint32_t hit : result.hits)
                if (hit >= index.EntryCount())
                    Fail("a hit outside the index");
        }
    }
    return 0;
}
