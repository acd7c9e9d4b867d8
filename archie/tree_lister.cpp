/*
 * Walks a directory tree and writes a listing in the style of "ls -lR", headed by lines with the
 * host, its address and the update time. A directory is read whole and sorted, its block is
 * written, and its subdirectories follow depth first. Dates are judged against the update time in
 * the options, not the clock. The counts gather in one report during the walk, which is returned
 * at the end.
 */
#include "archie/tree_lister.h"

#include "archie/archie_time.h"
#include "archie/listing_parser.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace trovanda::archie {

namespace {

// The root is depth 0. A directory at depth 64 still gets its block, but its subdirectories appear
// there only as entries.
constexpr int maxDepth = 64;
constexpr int64_t halfYear = 182 * 86400;

struct Item {
    std::string name;
    struct stat st;
};

std::string LsDate(int64_t mtime, int64_t now) {
    const CalendarTime t = CalendarOf(mtime);
    char text[32];
    // Dates less than 182 days before `now`, or up to an hour after it, show the time, others the
    // year. " 14:07" and "  1994" are both six characters, so the names stay aligned.
    if (mtime > now - halfYear && mtime <= now + 3600)
        std::snprintf(text, sizeof text, "%s %2d %02d:%02d", MonthName(t.month).data(), t.day,
                      t.hour, t.minute);
    else
        std::snprintf(text, sizeof text, "%s %2d  %d", MonthName(t.month).data(), t.day, t.year);
    return text;
}

class Lister {
  public:
    Lister(const TreeListingOptions& options, FILE* out) : options_(options), out_(out) {}

    // `path` is opened on disk, while `header` is what the listing shows. A directory that cannot
    // be opened is counted and gets no block.
    void List(const std::string& path, const std::string& header, int depth) {
        DIR* dir = opendir(path.c_str());
        if (!dir) {
            ++report.unreadable;
            return;
        }
        std::vector<Item> items;
        while (dirent* d = readdir(dir)) {
            // This also skips "." and "..", which would send the walk round in circles.
            if (d->d_name[0] == '.')
                continue;
            Item item{d->d_name, {}};
            if (lstat((path + "/" + item.name).c_str(), &item.st) == 0)
                items.push_back(std::move(item));
        }
        // Closed before the recursion, so a deep tree does not hold a descriptor open for each
        // level.
        closedir(dir);
        std::sort(items.begin(), items.end(),
                  [](const Item& a, const Item& b) { return a.name < b.name; });

        ++report.directories;
        if (report.directories > 1)
            std::fputc('\n', out_);
        std::fprintf(out_, "%s:\n", header.c_str());
        unsigned long long blocks = 0;
        // st_blocks counts 512-byte units, so half of it is KiB. Each entry is rounded down by
        // itself: 3 blocks add 1.
        for (const Item& item : items)
            blocks += static_cast<unsigned long long>(item.st.st_blocks) / 2;
        std::fprintf(out_, "total %llu\n", blocks);
        for (const Item& item : items)
            WriteLine(path, item);
        if (depth >= maxDepth)
            return;
        // The mode comes from lstat(), so a link to a directory is not followed and cannot cause a
        // loop.
        for (const Item& item : items)
            if (S_ISDIR(item.st.st_mode))
                List(path + "/" + item.name, header + "/" + item.name, depth + 1);
    }

    TreeListingReport report;

  private:
    void WriteLine(const std::string& path, const Item& item) {
        const struct stat& st = item.st;
        std::string name = item.name;
        // Keeps an entry on one line. item.name stays unchanged because readlink() needs the real
        // name.
        std::replace(name.begin(), name.end(), '\n', '?');
        char size[48];
        if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
            std::snprintf(size, sizeof size, "%u, %u", major(st.st_rdev), minor(st.st_rdev));
        else
            std::snprintf(size, sizeof size, "%lld", static_cast<long long>(st.st_size));
        std::string target;
        if (S_ISLNK(st.st_mode)) {
            char buffer[4096];
            const ssize_t n = readlink((path + "/" + item.name).c_str(), buffer, sizeof buffer);
            // readlink() adds no terminating NUL, so n gives the length. On failure the target
            // stays empty and " -> " is left out.
            if (n > 0)
                target.assign(buffer, static_cast<size_t>(n));
            std::replace(target.begin(), target.end(), '\n', '?');
        }
        std::fprintf(out_, "%s %3lu %-8s %-8s %8s %s %s%s%s\n", ModeString(st.st_mode).c_str(),
                     static_cast<unsigned long>(st.st_nlink), options_.owner.c_str(),
                     options_.group.c_str(), size, LsDate(st.st_mtime, options_.updated).c_str(),
                     name.c_str(), target.empty() ? "" : " -> ", target.c_str());
        ++report.entries;
    }

    const TreeListingOptions& options_;
    FILE* out_;
};

} // namespace

std::string ModeString(unsigned mode) {
    std::string m = "----------";
    switch (mode & S_IFMT) {
    case S_IFDIR:
        m[0] = 'd';
        break;
    case S_IFLNK:
        m[0] = 'l';
        break;
    case S_IFCHR:
        m[0] = 'c';
        break;
    case S_IFBLK:
        m[0] = 'b';
        break;
    case S_IFIFO:
        m[0] = 'p';
        break;
    case S_IFSOCK:
        m[0] = 's';
        break;
    default:
        break;
    }
    const char rwx[] = "rwx";
    for (int i = 0; i < 9; ++i)
        if (mode & (0400u >> i))
            m[1 + i] = rwx[i % 3];
    // Must follow the loop above, as the letter's case shows whether execute was set: 04755 gives
    // the owner "rws", 04644 gives "rwS".
    auto special = [&](unsigned bit, int at, char set) {
        if (mode & bit)
            m[at] = m[at] == '-' ? static_cast<char>(set - 'a' + 'A') : set;
    };
    special(S_ISUID, 3, 's');
    special(S_ISGID, 6, 's');
    special(S_ISVTX, 9, 't');
    return m;
}

// If the root cannot be opened, the header lines are still written and the report has directories
// 0 and unreadable 1. `out` is left open for the caller.
TreeListingReport WriteTreeListing(const std::string& root, const TreeListingOptions& options,
                                   FILE* out) {
    std::fprintf(out, "# Host: %s\n", options.host.c_str());
    std::fprintf(out, "# Address: %s\n",
                 options.address.empty() ? MadeUpAddress(options.host).c_str()
                                         : options.address.c_str());
    std::fprintf(out, "# Updated: %s\n", IsoMinute(options.updated).c_str());
    Lister lister(options, out);
    lister.List(root, ".", 0);
    return lister.report;
}

} // namespace trovanda::archie
