// A synthetic ls-lR listing of many made-up FTP hosts, for measuring the index and the search
// at the scale of a real Archie server. Deterministic for a given seed. Names are drawn from a
// vocabulary of 1990s archive contents with versions and extensions; a few rare words (for
// example "requiem") occur about once in twenty thousand names, so a search for them has to
// look at the whole index.
#pragma once

#include <cstdint>
#include <cstdio>

namespace trovanda::archie {

struct SyntheticOptions {
    size_t entries = 1000000;
    size_t hosts = 100;
    uint64_t seed = 1994;
};

// Writes the listing; returns the number of entries written (exactly options.entries).
size_t WriteSyntheticListing(const SyntheticOptions& options, FILE* out);

} // namespace trovanda::archie
