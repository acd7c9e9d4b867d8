/*
 * Keeps the index that sessions answer from behind a mutex and swaps in a new one from a
 * background thread. LoadIndexPaths turns paths into a LoadedIndex, either mapped from one index
 * file or parsed from listings. IndexUpdater's thread first verifies the file it was started with,
 * then polls for a reload request or a changed file; Reload loads and verifies the new index
 * before LiveIndex::Replace publishes it. Sessions share ownership of the index they took, so a
 * swap does not pull it from under them.
 */
#include "archie/live_index.h"

#include "archie/mapping_guard.h"

#include <cstdio>
#include <sys/stat.h>

namespace trovanda::archie {

LiveIndex::LiveIndex(FileIndex index)
    : current_(std::make_shared<const FileIndex>(std::move(index))) {}

std::shared_ptr<const FileIndex> LiveIndex::Current() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return current_;
}

void LiveIndex::Replace(std::shared_ptr<const FileIndex> index) {
    // Takes over the reference held here, so that freeing a large index does not keep callers of
    // Current waiting on the mutex.
    std::shared_ptr<const FileIndex> old;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        old = std::move(current_);
        current_ = std::move(index);
    }
    // `old` goes here, outside the lock, unless sessions still hold it.
}

LoadedIndex LoadIndexPaths(const std::vector<std::string>& paths) {
    if (paths.empty())
        throw std::invalid_argument("--index PATH is needed");
    LoadedIndex loaded;
    const auto start = std::chrono::steady_clock::now();
    std::string indexFile;
    for (const std::string& path : paths)
        if (indexFile.empty() && IsIndexFile(path))
            indexFile = path;
    // An index file is accepted only alone, wherever it stands in the list: "a.idx ls-lR" and
    // "ls-lR a.idx" both throw. Past the size check, paths.front() is therefore indexFile.
    if (!indexFile.empty()) {
        if (paths.size() > 1)
            throw IndexFileError(indexFile + ": an index file is given to --index on its own");
        loaded.file = MappedIndexFile::Open(paths.front());
        loaded.index = std::make_shared<const FileIndex>(loaded.file->Index());
    } else {
        IndexBuilder builder;
        for (const std::string& path : paths)
            loaded.report.Add(LoadListings(path, builder));
        loaded.index = std::make_shared<const FileIndex>(builder.Build());
    }
    loaded.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return loaded;
}

std::string DescribeLoad(const LoadedIndex& loaded) {
    const FileIndex& index = *loaded.index;
    char line[512];
    if (loaded.file)
        std::snprintf(line, sizeof line,
                      "%zu entries in %zu directories of %zu hosts mapped from %s in %.3f s, "
                      "%.1f MB",
                      index.EntryCount(), index.DirectoryCount(), index.HostCount(),
                      loaded.file->path().c_str(), loaded.seconds,
                      static_cast<double>(index.memoryBytes()) / 1048576.0);
    else
        std::snprintf(line, sizeof line,
                      "%zu entries in %zu directories of %zu hosts loaded in %.2f s (%zu lines "
                      "skipped), %.1f MB",
                      index.EntryCount(), index.DirectoryCount(), index.HostCount(), loaded.seconds,
                      loaded.report.skippedLines,
                      static_cast<double>(index.memoryBytes()) / 1048576.0);
    return line;
}

IndexUpdater::IndexUpdater(std::vector<std::string> paths, LiveIndex& live, LoadedIndex first,
                           std::chrono::milliseconds watchInterval,
                           std::atomic<bool>& reloadRequested,
                           std::function<void(const std::string&)> log,
                           std::function<void(const std::string&)> failed)
    : paths_(std::move(paths)), live_(live), watchInterval_(watchInterval),
      reloadRequested_(reloadRequested), log_(std::move(log)), failed_(std::move(failed)) {
    watching_ = first.file && watchInterval_.count() > 0;
    if (first.file)
        opened_ = IdentityOf(paths_.front());
    if (watching_)
        watched_ = opened_;
    // Started last, since Run reads the fields set above.
    thread_ = std::thread(&IndexUpdater::Run, this, std::move(first));
}

IndexUpdater::~IndexUpdater() {
    // Run looks at stop_ only between passes, so the join can last as long as a verification or
    // reload in progress.
    stop_ = true;
    thread_.join();
}

IndexUpdater::Identity IndexUpdater::IdentityOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    // The modification time is in nanoseconds: 5 s and 7 ns give 5000000007. The inode tells a
    // renamed-in file apart even when size and time agree.
    return Identity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                    static_cast<uint64_t>(st.st_size),
                    static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

void IndexUpdater::Run(LoadedIndex first) {
    if (first.file) {
        std::string problem;
        if (!ReadMappingGuarded([&] { problem = first.file->Verify(); }))
            problem = first.file->path() + ": cut short while its checksums were read";
        // Drops this thread's share of the first index, which would otherwise stay alive after
        // being replaced.
        first = {};
        if (!problem.empty()) {
            // An unchanged identity means the file itself is damaged: failed_ is called and the
            // thread ends, so no reload follows. Otherwise watched_ still holds the old identity,
            // and the loop below, if it watches, notices the change.
            if (IdentityOf(paths_.front()) == opened_) {
                failed_(problem);
                return;
            }
            log_(problem + "; the file changed in place meanwhile (never copy an index over the "
                           "served one: rename it into place); it is taken again once it is "
                           "whole");
        }
    }
    auto nextLook = std::chrono::steady_clock::now() + watchInterval_;
    while (!stop_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Reads and clears the request in one step: several before this pass make one reload, and
        // one that arrives during Reload is kept for the next pass.
        if (reloadRequested_.exchange(false)) {
            Reload("on SIGHUP");
            continue;
        }
        if (!watching_ || std::chrono::steady_clock::now() < nextLook)
            continue;
        nextLook = std::chrono::steady_clock::now() + watchInterval_;
        const Identity now = IdentityOf(paths_.front());
        // A missing file has the empty identity and is ignored until a new one appears.
        if (now == watched_ || now == Identity{})
            continue;
        // Wait for a file being written in place to settle (a rename needs no wait).
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // If the file is still changing, watched_ stays as it was, so the next look tries again.
        if (IdentityOf(paths_.front()) == now)
            Reload("for a new index file");
    }
}

void IndexUpdater::Reload(const char* why) {
    // Taken before loading: a file swapped in during the load then differs from watched_ and is
    // picked up at the next look.
    const Identity before = watching_ ? IdentityOf(paths_.front()) : Identity{};
    try {
        LoadedIndex loaded;
        std::string problem;
        if (!ReadMappingGuarded([&] {
                loaded = LoadIndexPaths(paths_);
                if (loaded.file)
                    problem = loaded.file->Verify();
            }))
            problem = paths_.front() + ": cut short while it was read (is it being copied in "
                                       "place?)";
        if (!problem.empty())
            throw IndexFileError(problem);
        for (const std::string& problem : loaded.report.problems)
            log_(problem);
        log_("reloaded " + std::string(why) + ": " + DescribeLoad(loaded));
        live_.Replace(loaded.index);
        watched_ = before;
    } catch (const std::exception& e) {
        log_(std::string("not reloaded ") + why + ": " + e.what() + "; the old index stays");
        watched_ = before; // look again only when the file changes again
    }
}

} // namespace trovanda::archie
