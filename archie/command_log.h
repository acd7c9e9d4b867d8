// The log of everything a session received, for tests that must prove what a client sent and
// that nothing else arrived. One line per received line, exactly as its bytes arrived (line end
// and any telnet command inside the line included), escaped so that every byte shows:
//
//     telnet DO ECHO                  a telnet command received between lines
//     login archie\r\n                the answer to "login: "
//     password \r\n                   the answer to "Password: "
//     command set search sub\r\n      a line typed at the archie prompt
//     help ?\n                        a line typed at a help prompt
//     key q                           a key read by the pager
//     partial fi                      bytes of an unfinished line when the session ended
//     command find aaaa\<cut: 104857600 bytes>   a line longer than an entry may hold
//     log-full 1048576                the session's entries reached this size; no more follow
//
// Escapes: \r \n \t \0 \\ and \xHH for every other byte outside 0x20..0x7e (EscapeBytes with
// kLogEscapes).
//
// What a client typed is nobody else's business: the files are created readable by their owner
// only (0600). And however many sessions come, the log holds at most `totalLimit` bytes of what
// this server wrote: a shared file that would pass it is renamed to PATH.old (the previous .old
// goes) and started again; of one file per session, the oldest files go until the new lines fit
// (a session whose file went writes no more).
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "escaped_text.h"

namespace trovanda::archie {

constexpr unsigned kLogEscapes = kEscapeNulAsZero;

// The default of --log-limit: what the log files hold at most, in all.
constexpr uint64_t kDefaultLogTotalBytes = 64ull * 1024 * 1024;

// A log file shared by all sessions, or one file per session: a path holding "%d" is opened
// once per session with the session's number in place of "%d".
class CommandLog {
  public:
    // Throws std::runtime_error when a shared file cannot be opened. A limit below what one
    // session may write is raised to it.
    explicit CommandLog(std::string pathPattern, uint64_t totalLimit = kDefaultLogTotalBytes);
    ~CommandLog();
    CommandLog(const CommandLog&) = delete;
    CommandLog& operator=(const CommandLog&) = delete;

    struct State;
    struct SessionFile;

    class Writer {
      public:
        Writer() = default;
        // totalBytes: the line's size when rawBytes holds only its start (0: rawBytes is all).
        void Line(std::string_view kind, std::string_view rawBytes, size_t totalBytes = 0);
        void Telnet(std::string_view commandName);
        explicit operator bool() const { return state_ != nullptr; }

      private:
        friend class CommandLog;
        void Put(const std::string& text);
        std::shared_ptr<State> state_;
        std::shared_ptr<SessionFile> own_; // null: the shared file
        std::shared_ptr<FILE> file_;       // the session's own file
        size_t written_ = 0;               // by this session
        bool full_ = false;
    };

    // The writer of one session. Lines are flushed as they are written.
    Writer OpenSession(unsigned sessionNumber);

  private:
    std::shared_ptr<State> state_;
};

} // namespace trovanda::archie
