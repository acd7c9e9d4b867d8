// trovanda-archie: a local Archie server speaking the 3.x telnet interface over an index made
// from ls-lR listings, and the tools that make such listings. See README.md.
#include "archie/archie_time.h"
#include "archie/command_log.h"
#include "archie/index_file.h"
#include "archie/interpreter.h"
#include "archie/listing_parser.h"
#include "archie/live_index.h"
#include "archie/mapping_guard.h"
#include "archie/result_writer.h"
#include "archie/search.h"
#include "archie/stdio_terminal.h"
#include "archie/synthetic_listing.h"
#include "archie/tcp_server.h"
#include "archie/tree_lister.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>

using namespace trovanda::archie;

namespace {

constexpr const char* usage = R"(usage:
  trovanda-archie serve --index PATH [--index PATH ...] [--listen ADDR] [--port N] [options]
  trovanda-archie stdio --index PATH [--index PATH ...] [options]
  trovanda-archie gather --sites FILE --listings DIR [--index FILE] [--jobs N]
  trovanda-archie gather --listings DIR [--name HOST] [--index FILE] URL
  trovanda-archie list-tree DIR --host NAME [--address A] [--updated TIME] [--output FILE]
  trovanda-archie index --output FILE [--max-line N] [--max-listing-entries N]
                        [--max-listing-bytes N] LISTING...
  trovanda-archie synth [--entries N] [--hosts N] [--seed N] [--gzip] [--output FILE]
  trovanda-archie info --index PATH [--index PATH ...]
  trovanda-archie find --index PATH [--search M] [--sortby S] [--maxhits N]
                       [--match-domain D] [--match-path P] PATTERN

serve listens on 127.0.0.1 (default port 2300; 0 picks a free one) and prints the port on the
first line of standard output. stdio runs one session on standard input and output.
gather brings the listings of the sites (a sites file, or one listing or tree URL) in DIR up to
date by FTP, HTTP or HTTPS, and with --index writes their index file.
--index takes an index file made by "index" (mapped), or listing files and directories of them
(plain or gzip, parsed). index writes the listings' index file under a temporary name and
renames it over FILE; a listing past a bound (a line of 65536 bytes, 10000000 entries and
directories, 1 GiB of text by default) is skipped whole, named, and the others are indexed.

session options (serve, stdio):
  --prompt TEXT            archie prompt (default "archie> ")
  --banner TEXT            text before the first "login: " ("\n" for a line end)
  --motd-file FILE         message of the day
  --no-login               no login dialogue
  --password-prompt        ask "Password: " after "login: archie"
  --last-login WHERE       none | after | with-login
  --search METHOD          default search method (default sub)
  --maxhits N              default maxhits (default 100)
  --log PATH               log every received line ("%d" in PATH: one file per session)
  --log-limit BYTES        what the log files hold at most in all (default 64 MiB)
  --negotiation-timeout MS wait for the client's telnet answers (default 1000)
  --prompt-gap MS          pause between output and the prompt after it (default 0)
  --max-sessions N         sessions at once (default 100)
  --watch-interval MS      serve: look for a new index file this often (default 1000; 0: only
                           on SIGHUP, which also reloads listings)
  --search-time-limit MS   longest search of one regular expression (default 10000)
fault switches:
  --fault-close-after N    close after N bytes of a find answer
  --fault-stall-prompt MS[@K]  stall before every (or the K-th) archie prompt
  --fault-split-prompt[=K] write the prompt in two pieces (first K bytes; default up to ">")
  --fault-split-pause MS   pause between the pieces (default 200)
  --fault-long-line N      add a FILE line of N characters to every find answer
  --fault-telnet-burst N   send N telnet commands before every find answer
  --fault-refuse-login     refuse every login
)";

