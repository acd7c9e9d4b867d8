// The limits on what one client can make a session hold or do. Each is answered with a
// message to the client and a line in the command log; nothing of another session is touched.
#pragma once

#include <chrono>
#include <cstddef>

namespace trovanda::archie {

// The longest command line, in characters after telnet decoding. The 3.x servers read their
// commands from a terminal line (256 characters on BSD and SunOS, 4096 on Linux) and login(1)
// takes a name of at most 256; 1024 sits between them and is ten times the longest line a
// client of ours sends (a `set match_domain` with 100 characters). The rest of a longer line
// is dropped unread into memory; the line gets "# Line too long" and the session goes on.
constexpr size_t kMaxLineLength = 1024;

// What one command-log entry keeps of a line's raw bytes (telnet commands inside it included);
// an entry cut here ends in "\<cut: N bytes>", which escaping cannot produce otherwise.
constexpr size_t kMaxLogEntryBytes = 2 * kMaxLineLength;

// What one session may add to the command log; past it one "log-full" line ends its entries.
constexpr size_t kMaxLogBytesPerSession = 1024 * 1024;

// Bytes typed ahead while a search runs that are kept for the next prompts; more are dropped.
constexpr size_t kMaxTypeAhead = 64 * 1024;

// How long a send may wait for a client that reads nothing before the session is ended.
constexpr std::chrono::seconds kSendTimeout{60};

} // namespace trovanda::archie
