/*
 * Records what sessions receive, through one stream shared under a mutex or through a file for
 * each session. The constructor chooses by looking for "%d" in the path, OpenSession hands out a
 * Writer set up accordingly, and the Writer's entries all pass through Put. A Writer on the shared
 * stream borrows the stream and the mutex, so the CommandLog must outlive it.
 */
#include "archie/command_log.h"

#include "archie/input_bounds.h"

#include <algorithm>
#include <stdexcept>

namespace trovanda::archie {

CommandLog::CommandLog(std::string pathPattern) : pattern_(std::move(pathPattern)) {
    if (pattern_.find("%d") == std::string::npos) {
        shared_ = std::fopen(pattern_.c_str(), "a");
        if (!shared_)
            throw std::runtime_error("cannot open the command log " + pattern_);
    }
}

CommandLog::~CommandLog() {
    if (shared_)
        std::fclose(shared_);
}

CommandLog::Writer CommandLog::OpenSession(unsigned sessionNumber) {
    Writer writer;
    if (shared_) {
        writer.file_ = shared_;
        writer.mutex_ = &mutex_;
        return writer;
    }
    std::string path = pattern_;
    path.replace(path.find("%d"), 2, std::to_string(sessionNumber));
    // If the file cannot be opened, the Writer keeps a null stream and Put drops its entries
    // silently.
    if (FILE* file = std::fopen(path.c_str(), "w")) {
        writer.owned_.reset(file, [](FILE* f) { std::fclose(f); });
        writer.file_ = file;
    }
    return writer;
}

void CommandLog::Writer::Put(const std::string& original) {
    if (!file_ || full_)
        return;
    std::string text = original;
    // The entry that would pass the limit is replaced whole by the marker, and `full_` stops
    // everything after it.
    if (written_ + text.size() > kMaxLogBytesPerSession) {
        full_ = true;
        text = "log-full " + std::to_string(written_) + "\n";
    }
    written_ += text.size();
    if (mutex_) {
        std::lock_guard<std::mutex> lock(*mutex_);
        std::fputs(text.c_str(), file_);
        std::fflush(file_);
    } else {
        std::fputs(text.c_str(), file_);
        std::fflush(file_);
    }
}

void CommandLog::Writer::Line(std::string_view kind, std::string_view rawBytes, size_t totalBytes) {
    // With totalBytes left at 0 the total is the size of rawBytes, so the cut note appears only
    // when bytes are missing.
    const size_t total = std::max(totalBytes, rawBytes.size());
    if (rawBytes.size() > kMaxLogEntryBytes)
        rawBytes = rawBytes.substr(0, kMaxLogEntryBytes);
    std::string entry = std::string(kind) + " " + EscapeBytes(rawBytes, kLogEscapes);
    if (total > rawBytes.size())
        entry += "\\<cut: " + std::to_string(total) + " bytes>";
    Put(entry + "\n");
}

void CommandLog::Writer::Telnet(std::string_view commandName) {
    Put("telnet " + EscapeBytes(commandName, kLogEscapes) + "\n");
}

} // namespace trovanda::archie
