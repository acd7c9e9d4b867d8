/*
 * Writes a made-up listing in the style of ls -lR for a number of hosts. Each host gets three
 * header lines and then directory blocks until its share of the entries is used up; subdirectories
 * invented in one block wait on a stack to get blocks of their own. Names, dates, sizes and modes
 * are drawn from one generator seeded by the options, so adding, removing or moving a single draw
 * changes everything after it.
 */
#include "archie/synthetic_listing.h"

#include "archie/archie_time.h"

#include <algorithm>
#include <string>
#include <vector>

namespace trovanda::archie {

namespace {

constexpr const char* words[] = {
    "xlock",      "joe",      "zterm",     "gnuplot",     "emacs",    "kermit",   "elm",
    "pine",       "tin",      "gcc",       "perl",        "tcsh",     "bash",     "less",
    "vim",        "nethack",  "xv",        "ghostscript", "tex",      "latex",    "lynx",
    "mosaic",     "gopher",   "wais",      "ftp",         "telnet",   "sendmail", "bind",
    "inn",        "nntp",     "trn",       "procmail",    "zip",      "unzip",    "gzip",
    "compress",   "uuencode", "xarchie",   "prospero",    "kerberos", "ncsa",     "httpd",
    "winsock",    "trumpet",  "eudora",    "fetch",       "stuffit",  "binhex",   "pkzip",
    "lharc",      "arj",      "zoo",       "doom",        "quake",    "tetris",   "xboard",
    "gnuchess",   "fractint", "povray",    "xpaint",      "xfig",     "groff",    "texinfo",
    "bison",      "flex",     "make",      "rcs",         "cvs",      "diff",     "patch",
    "indent",     "screen",   "irc",       "talk",        "finger",   "whois",    "ping",
    "traceroute", "tcpdump",  "ssh",       "linux",       "minix",    "386bsd",   "slackware",
    "mach",       "xfree86",  "motif",     "tk",          "tcl",      "expect",   "python",
    "scheme",     "lisp",     "smalltalk", "modula",      "oberon",
};
constexpr const char* rareWords[] = {"requiem", "bm2font", "vine", "zterm-sys7"};
constexpr const char* extensions[] = {".tar.Z", ".tar.gz", ".zip", ".lzh", ".hqx",  ".sit.hqx",
                                      ".txt",   ".ps.Z",   ".c",   ".h",   ".shar", ".tgz",
                                      "",       ".doc",    ".exe", ".gif"};
constexpr const char* plainNames[] = {"README",    "INDEX", "ls-lR.Z",      "Makefile", "COPYING",
                                      "ChangeLog", "FAQ",   "00-index.txt", "NEWS",     "core"};
constexpr const char* topDirectories[] = {"pub",     "mirrors",  "systems", "packages",
                                          "contrib", "incoming", "doc",     "unix",
                                          "X11",     "msdos",    "mac"};
constexpr const char* subDirectories[] = {
    "misc", "utils", "games",   "net",       "text", "graphics", "sources",   "binaries",
    "old",  "beta",  "editors", "languages", "mail", "news",     "archivers", "docs"};
constexpr const char* domains[] = {"de", "fi", "edu", "com", "uk", "jp", "au", "ca",
                                   "se", "ch", "nl",  "fr",  "it", "at", "no", "org"};
constexpr const char* fileModes[] = {"-rw-r--r--", "-rw-rw-r--", "-r--r--r--", "-rwxr-xr-x"};
constexpr const char* directoryModes[] = {"drwxr-xr-x", "drwxrwxr-x", "dr-xr-xr-x"};

// Takes the bound from the array type, so a table can grow without a count to update, and a plain
// pointer does not compile.
template <typename T, size_t N> constexpr size_t CountOf(T (&)[N]) {
    return N;
}

class Random {
  public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next() { // splitmix64
        uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1; n must not be 0.
    size_t Below(size_t n) { return static_cast<size_t>(next() % n); }

  private:
    uint64_t state_;
};

// One draw picks the kind: 1 name in 20000 is a rare one, nearly 1 in 10 a plain one such as
// README, the rest are composed. "gcc", "-", "2.7", ".2" and ".tar.gz" make "gcc-2.7.2.tar.gz"; a
// third of the composed names carry no version.
std::string FileName(Random& random) {
    const size_t pick = random.Below(20000);
    if (pick == 0)
        return std::string(rareWords[random.Below(CountOf(rareWords))]) + ".tar.gz";
    if (pick < 2000)
        return plainNames[random.Below(CountOf(plainNames))];
    std::string name = words[random.Below(CountOf(words))];
    if (random.Below(3) != 0) {
        name += random.Below(2) ? "-" : "";
        name += std::to_string(random.Below(5)) + "." + std::to_string(random.Below(20));
        if (random.Below(4) == 0)
            name += "." + std::to_string(random.Below(10));
    }
    return name + extensions[random.Below(CountOf(extensions))];
}

std::string LsDate(int64_t when, int64_t listingTime) {
    const CalendarTime t = CalendarOf(when);
    char text[32];
    // Like ls, shows the time for recent files and the year for older ones, both 12 characters
    // wide. For a listing of 1 April 1994, 00:00, the limit is 1 October 1993, 00:00: a file from
    // 12:30 that day reads "Oct  1 12:30", one from exactly midnight "Oct  1  1993".
    if (when > listingTime - 182 * 86400)
        std::snprintf(text, sizeof text, "%s %2d %02d:%02d", MonthName(t.month).data(), t.day,
                      t.hour, t.minute);
    else
        std::snprintf(text, sizeof text, "%s %2d  %d", MonthName(t.month).data(), t.day, t.year);
    return text;
}

} // namespace

size_t WriteSyntheticListing(const SyntheticOptions& options, FILE* out) {
    Random random(options.seed);
    // At least one host, since the count is a divisor below.
    const size_t hosts = options.hosts == 0 ? 1 : options.hosts;
    size_t written = 0;
    for (size_t h = 0; h < hosts; ++h) {
        // The first hosts take the remainder: 10 entries on 3 hosts give 4, 3 and 3.
        const size_t quota = options.entries / hosts + (h < options.entries % hosts ? 1 : 0);
        // The host number keeps hosts with the same word apart; the domains are dealt out in turn.
        const std::string host = "ftp." + std::string(words[random.Below(CountOf(words))]) +
                                 std::to_string(h) + "." + domains[h % CountOf(domains)];
        // A moment in the 60 days from 1 March 1994, cut to the whole minute: an offset of 3725
        // seconds becomes 3720.
        const int64_t listingTime =
            UtcSeconds(1994, 3, 1) + static_cast<int64_t>(random.Below(60 * 86400)) / 60 * 60;
        // The last two numbers of the address count hosts in groups of 250, so the final one stays
        // within 1 to 250. Host 251 gets 1 and 2.
        std::fprintf(out, "# Host: %s\n# Address: 198.18.%zu.%zu\n# Updated: %s\n", host.c_str(),
                     h / 250 % 256, 1 + h % 250, IsoMinute(listingTime).c_str());
        size_t left = quota;
        // Used as a stack: the directory found last is listed next. Those still waiting when the
        // quota runs out get no block.
        std::vector<std::string> pending = {"."};
        while (left > 0) {
            // With no directory left but entries still owed, a new top directory keeps the loop
            // supplied.
            if (pending.empty())
                pending.push_back(
                    "./" + std::string(topDirectories[random.Below(CountOf(topDirectories))]) +
                    std::to_string(random.Below(1000)));
            const std::string directory = pending.back();
            pending.pop_back();
            std::fprintf(out, "\n%s:\ntotal %zu\n", directory.c_str(), random.Below(4000));
            // Counts slashes: "." is 0, "./pub12" is 1, "./pub12/misc" is 2. Directories are
            // invented only below depth 5, which bounds the path length.
            const size_t depth =
                static_cast<size_t>(std::count(directory.begin(), directory.end(), '/'));
            // 5 to 34 lines, cut to what is left. As `left` is above 0 here, each block uses up at
            // least one entry and the loop ends.
            const size_t lines = std::min(left, 5 + random.Below(30));
            for (size_t i = 0; i < lines; ++i) {
                // Between 1986 and the listing time, in whole minutes, so no entry is newer than
                // its listing.
                const int64_t mtime =
                    UtcSeconds(1986, 1, 1) + static_cast<int64_t>(random.Below(static_cast<size_t>(
                                                 listingTime - UtcSeconds(1986, 1, 1)))) /
                                                 60 * 60;
                const bool isDirectory = depth < 5 && random.Below(8) == 0;
                std::string name;
                if (isDirectory) {
                    name = depth == 0 ? topDirectories[random.Below(CountOf(topDirectories))]
                                      : subDirectories[random.Below(CountOf(subDirectories))];
                    if (random.Below(2))
                        name += std::to_string(i);
                    pending.push_back(directory + "/" + name);
                    std::fprintf(out, "%s %3zu ftp      ftp      %8zu %s %s\n",
                                 directoryModes[random.Below(CountOf(directoryModes))],
                                 2 + random.Below(10), 512 * (1 + random.Below(8)),
                                 LsDate(mtime, listingTime).c_str(), name.c_str());
                } else if (random.Below(40) == 0) {
                    name = FileName(random);
                    // A link's size is the length of its target, here "../" and the name: 9 for
                    // README.
                    std::fprintf(out, "lrwxrwxrwx   1 ftp      ftp      %8zu %s %s -> ../%s\n",
                                 name.size() + 3, LsDate(mtime, listingTime).c_str(), name.c_str(),
                                 name.c_str());
                } else {
                    name = FileName(random);
                    // Picks a power of two, then adds less than that again, so small and large
                    // files are equally common by magnitude. 1024 leads to 1024 to 2047; the
                    // largest possible size is 16777215.
                    const size_t size = static_cast<size_t>(1) << random.Below(24);
                    std::fprintf(out, "%s   1 ftp      ftp      %8zu %s %s\n",
                                 fileModes[random.Below(CountOf(fileModes))],
                                 size + random.Below(size), LsDate(mtime, listingTime).c_str(),
                                 name.c_str());
                }
            }
            left -= lines;
            // Directories and links count as entries too, so the sum over all hosts equals
            // options.entries.
            written += lines;
        }
    }
    return written;
}

} // namespace trovanda::archie
