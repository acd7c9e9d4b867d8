// trovanda-archie: a local Archie server speaking the 3.x telnet interface over an index made
// from ls-lR listings, and the tools that make such listings. See README.md.
#include "archie/archie_time.h"
#include "archie/command_log.h"
#include "archie/interpreter.h"
#include "archie/listing_parser.h"
#include "archie/result_writer.h"
#include "archie/search.h"
#include "archie/stdio_terminal.h"
#include "archie/synthetic_listing.h"
#include "archie/tcp_server.h"
#include "archie/tree_lister.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

using namespace trovanda::archie;

namespace {

constexpr const char* usage = R"(usage:
  trovanda-archie serve --index PATH [--index PATH ...] [--listen ADDR] [--port N] [options]
  trovanda-archie stdio --index PATH [--index PATH ...] [options]
  trovanda-archie list-tree DIR --host NAME [--address A] [--updated TIME] [--output FILE]
  trovanda-archie synth [--entries N] [--hosts N] [--seed N] [--output FILE]
  trovanda-archie info --index PATH [--index PATH ...]
  trovanda-archie find --index PATH [--search M] [--sortby S] [--maxhits N]
                       [--match-domain D] [--match-path P] PATTERN

serve listens on 127.0.0.1 (default port 2323; 0 picks a free one) and prints the port on the
first line of standard output. stdio runs one session on standard input and output.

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
  --negotiation-timeout MS wait for the client's telnet answers (default 1000)
  --prompt-gap MS          pause between output and the prompt after it (default 0)
  --max-sessions N         sessions at once (default 100)
fault switches:
  --fault-close-after N    close after N bytes of a find answer
  --fault-stall-prompt MS[@K]  stall before every (or the K-th) archie prompt
  --fault-split-prompt[=K] write the prompt in two pieces (first K bytes; default up to ">")
  --fault-split-pause MS   pause between the pieces (default 200)
  --fault-long-line N      add a FILE line of N characters to every find answer
  --fault-telnet-burst N   send N telnet commands before every find answer
  --fault-refuse-login     refuse every login
)";

class Arguments {
  public:
    Arguments(int argc, char** argv) : items_(argv + 2, argv + argc) {}

