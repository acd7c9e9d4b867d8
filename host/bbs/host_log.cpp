/*
 * Builds each entry before taking the lock, which then covers only the write and flush. Until Open
 * has set a file, entries are dropped.
 */
#include "host_log.h"

#include "escaped_text.h"

#include <cerrno>
#include <cstring>
#include <ctime>

namespace trovanda::bbs {

HostLog::~HostLog() {
    // stderr is only borrowed, so it stays open.
    if (file_ != nullptr && ownsFile_)
        fclose(file_);
}

bool HostLog::Open(const std::string& path, std::string& error) {
    std::lock_guard guard(lock_);
    if (path.empty())
        return true;
    if (path == "-") {
        file_ = stderr;
        return true;
    }
    // "a" keeps earlier entries; "e" closes the descriptor on exec, so programs the host starts do
    // not inherit it.
    FILE* file = fopen(path.c_str(), "ae");
    if (file == nullptr) {
        error = "cannot open the log file " + path + ": " + strerror(errno);
        return false;
    }
    file_ = file;
    ownsFile_ = true;
    return true;
}

std::string HostLog::FormatEntry(int node, std::string_view text, const std::tm& when) {
    char stamp[32];
    strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &when);
    std::string entry = stamp;
    entry += node > 0 ? " node " + std::to_string(node) + ": " : " host: ";
    entry += ShowControlCharacters(text);
    return entry;
}

void HostLog::Write(int node, std::string_view text) {
    std::time_t now = std::time(nullptr);
    std::tm when{};
    // localtime_r fills this thread's own tm; localtime's shared buffer could be overwritten by
    // another node here, outside the lock.
    localtime_r(&now, &when);
    std::string entry = FormatEntry(node, text, when);
    entry += '\n';
    std::lock_guard guard(lock_);
    if (file_ == nullptr)
        return;
    fwrite(entry.data(), 1, entry.size(), file_);
    fflush(file_);
}

} // namespace trovanda::bbs