// The command's arguments, consumed as they are asked for: Flag, Values and JoinedValue remove
// what they match, so Rest sees only what has not been asked about. Read every option of a command
// before calling Rest, or a valid option is reported as unknown.
class Arguments {
  public:
    // Skips the program name and the command, so argc must be at least 2, which main checks first;
    // with exactly 2 the list is empty.
    Arguments(int argc, char** argv) : items_(argv + 2, argv + argc) {}

    // Removes only the first match, so a flag given twice leaves one behind for Rest to refuse.
    bool Flag(const std::string& name) {
        for (size_t i = 0; i < items_.size(); ++i)
            if (items_[i] == name) {
                items_.erase(items_.begin() + static_cast<long>(i));
                return true;
            }
        return false;
    }
    // Takes both "--index a" and "--index=b", in the order given: "--index a --index=b x" yields a
    // and b and leaves x. The item after the name is taken whatever it looks like, even if it
    // begins with dashes. A name at the very end has no value; it stays in the list, and Rest
    // reports it as an unknown option.
    std::vector<std::string> Values(const std::string& name) {
        std::vector<std::string> found;
        // There is no step forward after an erase, as the next item has moved to position i.
        for (size_t i = 0; i < items_.size();) {
            if (items_[i] == name && i + 1 < items_.size()) {
                found.push_back(items_[i + 1]);
                items_.erase(items_.begin() + static_cast<long>(i),
                             items_.begin() + static_cast<long>(i) + 2);
            } else if (items_[i].rfind(name + "=", 0) == 0) {
                found.push_back(items_[i].substr(name.size() + 1));
                items_.erase(items_.begin() + static_cast<long>(i));
            } else {
                ++i;
            }
        }
        return found;
    }
    // An option whose value is optional takes it only as NAME=VALUE, so that the option after
    // it is never read as its value.
    std::optional<std::string> JoinedValue(const std::string& name) {
        std::optional<std::string> found;
        for (size_t i = 0; i < items_.size();) {
            if (items_[i].rfind(name + "=", 0) == 0) {
                found = items_[i].substr(name.size() + 1);
                items_.erase(items_.begin() + static_cast<long>(i));
            } else {
                ++i;
            }
        }
        return found;
    }
    // The last one given wins, but all are consumed: "--port 1 --port 2" gives 2.
    std::optional<std::string> Value(const std::string& name) {
        auto all = Values(name);
        if (all.empty())
            return std::nullopt;
        return all.back();
    }
    long Number(const std::string& name, long fallback) {
        const auto text = Value(name);
        if (!text)
            return fallback;
        return ParseNumber(*text, name);
    }
    // The whole text must be a number from 0 up to the largest long: "12x" stops before its end,
    // "-5" is negative, and an empty or overflowing text gives an error code, so all of them
    // throw. The exception is std::invalid_argument, which main turns into exit status 2.
    static long ParseNumber(const std::string& text, const std::string& name) {
        long n = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
        if (error != std::errc() || end != text.data() + text.size() || n < 0)
            throw std::invalid_argument(name + " needs a number, not \"" + text + "\"");
        return n;
    }
    // What is left: positional arguments. Unknown options are errors.
    std::vector<std::string> Rest() {
        for (const std::string& item : items_)
            if (item.rfind("--", 0) == 0)
                throw std::invalid_argument("unknown option " + item);
        return items_;
    }

  private:
    std::vector<std::string> items_;
};

