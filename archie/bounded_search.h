// A find search that cannot hold the server: a regular expression (whose matching can take
// time exponential in the pattern) runs in a child process that is killed at the time limit,
// at the client's interrupt and when the client goes. The hits found until then are kept, so
// that the answer is what the 3.x servers gave for an interrupted search: the matches so far.
// The other methods scan the names once and run in the session's own thread.
#pragma once

#include "archie/search.h"
#include "archie/terminal.h"

#include <chrono>

namespace trovanda::archie {

enum class SearchEnd {
    Complete,
    TimeLimit,
    Interrupted,
    CallerGone,
    IndexCutShort, // the search process met the index file's mapping cut short (SIGBUS)
};

struct BoundedSearch {
    SearchResult result;
    SearchEnd end = SearchEnd::Complete;
};

BoundedSearch SearchBounded(const FileIndex& index, const Query& query,
                            std::chrono::milliseconds timeLimit, Terminal& terminal);

// Whether the method runs in a child process.
bool SearchesInChild(SearchMethod method);
// Whether this build searches in child processes at all (not with AddressSanitizer, whose
// allocator a forked child of a threaded process can find locked for ever).
bool SearchProcessesAvailable();

} // namespace trovanda::archie
