/*
 * Writes what sessions received as escaped lines, to one shared file or to one file per session,
 * and makes room when the counted total would pass the limit. Line and Telnet build a whole entry
 * and hand it to Put, which applies the session's own cap and then, under the state's mutex, the
 * total one. The log and its writers hold the state together, so a writer can outlive the log
 * object.
 */
#include "archie/command_log.h"

#include "archie/input_bounds.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace trovanda::archie {

// A session's file as the log keeps count of it; the file itself is closed with the session.
struct CommandLog::SessionFile {
    std::string path;
    // Taken off the total when the file is removed.
    uint64_t bytes = 0;
    // Guarded by the state's mutex. The session may still have the file open and learns here that
    // it must stop writing.
    bool removed = false;
};

struct CommandLog::State {
    std::mutex mutex;
    std::string pattern;
    uint64_t limit = 0;
    uint64_t total = 0;                             // bytes of the files still kept
    FILE* shared = nullptr;                         // the one file, when the pattern holds no %d
    std::deque<std::shared_ptr<SessionFile>> files; // one per session, oldest first

    // Runs when the last holder goes, be it the log or a writer.
    ~State() {
        if (shared)
            std::fclose(shared);
    }
    void RemoveOldestBut(const SessionFile* keep);
};

namespace {

// Opens for writing a file only its owner may read; an older file of the name is made so too.
FILE* OpenPrivate(const std::string& path, int flags) {
    // The mode given here applies only to a file newly created, hence the fchmod as well.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0600);
    if (fd < 0)
        return nullptr;
    ::fchmod(fd, 0600);
    // From here the stream owns the descriptor, unless fdopen fails.
    FILE* file = ::fdopen(fd, "a");
    if (!file)
        ::close(fd);
    return file;
}

} // namespace

void CommandLog::State::RemoveOldestBut(const SessionFile* keep) {
    for (auto it = files.begin(); it != files.end(); ++it) {
        if (it->get() == keep)
            continue;
        SessionFile& oldest = **it;
        ::unlink(oldest.path.c_str());
        oldest.removed = true;
        // Bounded by the total so that the unsigned subtraction cannot wrap.
        total -= std::min(total, oldest.bytes);
        // Erasing invalidates the iterator and may free the entry, so the loop ends here.
        files.erase(it);
        return;
    }
}

CommandLog::CommandLog(std::string pathPattern, uint64_t totalLimit)
    : state_(std::make_shared<State>()) {
    state_->pattern = std::move(pathPattern);
    // One session's lines and its log-full line must fit.
    state_->limit = std::max<uint64_t>(totalLimit, kMaxLogBytesPerSession + 64);
    if (state_->pattern.find("%d") == std::string::npos) {
        state_->shared = OpenPrivate(state_->pattern, O_APPEND);
        if (!state_->shared)
            throw std::runtime_error("cannot open the command log " + state_->pattern + ": " +
                                     std::strerror(errno));
        // The file is appended to, so what it already holds counts from the start.
        struct stat st {};
        if (::fstat(fileno(state_->shared), &st) == 0)
            state_->total = static_cast<uint64_t>(st.st_size);
    }
}

CommandLog::~CommandLog() = default;

CommandLog::Writer CommandLog::OpenSession(unsigned sessionNumber) {
    Writer writer;
    writer.state_ = state_;
    if (state_->shared)
        return writer;
    auto file = std::make_shared<SessionFile>();
    file->path = state_->pattern;
    // With the pattern "log.%d", session 7 writes to "log.7".
    file->path.replace(file->path.find("%d"), 2, std::to_string(sessionNumber));
    // Truncated, which is why the file's count starts at 0. On failure the session gets an empty
    // writer, whose Put returns at once.
    FILE* opened = OpenPrivate(file->path, O_TRUNC);
    if (!opened)
        return Writer();
    // Copies of a writer share the stream; the last one closes it.
    writer.file_.reset(opened, [](FILE* f) { std::fclose(f); });
    writer.own_ = file;
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->files.push_back(std::move(file));
    return writer;
}

void CommandLog::Writer::Put(const std::string& original) {
    if (!state_ || full_)
        return;
    std::string text = original;
    // The entry that would pass the cap is replaced as a whole, never cut. The line put in its
    // place takes at most 30 bytes (9, up to 20 digits, a line end), within the 64 added to the
    // limit.
    if (written_ + text.size() > kMaxLogBytesPerSession) {
        full_ = true;
        text = "log-full " + std::to_string(written_) + "\n";
    }
    // The session's own counters change outside the lock, so one writer must not be used by two
    // threads at once.
    written_ += text.size();
    State& state = *state_;
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!own_) {
        if (state.total + text.size() > state.limit) {
            // The shared file starts again; what it held is kept once, as PATH.old.
            std::fclose(state.shared);
            std::rename(state.pattern.c_str(), (state.pattern + ".old").c_str());
            state.shared = OpenPrivate(state.pattern, O_APPEND | O_TRUNC);
            // Also when reopening failed: with a total of 0, later calls do not come back here to
            // close a null stream.
            state.total = 0;
            if (!state.shared)
                return;
        }
        if (!state.shared)
            return;
        std::fputs(text.c_str(), state.shared);
        std::fflush(state.shared);
        state.total += text.size();
        return;
    }
    if (own_->removed)
        return;
    // Each pass removes one file other than this session's, so the loop ends at the latest when
    // this one is left.
    while (state.total + text.size() > state.limit && state.files.size() > 1)
        state.RemoveOldestBut(own_.get());
    std::fputs(text.c_str(), file_.get());
    std::fflush(file_.get());
    own_->bytes += text.size();
    state.total += text.size();
}

void CommandLog::Writer::Line(std::string_view kind, std::string_view rawBytes, size_t totalBytes) {
    // The default of 0 thus means that rawBytes is the whole line.
    const size_t total = std::max(totalBytes, rawBytes.size());
    // Cut before escaping, so the bound is on received bytes and the written entry can be longer.
    if (rawBytes.size() > kMaxLogEntryBytes)
        rawBytes = rawBytes.substr(0, kMaxLogEntryBytes);
    std::string entry = std::string(kind) + " " + EscapeBytes(rawBytes, kLogEscapes);
    // A typed backslash is escaped as two, so this mark cannot be mistaken for input.
    if (total > rawBytes.size())
        entry += "\\<cut: " + std::to_string(total) + " bytes>";
    // Line end included in one Put, so sessions sharing a file cannot mix within a line.
    Put(entry + "\n");
}

void CommandLog::Writer::Telnet(std::string_view commandName) {
    Put("telnet " + EscapeBytes(commandName, kLogEscapes) + "\n");
}

} // namespace trovanda::archie