// Turns a backslash followed by n into a line end; any other backslash, also one at the end of the
// text, is copied as it is.
std::string UnescapeLineEnds(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    // An empty file inserts nothing and sets the fail bit of `text`, but str() still returns the
    // empty string.
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void LogLine(const std::string& text) {
    std::fprintf(stderr, "trovanda-archie: %s\n", text.c_str());
}

// The index of the given paths; what was skipped of the listings goes to the log.
LoadedIndex LoadIndex(const std::vector<std::string>& paths, bool report) {
    LoadedIndex loaded = LoadIndexPaths(paths);
    for (const std::string& problem : loaded.report.problems)
        LogLine(problem);
    if (report)
        LogLine(DescribeLoad(loaded));
    return loaded;
}

// For the one-shot commands: `info` checks the whole index file; `find` only what it reads whole,
// since checking all of a large file would cost more than the find itself.
LoadedIndex LoadVerifiedIndex(Arguments& args, bool whole) {
    LoadedIndex loaded = LoadIndex(args.Values("--index"), false);
    // Only a mapped file is checked; parsed listings have no checksums here. A problem is thrown,
    // so the caller gets only an index that passed the chosen check.
    if (loaded.file) {
        const std::string problem =
            whole ? loaded.file->Verify() : loaded.file->VerifyTablesReadWhole();
        if (!problem.empty())
            throw IndexFileError(problem);
    }
    return loaded;
}

LastLoginLine LastLoginNamed(const std::string& name) {
    if (name == "none")
        return LastLoginLine::None;
    if (name == "after")
        return LastLoginLine::AfterLogin;
    if (name == "with-login")
        return LastLoginLine::WithLoginPrompt;
    throw std::invalid_argument("--last-login takes none, after or with-login");
}

// What a session says before the archie prompt: banner, message of the day, login dialogue.
void ReadGreeting(Arguments& args, SiteSettings& site) {
    if (auto v = args.Value("--prompt"))
        site.prompt = *v;
    if (auto v = args.Value("--banner"))
        site.banner = UnescapeLineEnds(*v);
    if (site.banner.find("ast ") != std::string::npos)
        std::fprintf(stderr, "trovanda-archie: warning: the banner contains \"ast \"; a client "
                             "may not answer its login prompt\n");
    if (auto v = args.Value("--motd-file"))
        site.motd = ReadFile(*v);
    site.login = !args.Flag("--no-login");
    site.askPassword = args.Flag("--password-prompt");
    if (auto v = args.Value("--last-login"))
        site.lastLogin = LastLoginNamed(*v);
}

// The search defaults and the time limits of a session.
void ReadSearchSettings(Arguments& args, SiteSettings& site) {
    if (auto v = args.Value("--search")) {
        if (!SearchMethodNamed(*v))
            throw std::invalid_argument("unknown search method " + *v);
        site.search = std::string(SearchMethodName(*SearchMethodNamed(*v)));
    }
    // Values above 1000 are lowered without an error: 5000 becomes 1000.
    site.maxhits = std::min(1000L, args.Number("--maxhits", site.maxhits));
    site.negotiationTimeout = std::chrono::milliseconds(args.Number("--negotiation-timeout", 1000));
    site.promptGap = std::chrono::milliseconds(args.Number("--prompt-gap", 0));
    site.searchTimeLimit =
        std::chrono::milliseconds(std::max(1L, args.Number("--search-time-limit", 10000)));
}

FaultSwitches FaultSwitchesFrom(Arguments& args) {
    FaultSwitches f;
    if (auto v = args.Value("--fault-close-after"))
        f.closeAfterAnswerBytes =
            static_cast<size_t>(Arguments::ParseNumber(*v, "--fault-close-after"));
    // "500@3" splits at the @ into a stall of 500 ms and prompt number 3. Without an @, find
    // returns npos, substr takes the whole text, and stallPrompt keeps its default.
    if (auto v = args.Value("--fault-stall-prompt")) {
        const size_t at = v->find('@');
        f.stallBeforePromptMs =
            static_cast<int>(Arguments::ParseNumber(v->substr(0, at), "--fault-stall-prompt"));
        if (at != std::string::npos)
            f.stallPrompt =
                static_cast<int>(Arguments::ParseNumber(v->substr(at + 1), "--fault-stall-prompt"));
    }
    // The two forms are read apart: JoinedValue takes "--fault-split-prompt=5", which sets the
    // position to 5, and Flag below takes the bare name, which leaves splitPromptAt at its
    // default. Using Value instead would swallow the option after a bare name.
    if (auto v = args.JoinedValue("--fault-split-prompt")) {
        f.splitPrompt = true;
        f.splitPromptAt = static_cast<size_t>(Arguments::ParseNumber(*v, "--fault-split-prompt"));
    }
    if (args.Flag("--fault-split-prompt"))
        f.splitPrompt = true;
    f.splitPromptPauseMs = static_cast<int>(args.Number("--fault-split-pause", 200));
    f.overlongLine = static_cast<size_t>(args.Number("--fault-long-line", 0));
    f.telnetBurst = static_cast<size_t>(args.Number("--fault-telnet-burst", 0));
    f.refuseLogin = args.Flag("--fault-refuse-login");
    return f;
}

SiteSettings SiteSettingsFrom(Arguments& args) {
    SiteSettings site;
    ReadGreeting(args, site);
    ReadSearchSettings(args, site);
    site.faults = FaultSwitchesFrom(args);
    return site;
}

// For commands without positional arguments, called once their options have been read. Unknown
// options are thrown by Rest itself, other words here, so "serve x" fails with "unexpected
// argument x".
void RefuseLeftovers(Arguments& args) {
    const std::vector<std::string> rest = args.Rest();
    if (!rest.empty())
        throw std::invalid_argument("unexpected argument " + rest.front());
}

struct LogOptions {
    std::optional<std::string> path;
    uint64_t limit = kDefaultLogTotalBytes;
};

LogOptions LogOptionsFrom(Arguments& args) {
    LogOptions options;
    options.path = args.Value("--log");
    options.limit =
        static_cast<uint64_t>(args.Number("--log-limit", static_cast<long>(kDefaultLogTotalBytes)));
    return options;
}

std::unique_ptr<CommandLog> OpenCommandLog(const LogOptions& options) {
    if (!options.path)
        return nullptr;
    return std::make_unique<CommandLog>(*options.path, options.limit);
}

// The signal handlers cannot capture anything, so what they set has to live at file scope; it is
// atomic because other threads read it. The updater's thread sets indexDamaged, and stopRequested
// as well.
std::atomic<bool> stopRequested{false};
std::atomic<bool> reloadRequested{false};
std::atomic<bool> indexDamaged{false};

// What serve needs from the command line, collected before an index is loaded, so that a mistyped
// option fails at once and not after a long parse.
struct ServeOptions {
    std::string address;
    uint16_t port = 0;
    size_t maxSessions = 0;
    LogOptions log;
    std::chrono::milliseconds watchInterval{};
    SiteSettings site;
    std::vector<std::string> paths;
};

ServeOptions ServeOptionsFrom(Arguments& args) {
    ServeOptions options;
    options.address = args.Value("--listen").value_or("127.0.0.1");
    // ParseNumber refuses negatives, so the upper bound is enough to make the cast to 16 bits
    // exact: 65535 passes, 65536 throws.
    const long port = args.Number("--port", 2300);
    if (port > 65535)
        throw std::invalid_argument("--port must be below 65536");
    options.port = static_cast<uint16_t>(port);
    options.maxSessions = static_cast<size_t>(args.Number("--max-sessions", 100));
    options.log = LogOptionsFrom(args);
    options.watchInterval = std::chrono::milliseconds(args.Number("--watch-interval", 1000));
    options.site = SiteSettingsFrom(args);
    options.paths = args.Values("--index");
    RefuseLeftovers(args);
    return options;
}

// Runs the server until a signal or a damaged index file stops it. The index is loaded before the
// port is printed, so a reader of that line knows the load has succeeded. The updater starts after
// the server is built, and its request to stop reaches server.Run through the same flag as SIGINT
// and SIGTERM.
int Serve(Arguments& args) {
    const ServeOptions options = ServeOptionsFrom(args);
    // SIGHUP before the index: one that comes during a long parse is a reload once it is done.
    std::signal(SIGHUP, [](int) { reloadRequested = true; });
    LoadedIndex loaded = LoadIndex(options.paths, true);
    // Passes a copy of the FileIndex, so `loaded` can still be moved into the updater below.
    LiveIndex live(*loaded.index);
    const std::unique_ptr<CommandLog> log = OpenCommandLog(options.log);
    TcpServer server(live, options.site, options.address, options.port, log.get(),
                     options.maxSessions);
    // This is server.port() and not options.port, because with --port 0 only the server knows the
    // port picked. The flush is needed because standard output to a pipe or file is fully
    // buffered, and the line would not reach its reader while the server runs.
    std::printf("%u\n", server.port());
    std::fflush(stdout);
    LogLine("listening on " + options.address + ":" + std::to_string(server.port()));
    std::signal(SIGINT, [](int) { stopRequested = true; });
    std::signal(SIGTERM, [](int) { stopRequested = true; });
    IndexUpdater updater(options.paths, live, std::move(loaded), options.watchInterval,
                         reloadRequested, LogLine, [](const std::string& problem) {
                             LogLine(problem);
                             // Set before stopRequested, so that when Run returns because of this
                             // stop, the exit status below is already 1.
                             indexDamaged = true;
                             stopRequested = true;
                         });
    server.Run(stopRequested);
    // Sessions still running are ended with the process; their threads hold the index.
    std::fflush(nullptr);
    // _exit runs no destructors and flushes no streams, hence the fflush above. Returning normally
    // would destroy the server, the updater and the live index while session threads may still use
    // them.
    _exit(indexDamaged ? 1 : 0);
}

int Stdio(Arguments& args) {
    const LogOptions logOptions = LogOptionsFrom(args);
    SiteSettings site = SiteSettingsFrom(args);
    LoadedIndex loaded = LoadIndexPaths(args.Values("--index"));
    // Behind a telnet daemon standard error is the caller's terminal: what was skipped of the
    // listings is for the sysop's log, not for the caller's screen.
    if (!isatty(2))
        for (const std::string& problem : loaded.report.problems)
            LogLine(problem);
    RefuseLeftovers(args);
    const std::unique_ptr<CommandLog> log = OpenCommandLog(logOptions);
    // The session starts at once; a damaged index file ends it as soon as the check finds out.
    std::thread verifier;
    // Parsed listings start no thread. The lambda holds its own shared pointer to the file, which
    // keeps the object alive for as long as the check runs.
    if (loaded.file)
        verifier = std::thread([file = loaded.file] {
            std::string problem;
            if (!ReadMappingGuarded([&] { problem = file->Verify(); })) {
                // Copied over in place: the session ends with a message once it reads the cut.
                LogLine(file->path() + ": cut short while its checksums were read");
                return;
            }
            if (!problem.empty()) {
                LogLine(problem);
                std::fflush(nullptr);
                // Ends the process from this thread although the session may be blocked reading
                // its input; exit would run static destructors beside the running session.
                _exit(1);
            }
        });
    StdioTerminal terminal(0, 1, site.faults, log ? log->OpenSession(1) : CommandLog::Writer());
    RunSession(terminal, *loaded.index, site);
    // A joinable std::thread must be joined before it is destroyed, or std::terminate is called.
    // Waiting also lets a short session end with status 1 when the check finds damage only after
    // it.
    if (verifier.joinable())
        verifier.join();
    terminal.Flush();
    return 0;
}

// Without --output this is stdout, which callers tell apart by comparing with it and do not close
// as they would a file opened here. Mode "w" empties an existing file at once.
FILE* OpenOutput(Arguments& args) {
    const auto path = args.Value("--output");
    if (!path)
        return stdout;
    FILE* file = std::fopen(path->c_str(), "w");
    if (!file)
        throw std::runtime_error("cannot write " + *path);
    return file;
}

int ListTree(Arguments& args) {
    TreeListingOptions options;
    options.host = args.Value("--host").value_or("");
    options.address = args.Value("--address").value_or("");
    const auto updated = args.Value("--updated");
    // The current time is rounded down to a whole minute: 125 s gives 125 / 60 * 60 = 120. A time
    // that does not parse becomes -1, which the check below refuses along with any time before
    // 1970.
    options.updated = updated ? ParseUtc(*updated).value_or(-1) : std::time(nullptr) / 60 * 60;
    if (options.updated < 0)
        throw std::invalid_argument("--updated takes \"YYYY-MM-DD HH:MM\" or seconds");
    FILE* out = OpenOutput(args);
    const auto rest = args.Rest();
    if (rest.size() != 1 || options.host.empty())
        throw std::invalid_argument("list-tree needs a directory and --host NAME");
    const TreeListingReport report = WriteTreeListing(rest[0], options, out);
    if (out != stdout)
        std::fclose(out);
    std::fprintf(stderr, "trovanda-archie: %zu entries in %zu directories listed as %s\n",
                 report.entries, report.directories, options.host.c_str());
    return 0;
}

// A stream that compresses with gzip what is written to it, into `file`, which it closes.
FILE* GzipWriter(FILE* file) {
    // Anything already buffered must reach the descriptor before compressed data does.
    std::fflush(file);
    // gzdopen takes over the descriptor it gets, and gzclose closes it, so it is given a
    // duplicate; the fclose below closes only the original. The 6 is the compression level.
    gzFile z = gzdopen(dup(fileno(file)), "wb6");
    std::fclose(file);
    if (!z)
        throw std::runtime_error("cannot start gzip");
    cookie_io_functions_t io{};
    io.write = [](void* cookie, const char* data, size_t size) -> ssize_t {
        const int n = gzwrite(static_cast<gzFile>(cookie), data, static_cast<unsigned>(size));
        return n > 0 ? n : -1;
    };
    // gzclose writes the last compressed data and the gzip trailer; its failure becomes the result
    // of fclose on the outer stream, where Synth checks for it.
    io.close = [](void* cookie) { return gzclose(static_cast<gzFile>(cookie)) == Z_OK ? 0 : -1; };
    FILE* out = fopencookie(z, "w", io);
    if (!out)
        throw std::runtime_error("cannot start gzip");
    return out;
}

int Synth(Arguments& args) {
    SyntheticOptions options;
    options.entries = static_cast<size_t>(args.Number("--entries", 1000000));
    options.hosts = static_cast<size_t>(args.Number("--hosts", 100));
    options.seed = static_cast<uint64_t>(args.Number("--seed", 1994));
    const auto path = args.Value("--output");
    // Compression is asked for by the flag or by a name ending in .gz with something before it:
    // "a.gz" is compressed, ".gz" alone is not. The flag is tested first, so it is consumed in
    // either case and RefuseLeftovers does not see it.
    const bool gzip = args.Flag("--gzip") ||
                      (path && path->size() > 3 && path->substr(path->size() - 3) == ".gz");
    RefuseLeftovers(args);
    FILE* out = path ? std::fopen(path->c_str(), "w") : stdout;
    if (!out)
        throw std::runtime_error("cannot write " + *path);
    if (gzip)
        out = GzipWriter(out);
    // stdio uses this 1 MiB buffer until the stream is closed, so it must outlive that use, and
    // setvbuf has to come before the first write.
    std::vector<char> buffer(1 << 20);
    std::setvbuf(out, buffer.data(), _IOFBF, buffer.size());
    WriteSyntheticListing(options, out);
    const bool failed = std::ferror(out) != 0;
    // fclose stands first so that it runs even after a write error. It flushes what is left, so a
    // full disk may show only here; ferror had to be read earlier, while the stream still existed.
    if (std::fclose(out) != 0 || failed)
        throw std::runtime_error("cannot write " + path.value_or("standard output"));
    return 0;
}

int Info(Arguments& args) {
    const LoadedIndex loaded = LoadVerifiedIndex(args, true);
    const FileIndex& index = *loaded.index;
    std::printf("kind %s\nhosts %zu\ndirectories %zu\nentries %zu\nmemory_bytes %zu\n"
                "bytes_per_entry %.1f\nload_seconds %.3f\n",
                loaded.file ? "index-file" : "listings", index.HostCount(), index.DirectoryCount(),
                index.EntryCount(), index.memoryBytes(),
                index.EntryCount() ? static_cast<double>(index.memoryBytes()) /
                                         static_cast<double>(index.EntryCount())
                                   : 0.0,
                loaded.seconds);
    if (loaded.file) {
        std::printf("format_version %u\n", loaded.file->version());
        if (loaded.file->version() < 2)
            std::printf("trigram_index none: every find reads every name; rebuild the file with "
                        "trovanda-archie index --output FILE LISTING... to add one\n");
        else
            std::printf("trigram_index %zu trigrams, %zu bytes of posting lists\n",
                        index.tables().trigrams.size(), index.tables().postings.size());
    }
    return 0;
}

// Starts from the defaults of ListingBounds and replaces only what is given. A line bound of 0 is
// raised to 1, while the other two bounds are passed on as given, 0 included.
ListingBounds ListingBoundsFrom(Arguments& args) {
    ListingBounds bounds;
    bounds.maxLineBytes = static_cast<size_t>(
        std::max(1L, args.Number("--max-line", static_cast<long>(bounds.maxLineBytes))));
    bounds.maxEntries = static_cast<uint64_t>(
        args.Number("--max-listing-entries", static_cast<long>(bounds.maxEntries)));
    bounds.maxBytes = static_cast<uint64_t>(
        args.Number("--max-listing-bytes", static_cast<long>(bounds.maxBytes)));
    return bounds;
}

// Parses the listings into one builder, so the file written holds the entries of all of them
// together. The checks on arguments and on the entry count come before WriteIndexFile, so when one
// of them throws, an existing output file has not been touched.
int WriteIndex(Arguments& args) {
    const auto output = args.Value("--output");
    const ListingBounds bounds = ListingBoundsFrom(args);
    const std::vector<std::string> listings = args.Rest();
    if (!output || listings.empty())
        throw std::invalid_argument("index needs --output FILE and at least one listing");
    const auto start = std::chrono::steady_clock::now();
    IndexBuilder builder;
    LoadReport report;
    for (const std::string& listing : listings) {
        if (IsIndexFile(listing))
            throw std::invalid_argument(listing + " is an index file, not a listing");
        report.Add(LoadListings(listing, builder, bounds));
    }
    for (const std::string& problem : report.problems)
        LogLine(problem);
    // Taken before Build because the handler below needs the count when Build or the write runs
    // out of memory.
    const size_t entries = builder.EntryCount();
    // A night whose downloads all failed must not replace yesterday's index with nothing.
    if (entries == 0)
        throw std::runtime_error("no entries were read from the listings; " + *output +
                                 " is left as it was");
    FileIndex index;
    try {
        index = builder.Build();
        WriteIndexFile(index, *output);
    } catch (const std::bad_alloc&) {
        // main would report only "not enough memory"; this message adds the entry count and the
        // state of the output file. The exit status is 1 either way.
        throw std::runtime_error("not enough memory to write the index of " +
                                 std::to_string(entries) + " entries; " + *output +
                                 " is left as it was");
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const size_t bytes = std::filesystem::file_size(*output);
    char line[512];
    // snprintf cuts the line at 511 characters, so a very long output path shortens the summary
    // and does not overrun the buffer.
    std::snprintf(line, sizeof line,
                  "%zu entries in %zu directories of %zu hosts from %zu files (%zu lines "
                  "skipped) written to %s in %.1f s: %zu bytes, %.1f per entry",
                  index.EntryCount(), index.DirectoryCount(), index.HostCount(), report.files,
                  report.skippedLines, output->c_str(), seconds, bytes,
                  index.EntryCount()
                      ? static_cast<double>(bytes) / static_cast<double>(index.EntryCount())
                      : 0.0);
    LogLine(line);
    return 0;
}

int FindOnce(Arguments& args) {
    Query query;
    const std::string method = args.Value("--search").value_or("sub");
    query.method = SearchMethodNamed(method).value_or(SearchMethod::Sub);
    const std::string sort = args.Value("--sortby").value_or("none");
    query.maxHits = static_cast<size_t>(args.Number("--maxhits", 100));
    // These two limits follow --maxhits but are at least 100: 20 gives 100, 500 gives 500.
    query.maxMatch = query.maxHitsPerMatch = std::max<size_t>(query.maxHits, 100);
    const std::string domain = args.Value("--match-domain").value_or("");
    const std::string path = args.Value("--match-path").value_or("");
    query.domains = SplitColonList(domain);
    query.paths = SplitColonList(path);
    const LoadedIndex loaded = LoadVerifiedIndex(args, false);
    const FileIndex* index = loaded.index.get();
    const auto rest = args.Rest();
    if (rest.size() != 1)
        throw std::invalid_argument("find needs one pattern");
    query.pattern = rest[0];
    SearchResult result = Search(*index, query);
    std::fputs(SearchTypeLine(method, domain, path).c_str(), stdout);
    // A bad pattern is reported on standard output in place of the results, with status 1, which
    // tells it from a search that finds nothing and returns 0.
    if (!result.regexError.empty()) {
        std::printf("# Bad regular expression `%s': %s.\n", rest[0].c_str(),
                    result.regexError.c_str());
        return 1;
    }
    SortHits(*index, result.hits, SortOrderNamed(sort).value_or(SortOrder{}));
    std::fputs(FormatResults(*index, result.hits, OutputFormat::Verbose).c_str(), stdout);
    return 0;
}

// gather is the program trovanda-archie-gather beside this one, so that this one does not load
// libcurl and its libraries at every start.
int Gather(int argc, char** argv) {
    char self[4096];
    // readlink writes no terminating zero, so the string below is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        throw std::runtime_error(std::string("cannot find this program: ") + std::strerror(errno));
    std::string path(self, static_cast<size_t>(n));
    // Keeps the directory with its slash: /usr/bin/trovanda-archie gives
    // /usr/bin/trovanda-archie-gather. The result depends neither on PATH nor on the current
    // directory.
    path = path.substr(0, path.find_last_of('/') + 1) + "trovanda-archie-gather";
    // execv wants pointers to non-const chars, the program name first and a null at the end.
    // path.data() stays valid because `path` is not changed after this.
    std::vector<char*> arguments = {path.data()};
    for (int i = 2; i < argc; ++i)
        arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    ::execv(path.c_str(), arguments.data());
    // Reached only when execv fails, since on success it does not return.
    throw std::runtime_error("cannot run " + path + ": " + std::strerror(errno));
}

} // namespace

// Picks the command and turns exceptions into exit statuses: 2 for a wrong command line, 1 for a
// failure while running. The handlers go from special to general, as std::exception placed first
// would catch the other two as well.
int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "help") == 0) {
        std::fputs(usage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    // Writing to a closed connection or pipe then fails with EPIPE and does not kill the process.
    // An ignored signal stays ignored across execv, so the gather program starts with it ignored
    // too.
    std::signal(SIGPIPE, SIG_IGN);
    const std::string command = argv[1];
    Arguments args(argc, argv);
    try {
        if (command == "gather")
            return Gather(argc, argv);
        if (command == "serve")
            return Serve(args);
        if (command == "stdio")
            return Stdio(args);
        if (command == "list-tree")
            return ListTree(args);
        if (command == "index")
            return WriteIndex(args);
        if (command == "synth")
            return Synth(args);
        if (command == "info")
            return Info(args);
        if (command == "find")
            return FindOnce(args);
        std::fprintf(stderr, "trovanda-archie: unknown command %s\n%s", command.c_str(), usage);
        return 2;
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "trovanda-archie: %s\n", e.what());
        return 2;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "trovanda-archie: %s: not enough memory\n", command.c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "trovanda-archie: %s\n", e.what());
        return 1;
    }
}
