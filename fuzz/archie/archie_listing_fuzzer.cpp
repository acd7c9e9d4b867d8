// libFuzzer target for the ls-lR listing parser: any text becomes hosts, directories and
// entries; every entry's name, directory and host must then be readable, and the searches of
// every method must keep to the index. The same text fed in pieces must parse the same, and fed
// within small bounds (line length, entries, bytes) must keep to them.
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

// The text in pieces of one size, within the bounds; the entries and directories read.
size_t ParseInPieces(std::string_view text, size_t piece, const ListingBounds& bounds,
                     const ListingDefaults& defaults, LoadReport& report) {
    IndexBuilder builder;
    ListingReader reader(defaults, builder, report, bounds);
    bool going = true;
    for (size_t at = 0; at < text.size() && going; at += piece)
        going = reader.Feed(text.substr(at, piece));
    if (going)
        reader.Finish();
    if (going != reader.overBound().empty())
        Fail("Feed and overBound disagree");
    const FileIndex index = builder.Build();
    for (uint32_t id = 0; id < index.EntryCount(); ++id)
        if (index.name(id).size() > bounds.maxLineBytes)
            Fail("a name longer than the longest line kept");
    // The line that passes the bound is read whole: a directory and an entry at most.
    if (index.EntryCount() + index.DirectoryCount() > bounds.maxEntries + 2)
        Fail("more entries and directories than the bound and one line");
    return index.EntryCount();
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
    if (size > 0) {
        const size_t piece = 1 + data[0] % 61;
        LoadReport whole;
        if (text.size() < ListingBounds{}.maxLineBytes &&
            ParseInPieces(text, piece, ListingBounds{}, defaults, whole) != index.EntryCount())
            Fail("the text in pieces gives other entries than whole");
        ListingBounds small;
        small.maxLineBytes = 8 + data[size - 1] % 120;
        small.maxEntries = data[size / 2] % 16;
        small.maxBytes = size - size / 3;
        LoadReport bounded;
        ParseInPieces(text, piece, small, defaults, bounded);
    }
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
