/*
 * Runs one gather from the command line to the exit status. The arguments become a list of sites,
 * from a sites file or a single URL, which GatherSites works through while standard error shows
 * either a redrawn progress line or a log line per site. The summary then goes to standard output,
 * and the index is rebuilt if a listing is newer than it. Wrong input ends the run with 2 before
 * any transfer starts; later failures give 1.
 */
#include "archie/gather/gather_command.h"

#include "archie/file_index.h"
#include "archie/gather/gather_report.h"
#include "archie/gather/gatherer.h"
#include "archie/gather/sites_file.h"
#include "archie/index_file.h"
#include "archie/listing_parser.h"

#include <charconv>
#include <cstdio>
#include <curl/curl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <unistd.h>

namespace trovanda::archie::gather {

// A namespace-scope const is local to its source file by default; the extern declaration in the
// header is what lets other files link to this one.
const char* const kGatherUsage =
    "  trovanda-archie gather --sites FILE --listings DIR [--index FILE] [--jobs N]\n"
    "  trovanda-archie gather --listings DIR [--name HOST] [--index FILE] URL\n";

namespace {

struct GatherArguments {
    // An empty string means the option was not given, and the final check in ReadArguments relies
    // on that.
    std::string sites, listings, index, name, url;
    int jobs = 4;
};

// False (the message on standard error) for a wrong command line.
bool ReadArguments(const std::vector<std::string>& arguments, GatherArguments& out) {
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& item = arguments[i];
        // Takes the argument after the option and moves i onto it, so the loop does not read the
        // value as an option or URL of its own.
        auto value = [&](std::string& into) {
            if (i + 1 >= arguments.size()) {
                std::fprintf(stderr, "trovanda-archie: %s needs a value\n", item.c_str());
                return false;
            }
            into = arguments[++i];
            return true;
        };
        if (item == "--sites" || item == "--listings" || item == "--index" || item == "--name") {
            std::string& into = item == "--sites"      ? out.sites
                                : item == "--listings" ? out.listings
                                : item == "--index"    ? out.index
                                                       : out.name;
            if (!value(into))
                return false;
        } else if (item == "--jobs") {
            std::string text;
            if (!value(text))
                return false;
            int jobs = 0;
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
            // The number must fill the whole text: "8x" stops at the x and is refused, as are an
            // empty value, "0" and "65".
            if (error != std::errc() || end != text.data() + text.size() || jobs < 1 || jobs > 64) {
                std::fprintf(stderr, "trovanda-archie: --jobs needs a number from 1 to 64\n");
                return false;
            }
            out.jobs = jobs;
        } else if (item.rfind("--", 0) == 0) {
            std::fprintf(stderr, "trovanda-archie: unknown option %s\n", item.c_str());
            return false;
        } else if (out.url.empty()) {
            out.url = item;
        } else {
            std::fprintf(stderr, "trovanda-archie: gather takes one URL\n");
            return false;
        }
    }
    // The two empty() results are equal when both or neither of --sites and a URL are given, and
    // both cases are refused. --name goes only with a URL, since one name cannot serve a file of
    // sites.
    if (out.listings.empty() || out.sites.empty() == out.url.empty() ||
        (!out.sites.empty() && !out.name.empty())) {
        std::fprintf(stderr, "trovanda-archie: gather needs --listings DIR and either --sites "
                             "FILE or one URL\nusage:\n%s",
                     kGatherUsage);
        return false;
    }
    return true;
}

// Fills sites with at least one site or returns false after saying why; a URL is turned into a
// list of one, so the rest of the run has a single path.
bool ReadSites(const GatherArguments& arguments, std::vector<Site>& sites) {
    if (!arguments.url.empty()) {
        std::string error;
        auto site = SiteFromUrl(arguments.url, arguments.name, error);
        if (!site) {
            std::fprintf(stderr, "trovanda-archie: %s\n", error.c_str());
            return false;
        }
        sites.push_back(*site);
        return true;
    }
    std::ifstream in(arguments.sites);
    if (!in) {
        std::fprintf(stderr, "trovanda-archie: cannot read %s\n", arguments.sites.c_str());
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    SitesFile file = ParseSitesFile(text.str());
    // All errors are printed before giving up, so one run shows everything to correct in the file;
    // a single bad line stops the gather.
    for (const std::string& error : file.errors)
        std::fprintf(stderr, "trovanda-archie: %s: %s\n", arguments.sites.c_str(), error.c_str());
    if (!file.errors.empty())
        return false;
    if (file.sites.empty()) {
        std::fprintf(stderr, "trovanda-archie: %s names no site\n", arguments.sites.c_str());
        return false;
    }
    sites = std::move(file.sites);
    return true;
}

// The index of every listing in the directory, written as `index` writes it; false when nothing
// could be read (the old index is then kept).
bool WriteListingsIndex(const std::string& listings, const std::string& path) {
    IndexBuilder builder;
    const LoadReport report = LoadListings(listings, builder);
    // Problems with single listings are reported but do not stop the index, as long as some
    // entries were read.
    for (const std::string& problem : report.problems)
        std::fprintf(stderr, "trovanda-archie: %s\n", problem.c_str());
    const FileIndex index = builder.Build();
    if (index.EntryCount() == 0) {
        std::fprintf(stderr, "trovanda-archie: no entries were read from %s; %s is left as it was\n",
                     listings.c_str(), path.c_str());
        return false;
    }
    // A failed write becomes false here, so the command ends with status 1 after its summary has
    // been shown.
    try {
        WriteIndexFile(index, path);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "trovanda-archie: %s\n", e.what());
        return false;
    }
    std::fprintf(stderr, "trovanda-archie: index %s: %zu entries of %zu hosts\n", path.c_str(),
                 index.EntryCount(), index.HostCount());
    return true;
}

// True when the index is missing or a listing in the directory is newer than it: then it is
// written again (a listing put there by hand counts, and so does one whose index a previous run
// could not write).
bool IndexIsOlder(const std::string& listings, const std::string& index) {
    std::error_code error;
    const auto indexTime = std::filesystem::last_write_time(index, error);
    // No readable time, as when the file does not exist yet, counts as older and leads to a first
    // build.
    if (error)
        return true;
    for (const auto& entry : std::filesystem::directory_iterator(listings, error)) {
        // Names starting with a dot and anything but regular files cannot trigger a rebuild.
        if (entry.path().filename().string().rfind('.', 0) == 0 || !entry.is_regular_file())
            continue;
        std::error_code timeError;
        if (entry.last_write_time(timeError) > indexTime && !timeError)
            return true;
    }
    return false;
}

size_t TerminalWidth() {
    winsize size{};
    // The call fails when standard error is no terminal, and some terminals report 0 columns; both
    // fall back to 80. The lower bound also leaves ProgressLine room for its "...".
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 20)
        return size.ws_col;
    return 80;
}

} // namespace

