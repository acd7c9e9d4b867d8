// Reading an index file's mapping when the file may be cut short under it. Copying a new index
// over the mapped one (cp, rsync --inplace) first truncates the file: a page of the mapping past
// the new end then raises SIGBUS on every read, which would end the whole server. A read done
// through ReadMappingGuarded instead comes back false on that thread alone, and the session that
// met it ends; every other session goes on.
//
// The read is left where it was, as by longjmp: objects it made are not destroyed (their memory
// is lost, once per cut read) and it must hold no lock. Reads outside a guard meet the signal's
// handling as before (the handler that was there, or the default).
#pragma once

#include <functional>

namespace trovanda::archie {

// Runs `read`; false when it met a mapping cut short (SIGBUS), true when it ran to its end.
bool ReadMappingGuarded(const std::function<void()>& read);

} // namespace trovanda::archie
