// The host's log file, shared by all nodes: one line per entry with date, time, node and text,
// "2024-12-22 16:07:01 node 1: * Trovanda - start". Lines are written whole and flushed at once,
// so a crash loses nothing and lines of different nodes never mix. Control characters in a text
// (a caller's or an Archie server's) are shown as "^X", C1 ones as "M-^X" (ShowControlCharacters),
// so one entry is always one line and reading the log obeys nothing in it.
#pragma once

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>

namespace trovanda::bbs {

class HostLog {
  public:
    HostLog() = default;
    ~HostLog();
    HostLog(const HostLog&) = delete;
    HostLog& operator=(const HostLog&) = delete;

    // "" = no log, "-" = standard error, else a file appended to. False with a message when
    // the file cannot be opened.
    bool Open(const std::string& path, std::string& error);

    // Node 0 is the host itself ("host: ...").
    void Write(int node, std::string_view text);

    // The entry as it is written, without its line end (for the tests).
    static std::string FormatEntry(int node, std::string_view text, const std::tm& when);

  private:
    std::mutex lock_;
    FILE* file_ = nullptr;
    bool ownsFile_ = false;
};

} // namespace trovanda::bbs