int GatherCommand(const std::vector<std::string>& argumentList) {
    GatherArguments arguments;
    std::vector<Site> sites;
    if (!ReadArguments(argumentList, arguments) || !ReadSites(arguments, sites))
        return 2;
    std::error_code error;
    // The error is not looked at because the next check decides: a directory that already exists
    // is fine, and one that could not be made is caught there.
    std::filesystem::create_directories(arguments.listings, error);
    if (!std::filesystem::is_directory(arguments.listings)) {
        std::fprintf(stderr, "trovanda-archie: %s is not a directory\n",
                     arguments.listings.c_str());
        return 2;
    }
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        std::fprintf(stderr, "trovanda-archie: libcurl cannot start\n");
        return 1;
    }

    // Exactly one of the two callbacks is set: control codes would clutter a log file, and log
    // lines would break up the redrawn line.
    const bool terminal = isatty(STDERR_FILENO) != 0;
    GatherOptions options;
    options.listings = arguments.listings;
    options.jobs = arguments.jobs;
    if (terminal) {
        const size_t width = TerminalWidth();
        options.progress = [width](const GatherProgress& progress) {
            // Goes back to the first column and clears the row before writing, so a shorter line
            // leaves nothing of a longer one behind.
            std::fprintf(stderr, "\r\033[K%s", ProgressLine(progress, width).c_str());
            std::fflush(stderr);
        };
    } else {
        options.siteDone = [](const SiteResult& result) {
            std::fprintf(stderr, "trovanda-archie: gather %s\n", SiteLogLine(result).c_str());
        };
    }
    const std::vector<SiteResult> results = GatherSites(sites, options);
    // GatherSites returns only when its transfers are over and its handles released, which libcurl
    // requires before this call.
    curl_global_cleanup();
    if (terminal)
        std::fprintf(stderr, "\r\033[K");
    std::fputs(SummaryTable(results).c_str(), stdout);
    // Standard output may be buffered; flushing puts the table ahead of the index messages when
    // both streams go to the same place.
    std::fflush(stdout);

    bool everySite = true;
    for (const SiteResult& result : results)
        everySite = everySite && result.outcome != SiteOutcome::Failed;
    // Stays true without --index, so the status then depends on the sites alone. A failed site
    // does not prevent the index from being rebuilt from the listings that are there.
    bool indexed = true;
    if (!arguments.index.empty()) {
        if (IndexIsOlder(arguments.listings, arguments.index))
            indexed = WriteListingsIndex(arguments.listings, arguments.index);
        else
            std::fprintf(stderr, "trovanda-archie: no listing changed; %s is left as it was\n",
                         arguments.index.c_str());
    }
    return everySite && indexed ? 0 : 1;
}

} // namespace trovanda::archie::gather