    bool flag(const std::string& name) {
        for (size_t i = 0; i < items_.size(); ++i)
            if (items_[i] == name) {
                items_.erase(items_.begin() + static_cast<long>(i));
                return true;
            }
        return false;
    }
    std::vector<std::string> values(const std::string& name) {
        std::vector<std::string> found;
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
    std::optional<std::string> value(const std::string& name) {
        auto all = values(name);
        if (all.empty())
            return std::nullopt;
        return all.back();
    }
    long number(const std::string& name, long fallback) {
        const auto text = value(name);
        if (!text)
            return fallback;
        return parseNumber(*text, name);
    }
    static long parseNumber(const std::string& text, const std::string& name) {
        long n = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
        if (error != std::errc() || end != text.data() + text.size() || n < 0)
            throw std::invalid_argument(name + " needs a number, not \"" + text + "\"");
        return n;
    }
    // What is left: positional arguments. Unknown options are errors.
    std::vector<std::string> rest() {
        for (const std::string& item : items_)
            if (item.rfind("--", 0) == 0)
                throw std::invalid_argument("unknown option " + item);
        return items_;
    }

  private:
    std::vector<std::string> items_;
};

std::string unescapeLineEnds(const std::string& text) {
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

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::unique_ptr<FileIndex> loadIndex(Arguments& args, bool report) {
    const std::vector<std::string> paths = args.values("--index");
    if (paths.empty())
        throw std::invalid_argument("--index PATH is needed");
    auto index = std::make_unique<FileIndex>();
    const auto start = std::chrono::steady_clock::now();
    LoadReport total;
    for (const std::string& path : paths) {
        const LoadReport r = loadListings(path, *index);
        total.hosts += r.hosts;
        total.directories += r.directories;
        total.entries += r.entries;
        total.skippedLines += r.skippedLines;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (report)
        std::fprintf(stderr,
                     "trovanda-archie: %zu entries in %zu directories of %zu hosts loaded in "
                     "%.2f s (%zu lines skipped), %.1f MB\n",
                     total.entries, total.directories, total.hosts, seconds, total.skippedLines,
                     index->memoryBytes() / 1048576.0);
    return index;
}

SiteSettings siteSettings(Arguments& args) {
    SiteSettings site;
    if (auto v = args.value("--prompt"))
        site.prompt = *v;
    if (auto v = args.value("--banner"))
        site.banner = unescapeLineEnds(*v);
    if (site.banner.find("ast ") != std::string::npos)
        std::fprintf(stderr, "trovanda-archie: warning: the banner contains \"ast \"; a client "
                             "may not answer its login prompt\n");
    if (auto v = args.value("--motd-file"))
        site.motd = readFile(*v);
    site.login = !args.flag("--no-login");
    site.askPassword = args.flag("--password-prompt");
    if (auto v = args.value("--last-login")) {
        if (*v == "none")
            site.lastLogin = LastLoginLine::None;
        else if (*v == "after")
            site.lastLogin = LastLoginLine::AfterLogin;
        else if (*v == "with-login")
            site.lastLogin = LastLoginLine::WithLoginPrompt;
        else
            throw std::invalid_argument("--last-login takes none, after or with-login");
    }
    if (auto v = args.value("--search")) {
        if (!searchMethodNamed(*v))
            throw std::invalid_argument("unknown search method " + *v);
        site.search = std::string(searchMethodName(*searchMethodNamed(*v)));
    }
    site.maxhits = std::min(1000L, args.number("--maxhits", site.maxhits));
    site.negotiationTimeout = std::chrono::milliseconds(args.number("--negotiation-timeout", 1000));
    site.promptGap = std::chrono::milliseconds(args.number("--prompt-gap", 0));

    FaultSwitches& f = site.faults;
    if (auto v = args.value("--fault-close-after"))
        f.closeAfterAnswerBytes =
            static_cast<size_t>(Arguments::parseNumber(*v, "--fault-close-after"));
    if (auto v = args.value("--fault-stall-prompt")) {
        const size_t at = v->find('@');
        f.stallBeforePromptMs =
            static_cast<int>(Arguments::parseNumber(v->substr(0, at), "--fault-stall-prompt"));
        if (at != std::string::npos)
            f.stallPrompt =
                static_cast<int>(Arguments::parseNumber(v->substr(at + 1), "--fault-stall-prompt"));
    }
    if (auto v = args.value("--fault-split-prompt")) {
        f.splitPrompt = true;
        f.splitPromptAt = static_cast<size_t>(Arguments::parseNumber(*v, "--fault-split-prompt"));
    }
    if (args.flag("--fault-split-prompt"))
        f.splitPrompt = true;
    f.splitPromptPauseMs = static_cast<int>(args.number("--fault-split-pause", 200));
    f.overlongLine = static_cast<size_t>(args.number("--fault-long-line", 0));
    f.telnetBurst = static_cast<size_t>(args.number("--fault-telnet-burst", 0));
    f.refuseLogin = args.flag("--fault-refuse-login");
    return site;
}

std::atomic<bool> stopRequested{false};

int serve(Arguments& args) {
    const std::string address = args.value("--listen").value_or("127.0.0.1");
    const long port = args.number("--port", 2323);
    if (port > 65535)
        throw std::invalid_argument("--port must be below 65536");
    const size_t maxSessions = static_cast<size_t>(args.number("--max-sessions", 100));
    const std::optional<std::string> logPath = args.value("--log");
    SiteSettings site = siteSettings(args);
    auto index = loadIndex(args, true);
    if (!args.rest().empty())
        throw std::invalid_argument("unexpected argument " + args.rest().front());
    std::unique_ptr<CommandLog> log;
    if (logPath)
        log = std::make_unique<CommandLog>(*logPath);
    TcpServer server(*index, site, address, static_cast<uint16_t>(port), log.get(), maxSessions);
    std::printf("%u\n", server.port());
    std::fflush(stdout);
    std::fprintf(stderr, "trovanda-archie: listening on %s:%u\n", address.c_str(), server.port());
    std::signal(SIGINT, [](int) { stopRequested = true; });
    std::signal(SIGTERM, [](int) { stopRequested = true; });
    server.run(stopRequested);
    // Sessions still running are ended with the process; their threads hold the index.
    std::fflush(nullptr);
    _exit(0);
}

int stdio(Arguments& args) {
    const std::optional<std::string> logPath = args.value("--log");
    SiteSettings site = siteSettings(args);
    auto index = loadIndex(args, false);
    if (!args.rest().empty())
        throw std::invalid_argument("unexpected argument " + args.rest().front());
    std::unique_ptr<CommandLog> log;
    if (logPath)
        log = std::make_unique<CommandLog>(*logPath);
    StdioTerminal terminal(0, 1, site.faults, log ? log->openSession(1) : CommandLog::Writer());
    runSession(terminal, *index, site);
    terminal.flush();
    return 0;
}

FILE* openOutput(Arguments& args) {
    const auto path = args.value("--output");
    if (!path)
        return stdout;
    FILE* file = std::fopen(path->c_str(), "w");
    if (!file)
        throw std::runtime_error("cannot write " + *path);
    return file;
}

int listTree(Arguments& args) {
    TreeListingOptions options;
    options.host = args.value("--host").value_or("");
    options.address = args.value("--address").value_or("");
    const auto updated = args.value("--updated");
    options.updated = updated ? parseUtc(*updated).value_or(-1) : std::time(nullptr) / 60 * 60;
    if (options.updated < 0)
        throw std::invalid_argument("--updated takes \"YYYY-MM-DD HH:MM\" or seconds");
    FILE* out = openOutput(args);
    const auto rest = args.rest();
    if (rest.size() != 1 || options.host.empty())
        throw std::invalid_argument("list-tree needs a directory and --host NAME");
    const TreeListingReport report = writeTreeListing(rest[0], options, out);
    if (out != stdout)
        std::fclose(out);
    std::fprintf(stderr, "trovanda-archie: %zu entries in %zu directories listed as %s\n",
                 report.entries, report.directories, options.host.c_str());
    return 0;
}

int synth(Arguments& args) {
    SyntheticOptions options;
    options.entries = static_cast<size_t>(args.number("--entries", 1000000));
    options.hosts = static_cast<size_t>(args.number("--hosts", 100));
    options.seed = static_cast<uint64_t>(args.number("--seed", 1994));
    FILE* out = openOutput(args);
    if (!args.rest().empty())
        throw std::invalid_argument("unexpected argument " + args.rest().front());
    std::vector<char> buffer(1 << 20);
    std::setvbuf(out, buffer.data(), _IOFBF, buffer.size());
    writeSyntheticListing(options, out);
    if (out != stdout)
        std::fclose(out);
    else
        std::fflush(stdout);
    return 0;
}

int info(Arguments& args) {
    const auto start = std::chrono::steady_clock::now();
    auto index = loadIndex(args, false);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("hosts %zu\ndirectories %zu\nentries %zu\nmemory_bytes %zu\nload_seconds %.3f\n",
                index->hostCount(), index->directoryCount(), index->entryCount(),
                index->memoryBytes(), seconds);
    return 0;
}

int findOnce(Arguments& args) {
    Query query;
    const std::string method = args.value("--search").value_or("sub");
    query.method = searchMethodNamed(method).value_or(SearchMethod::Sub);
    const std::string sort = args.value("--sortby").value_or("none");
    query.maxHits = static_cast<size_t>(args.number("--maxhits", 100));
    query.maxMatch = query.maxHitsPerMatch = std::max<size_t>(query.maxHits, 100);
    const std::string domain = args.value("--match-domain").value_or("");
    const std::string path = args.value("--match-path").value_or("");
    query.domains = splitColonList(domain);
    query.paths = splitColonList(path);
    auto index = loadIndex(args, false);
    const auto rest = args.rest();
    if (rest.size() != 1)
        throw std::invalid_argument("find needs one pattern");
    query.pattern = rest[0];
    SearchResult result = search(*index, query);
    std::fputs(searchTypeLine(method, domain, path).c_str(), stdout);
    if (!result.regexError.empty()) {
        std::printf("# Bad regular expression `%s': %s.\n", rest[0].c_str(),
                    result.regexError.c_str());
        return 1;
    }
    sortHits(*index, result.hits, sortOrderNamed(sort).value_or(SortOrder{}));
    std::fputs(formatResults(*index, result.hits, OutputFormat::Verbose).c_str(), stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "help") == 0) {
        std::fputs(usage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    std::signal(SIGPIPE, SIG_IGN);
    const std::string command = argv[1];
    Arguments args(argc, argv);
    try {
        if (command == "serve")
            return serve(args);
        if (command == "stdio")
            return stdio(args);
        if (command == "list-tree")
            return listTree(args);
        if (command == "synth")
            return synth(args);
        if (command == "info")
            return info(args);
        if (command == "find")
            return findOnce(args);
        std::fprintf(stderr, "trovanda-archie: unknown command %s\n%s", command.c_str(), usage);
        return 2;
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "trovanda-archie: %s\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "trovanda-archie: %s\n", e.what());
        return 1;
    }
}
