// The index the server answers from, and its updates while the server runs.
//
// A session takes the current index when it starts and keeps it to its end, so a session that
// began before an update answers every find from the old index, one that begins after it from
// the new one, and none sees a mixture. An old index (and the mapping of its file) is let go
// when the last session that holds it ends.
#pragma once

#include "archie/file_index.h"
#include "archie/index_file.h"
#include "archie/listing_parser.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace trovanda::archie {

class LiveIndex {
  public:
    explicit LiveIndex(FileIndex index = {});
    std::shared_ptr<const FileIndex> Current() const;
    void Replace(std::shared_ptr<const FileIndex> index);

  private:
    mutable std::mutex mutex_;
    std::shared_ptr<const FileIndex> current_;
};

// An index loaded from the paths given to --index: one index file, mapped, or listing files and
// directories, parsed.
struct LoadedIndex {
    std::shared_ptr<const FileIndex> index;
    std::shared_ptr<MappedIndexFile> file; // null for parsed listings
    LoadReport report;                     // of the parsed listings
    double seconds = 0;
};

// Throws std::runtime_error (IndexFileError for an index file) with a message naming the file.
LoadedIndex LoadIndexPaths(const std::vector<std::string>& paths);

// A line for the log about a loaded index: its counts, size and load time.
std::string DescribeLoad(const LoadedIndex& loaded);

// Replaces the live index when asked to (reloadRequested, set by SIGHUP) or, for an index file,
// when another file has been renamed into its place (looked at every `watchInterval`; zero: only
// when asked). A new index file is verified before it is used; one that fails, or listings that
// cannot be read, leave the old index in place. It also verifies the first index file in the
// background; `failed` is called when that one is damaged, unless the file changed meanwhile (a
// copy over it in place), which is then looked at as any new file. A file cut short while it is
// read (SIGBUS) is a file that fails its check.
class IndexUpdater {
  public:
    IndexUpdater(std::vector<std::string> paths, LiveIndex& live, LoadedIndex first,
                 std::chrono::milliseconds watchInterval, std::atomic<bool>& reloadRequested,
                 std::function<void(const std::string&)> log,
                 std::function<void(const std::string&)> failed);
    ~IndexUpdater();
    IndexUpdater(const IndexUpdater&) = delete;
    IndexUpdater& operator=(const IndexUpdater&) = delete;

  private:
    struct Identity {
        uint64_t device = 0, inode = 0, size = 0;
        int64_t modified = 0;
        bool operator==(const Identity&) const = default;
    };
    static Identity IdentityOf(const std::string& path);
    void Run(LoadedIndex first);
    void Reload(const char* why);

    std::vector<std::string> paths_;
    LiveIndex& live_;
    std::chrono::milliseconds watchInterval_;
    std::atomic<bool>& reloadRequested_;
    std::function<void(const std::string&)> log_;
    std::function<void(const std::string&)> failed_;
    bool watching_ = false;
    Identity watched_;
    Identity opened_; // the first index file's, as it was opened
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace trovanda::archie
