#include "archie/search.h"

#include "archie/basic_regex.h"
#include "archie/case_search.h"
#include "archie/trigram_index.h"

#include <re2/re2.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <regex.h>
#include <strings.h>
#include <thread>
#include <unordered_map>

namespace trovanda::archie {

namespace {

struct MethodName {
    SearchMethod method;
    std::string_view name;
};
constexpr MethodName methodNames[] = {
    {SearchMethod::Exact, "exact"},
    {SearchMethod::Sub, "sub"},
    {SearchMethod::SubCase, "subcase"},
    {SearchMethod::Regex, "regex"},
    {SearchMethod::ExactSub, "exact_sub"},
    {SearchMethod::ExactSubCase, "exact_subcase"},
    {SearchMethod::ExactRegex, "exact_regex"},
};

struct SortName {
    std::string_view name;
    SortKey key;
};
constexpr SortName sortNames[] = {
    {"none", SortKey::None}, {"nothing", SortKey::None}, {"hostname", SortKey::Hostname},
    {"time", SortKey::Time}, {"size", SortKey::Size},    {"filename", SortKey::Filename},
};

// Matches whole labels at the end of the host name, after dropping leading dots from the domain.
// For "ftp.uni-bremen.de" both "de" and ".uni-bremen.de" match, but "bremen.de" does not, because
// a '-' and not a dot stands before it. A domain that is empty or only dots matches no host.
bool EndsWithDomain(std::string_view host, std::string_view domain) {
    while (!domain.empty() && domain.front() == '.')
        domain.remove_prefix(1);
    if (domain.empty() || domain.size() > host.size())
        return false;
    const std::string_view tail = host.substr(host.size() - domain.size());
    if (strncasecmp(tail.data(), domain.data(), domain.size()) != 0)
        return false;
    return host.size() == domain.size() || host[host.size() - domain.size() - 1] == '.';
}

// The needle must already be folded; only the haystack's case is ignored during the search.
bool ContainsFolded(std::string_view haystack, const std::string& foldedNeedle) {
    return FindIgnoringCase(haystack, 0, foldedNeedle) != std::string_view::npos;
}

// Collects hits from candidates offered in listing order, applying restrictions and limits.
class HitCollector {
  public:
    // Keeps references to the index and the query, so both must outlive the collector. Domains are
    // settled here for every host at once, while directories wait until a candidate needs them.
    HitCollector(const FileIndex& index, const Query& query) : index_(index), query_(query) {
        if (!query.domains.empty()) {
            hostAllowed_.resize(index.HostCount());
            for (uint32_t h = 0; h < index.HostCount(); ++h)
                hostAllowed_[h] = std::any_of(
                    query.domains.begin(), query.domains.end(),
                    [&](const std::string& d) { return EndsWithDomain(index.host(h).name, d); });
        }
        // Empty paths are dropped, since an empty needle would be found in every directory. If
        // none remain, directoryAllowed_ stays empty, which means no restriction.
        for (const std::string& p : query.paths)
            if (!p.empty())
                foldedPaths_.push_back(LowerCase(p));
        if (!foldedPaths_.empty())
            directoryAllowed_.assign(index.DirectoryCount(), -1);
    }

    // False once no more hits can be taken.
    bool Offer(uint32_t id, std::string_view name) {
        // Restrictions come before the counting below, so an entry they refuse uses up none of the
        // limits.
        if (!hostAllowed_.empty() || !directoryAllowed_.empty()) {
            const Entry e = index_.entry(id);
            if (!hostAllowed_.empty() && !hostAllowed_[index_.HostOf(e)])
                return true;
            if (!directoryAllowed_.empty() && !DirectoryOk(e.directory))
                return true;
        }
        auto [it, added] = perName_.try_emplace(name, 0);
        // A name beyond maxMatch is taken out again, but the scan goes on, because names already
        // admitted may have further hits. With maxMatch 2 and the names a, b, c, a, the c is
        // passed over and the second a still counts.
        if (added && perName_.size() > query_.maxMatch) {
            perName_.erase(it);
            return true;
        }
        if (it->second >= query_.maxHitsPerMatch)
            return true;
        ++it->second;
        hits.push_back(id);
        if (query_.onHit)
            query_.onHit(id);
        // The limit is tested after the hit is taken, so a maxHits of 0 has to be caught earlier,
        // as Search does.
        return hits.size() < query_.maxHits;
    }

    std::vector<uint32_t> hits;

  private:
    bool DirectoryOk(uint32_t directory) {
        // A reference, so the answer worked out below is stored for the next entry of the same
        // directory.
        int8_t& state = directoryAllowed_[directory];
        if (state < 0) {
            const std::string_view path = index_.DirectoryPath(directory);
            state = std::any_of(foldedPaths_.begin(), foldedPaths_.end(),
                                [&](const std::string& p) { return ContainsFolded(path, p); });
        }
        return state != 0;
    }

    const FileIndex& index_;
    const Query& query_;
    // One flag per host; empty when the query names no domains.
    std::vector<char> hostAllowed_;
    std::vector<std::string> foldedPaths_;
    // Per directory: -1 not yet checked, 0 refused, 1 allowed. Empty when there is no path
    // restriction.
    std::vector<int8_t> directoryAllowed_;
    // Hits taken so far for each admitted name. The keys are views into the index's arena, so no
    // name is copied.
    std::unordered_map<std::string_view, size_t> perName_;
};

// The name around arena position `at`: from the line feed before it to the one after it.
std::string_view NameAround(std::string_view arena, size_t at, size_t& start) {
    // Looks only at the bytes before `at`, while the search for the end includes `at` itself. In
    // "\nabc\nxyz\n" position 6 finds line feeds at 4 and 8, which gives start 5 and the name
    // "xyz".
    const void* before = memrchr(arena.data(), '\n', at);
    start = before ? static_cast<size_t>(static_cast<const char*>(before) - arena.data()) + 1 : 0;
    const void* after = std::memchr(arena.data() + at, '\n', arena.size() - at);
    const size_t end =
        after ? static_cast<size_t>(static_cast<const char*>(after) - arena.data()) : arena.size();
    return arena.substr(start, end - start);
}

// Through the trigram index: the candidates for `literal` whose names pass `matches`. False when
// the index cannot answer (no trigram table, a literal shorter than a trigram): scan instead.
template <typename Matches>
bool FindByTrigrams(const FileIndex& index, std::string_view literal, Matches matches,
                    HitCollector& collector) {
    if (literal.size() < 3 || literal.find('\n') != std::string_view::npos)
        return false;
    AscendingNames names(index);
    return ForEachCandidate(index, {std::string(literal)}, [&](uint32_t id) {
        const std::string_view name = names.Name(id);
        return !matches(name) || collector.Offer(id, name);
    });
}

// Every entry whose name holds `needle`; a needle with a line feed could only match across two
// names and matches nothing.
void ScanSubstring(const FileIndex& index, std::string_view needle, bool ignoreCase,
                   HitCollector& collector) {
    if (needle.find('\n') != std::string_view::npos)
        return;
    const std::string folded = ignoreCase ? FoldCase(needle) : std::string();
    if (FindByTrigrams(
            index, needle,
            [&](std::string_view name) {
                return (ignoreCase ? FindIgnoringCase(name, 0, folded)
                                   : FindWithCase(name, 0, needle)) != std::string_view::npos;
            },
            collector))
        return;
    const std::string_view arena = index.names();
    EntryLocator locator(index);
    size_t from = 1;
    while (from < arena.size()) {
        const size_t found =
            ignoreCase ? FindIgnoringCase(arena, from, folded) : FindWithCase(arena, from, needle);
        if (found == std::string_view::npos)
            return;
        size_t start = 0;
        const std::string_view name = NameAround(arena, found, start);
        if (!collector.Offer(locator.EntryStartingAt(start), name))
            return;
        from = start + name.size() + 1;
    }
}

void ScanExact(const FileIndex& index, std::string_view name, HitCollector& collector) {
    if (name.find('\n') != std::string_view::npos)
        return;
    if (FindByTrigrams(
            index, name, [&](std::string_view candidate) { return candidate == name; }, collector))
        return;
    const std::string needle = "\n" + std::string(name) + "\n";
    const std::string_view arena = index.names();
    EntryLocator locator(index);
    size_t from = 0;
    while (from < arena.size()) {
        const size_t found = FindWithCase(arena, from, needle);
        if (found == std::string_view::npos)
            return;
        const size_t start = found + 1;
        if (!collector.Offer(locator.EntryStartingAt(start), arena.substr(start, name.size())))
            return;
        from = start + name.size(); // the line feed that ends this name starts the next one
    }
}

// Where the first match at or after `from` starts, in the arena searched as lines (so that ^ and
// $ anchor at the ends of each name and no match reaches from one name into the next); npos when
// there is none before `end`.
class LineMatcher {
  public:
    virtual ~LineMatcher() = default;
    virtual size_t Find(std::string_view arena, size_t from, size_t end) const = 0;
};

class PosixLines : public LineMatcher {
  public:
    explicit PosixLines(const regex_t& re) : re_(re) {}
    size_t Find(std::string_view arena, size_t from, size_t end) const override {
        regmatch_t match[1];
        match[0].rm_so = static_cast<regoff_t>(from);
        match[0].rm_eo = static_cast<regoff_t>(end);
        if (regexec(&re_, arena.data(), 1, match, REG_STARTEND) != 0)
            return std::string_view::npos;
        return static_cast<size_t>(match[0].rm_so);
    }

  private:
    const regex_t& re_;
};

class Re2Lines : public LineMatcher {
  public:
    explicit Re2Lines(const RE2& re) : re_(re) {}
    size_t Find(std::string_view arena, size_t from, size_t end) const override {
        re2::StringPiece match;
        if (!re_.Match(re2::StringPiece(arena.data(), arena.size()), from, end, RE2::UNANCHORED,
                       &match, 1))
            return std::string_view::npos;
        return static_cast<size_t>(match.data() - arena.data());
    }

  private:
    const RE2& re_;
};

// Calls `each(start, name)` for the names in [from, end) that hold a match, in order, until it
// returns false. `end` is the line feed after the last name searched (a match there is one at
// the end of that name).
template <typename Each>
void ForEachMatchingName(const LineMatcher& matcher, std::string_view arena, size_t from,
                         size_t end, Each each) {
    // An empty last name starts at `end`.
    while (from <= end) {
        const size_t found = matcher.Find(arena, from, end);
        if (found == std::string_view::npos)
            return;
        size_t start = 0;
        const std::string_view name = NameAround(arena, std::min(found, end), start);
        if (!each(start, name))
            return;
        from = start + name.size() + 1;
    }
}

// A search that reads every name, in parallel over the arena in slices where it is large: the
// slices' matches are offered in order, and no slice is started far ahead of the one offered.
// `re2`: the matcher's expression, of which each thread compiles its own (threads sharing one RE2
// contend for the lock of its automaton's cache); null: one thread.
void ScanLines(const FileIndex& index, const LineMatcher& matcher, const RE2* re2,
               size_t parallelFrom, HitCollector& collector) {
    const std::string_view arena = index.names();
    // The last line feed ends the search: the empty line after it is no name.
    const size_t end = arena.size() - 1;
    EntryLocator locator(index);
    auto offer = [&](size_t start, std::string_view name) {
        return collector.Offer(locator.EntryStartingAt(start), name);
    };
    const size_t threads = re2 ? RegexScanThreads() : 1;
    if (threads < 2 || end < parallelFrom || end < 2) {
        ForEachMatchingName(matcher, arena, 1, end, offer);
        return;
    }
    // The first names in this thread: a pattern whose hits come early needs no other.
    size_t head = std::min<size_t>(end / 8, size_t{2} << 20);
    if (const void* lf = std::memchr(arena.data() + head, '\n', end - head))
        head = static_cast<size_t>(static_cast<const char*>(lf) - arena.data());
    else
        head = end;
    bool full = false;
    ForEachMatchingName(matcher, arena, 1, head, [&](size_t start, std::string_view name) {
        full = !offer(start, name);
        return !full;
    });
    if (full || head >= end)
        return;
    // Slices end at a line feed. Small slices first, so that a pattern whose hits come early has not read far when maxhits
    // stops it, then larger ones, so that a search of the whole arena keeps every thread busy.
    const size_t largest = std::clamp<size_t>(end / (8 * threads), 1024, size_t{4} << 20);
    size_t slice = std::min<size_t>(largest, 64 << 10);
    std::vector<size_t> bounds = {head + 1};
    while (bounds.back() <= end) {
        size_t to = std::min(bounds.back() + slice, end);
        slice = std::min(slice * 2, largest);
        const void* lf = std::memchr(arena.data() + to, '\n', arena.size() - to);
        to = lf ? static_cast<size_t>(static_cast<const char*>(lf) - arena.data()) : end;
        bounds.push_back(std::min(to, end) + 1);
    }
    const size_t slices = bounds.size() - 1;
    struct Found {
        std::vector<size_t> starts;
        std::vector<std::string_view> names;
        bool done = false;
    };
    std::vector<Found> found(slices);
    std::mutex mutex;
    std::condition_variable changed;
    size_t next = 0, offered = 0;
    bool stop = false;
    const size_t window = 2 * threads;
    auto work = [&] {
        std::unique_ptr<RE2> own;
        std::unique_ptr<Re2Lines> ownLines;
        for (;;) {
            size_t k;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return stop || next >= slices || next < offered + window; });
                if (stop || next >= slices)
                    return;
                k = next++;
            }
            if (!own) {
                own = std::make_unique<RE2>(re2->pattern(), re2->options());
                ownLines = std::make_unique<Re2Lines>(*own);
            }
            Found mine;
            ForEachMatchingName(*ownLines, arena, bounds[k], bounds[k + 1] - 1,
                                [&](size_t start, std::string_view name) {
                                    mine.starts.push_back(start);
                                    mine.names.push_back(name);
                                    return true;
                                });
            std::lock_guard<std::mutex> lock(mutex);
            mine.done = true;
            found[k] = std::move(mine);
            changed.notify_all();
        }
    };
    std::vector<std::thread> pool;
    for (size_t t = 0; t < threads; ++t)
        pool.emplace_back(work);
    for (size_t k = 0; k < slices && !full; ++k) {
        Found slice;
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return found[k].done; });
            slice = std::move(found[k]);
        }
        for (size_t i = 0; i < slice.starts.size() && !full; ++i)
            full = !offer(slice.starts[i], slice.names[i]);
        std::lock_guard<std::mutex> lock(mutex);
        offered = k + 1;
        stop = full;
        changed.notify_all();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
        changed.notify_all();
    }
    for (std::thread& t : pool)
        t.join();
}

struct CompiledPosix {
    regex_t re;
    ~CompiledPosix() { regfree(&re); }
};

// RE2 where the pattern translates exactly and RE2 takes it, else regexec. The candidates of the
// pattern's literals through the trigram index where there is one and they are long enough, else
// every name.
std::string ScanRegex(const FileIndex& index, const std::string& pattern, size_t parallelFrom,
                      HitCollector& collector) {
    CompiledPosix posix;
    const int rc = regcomp(&posix.re, pattern.c_str(), REG_NEWLINE);
    if (rc != 0) {
        char message[256];
        regerror(rc, &posix.re, message, sizeof message);
        return message[0] ? message : "bad regular expression";
    }
    // A line feed in the pattern could match between two names: such a pattern reads the arena.
    const bool oneLine = pattern.find('\n') == std::string::npos &&
                         std::strlen(pattern.c_str()) == pattern.size();
    const TranslatedRegex translated = oneLine ? TranslateBasicRegex(pattern) : TranslatedRegex{};
    std::unique_ptr<RE2> re2;
    if (translated.exact) {
        RE2::Options options;
        options.set_encoding(RE2::Options::EncodingLatin1);
        options.set_never_nl(true);
        options.set_log_errors(false);
        re2 = std::make_unique<RE2>(translated.re2, options);
        if (!re2->ok())
            re2.reset();
    }
    const PosixLines posixLines(posix.re);
    std::unique_ptr<Re2Lines> re2Lines = re2 ? std::make_unique<Re2Lines>(*re2) : nullptr;
    const LineMatcher& matcher =
        re2Lines ? static_cast<const LineMatcher&>(*re2Lines) : posixLines;
    if (oneLine) {
        const std::string_view arena = index.names();
        AscendingNames names(index);
        const bool answered = ForEachCandidate(index, translated.literals, [&](uint32_t id) {
            const std::string_view name = names.Name(id);
            if (name.data() < arena.data() || name.data() >= arena.data() + arena.size())
                return true;
            // The name as a line of the arena, as the scan sees it.
            const size_t start = static_cast<size_t>(name.data() - arena.data());
            const size_t hit = matcher.Find(arena, start, start + name.size());
            return hit == std::string_view::npos || collector.Offer(id, name);
        });
        if (answered)
            return {};
    }
    ScanLines(index, matcher, re2.get(), parallelFrom, collector);
    return {};
}

} // namespace

size_t RegexScanThreads() {
    return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
}

std::optional<SearchMethod> SearchMethodNamed(std::string_view name) {
    for (const MethodName& m : methodNames)
        if (m.name.size() == name.size() &&
            strncasecmp(m.name.data(), name.data(), name.size()) == 0)
            return m.method;
    return std::nullopt;
}

std::string_view SearchMethodName(SearchMethod method) {
    for (const MethodName& m : methodNames)
        if (m.method == method)
            return m.name;
    return "sub";
}

// Tries the name as it stands, then once more without a leading r. "rsize" fails the first pass
// and matches "size" in the second, which sets reversed; "rrsize" fails both.
std::optional<SortOrder> SortOrderNamed(std::string_view name) {
    SortOrder order;
    std::string_view base = name;
    for (int pass = 0; pass < 2; ++pass) {
        for (const SortName& s : sortNames)
            if (s.name.size() == base.size() &&
                strncasecmp(s.name.data(), base.data(), base.size()) == 0) {
                order.key = s.key;
                order.reversed = pass == 1 && s.key != SortKey::None;
                return order;
            }
        if (base.empty() || (base.front() != 'r' && base.front() != 'R'))
            break;
        base.remove_prefix(1);
    }
    return std::nullopt;
}

SearchResult Search(const FileIndex& index, const Query& query) {
    SearchResult result;
    if (query.maxHits == 0 || query.pattern.empty())
        return result;
    auto run = [&](SearchMethod method) {
        HitCollector collector(index, query);
        switch (method) {
        case SearchMethod::Exact:
            ScanExact(index, query.pattern, collector);
            break;
        case SearchMethod::Sub:
            ScanSubstring(index, query.pattern, true, collector);
            break;
        case SearchMethod::SubCase:
            ScanSubstring(index, query.pattern, false, collector);
            break;
        case SearchMethod::Regex:
            result.regexError = ScanRegex(index, query.pattern, query.parallelFrom, collector);
            break;
        default:
            break;
        }
        result.hits = std::move(collector.hits);
    };
    switch (query.method) {
    case SearchMethod::ExactSub:
    case SearchMethod::ExactSubCase:
    case SearchMethod::ExactRegex:
        run(SearchMethod::Exact);
        if (result.hits.empty())
            run(query.method == SearchMethod::ExactSub       ? SearchMethod::Sub
                : query.method == SearchMethod::ExactSubCase ? SearchMethod::SubCase
                                                             : SearchMethod::Regex);
        break;
    default:
        run(query.method);
        break;
    }
    return result;
}

void SortHits(const FileIndex& index, std::vector<uint32_t>& hits, SortOrder order) {
    if (order.key == SortKey::None)
        return;
    // The keys once per hit: an entry's name and host are looked up, not stored with it.
    struct Keyed {
        uint32_t id;
        uint64_t number;
        // A view of text held elsewhere, so the index must stay unchanged until the sort is done.
        std::string_view text;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(hits.size());
    for (uint32_t id : hits) {
        const Entry e = index.entry(id);
        Keyed k{id, 0, {}};
        switch (order.key) {
        case SortKey::Hostname:
            k.text = index.host(index.HostOf(e)).name;
            break;
        case SortKey::Time:
            k.number = e.mtime;
            break;
        case SortKey::Size:
            k.number = e.size;
            break;
        case SortKey::Filename:
            k.text = index.name(e);
            break;
        case SortKey::None:
            break;
        }
        keyed.push_back(k);
    }
    // Names compare byte by byte, so "README" sorts before "emacs". Numbers compare with > to put
    // the newest or largest first.
    auto less = [&](const Keyed& x, const Keyed& y) {
        switch (order.key) {
        case SortKey::Hostname:
        case SortKey::Filename:
            return x.text < y.text;
        case SortKey::Time:
        case SortKey::Size:
            return x.number > y.number;
        case SortKey::None:
            break;
        }
        return false;
    };
    // Swaps the operands instead of reversing the sorted list, which would also turn ties round.
    // Sizes 5, 9, 5 for ids 1, 2, 3 give 2, 1, 3 by size and 1, 3, 2 reversed.
    if (order.reversed)
        std::stable_sort(keyed.begin(), keyed.end(),
                         [&](const Keyed& a, const Keyed& b) { return less(b, a); });
    else
        std::stable_sort(keyed.begin(), keyed.end(), less);
    for (size_t i = 0; i < hits.size(); ++i)
        hits[i] = keyed[i].id;
}

std::vector<std::string> SplitColonList(std::string_view list) {
    std::vector<std::string> items;
    size_t from = 0;
    // `from` may equal the size, which covers an empty list or a closing colon; that last empty
    // item is dropped below. "ca: mx ::uk" gives ca, mx and uk.
    while (from <= list.size()) {
        size_t colon = list.find(':', from);
        if (colon == std::string_view::npos)
            colon = list.size();
        std::string_view item = list.substr(from, colon - from);
        while (!item.empty() && item.front() == ' ')
            item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ')
            item.remove_suffix(1);
        if (!item.empty())
            items.emplace_back(item);
        from = colon + 1;
    }
    return items;
}

// Plain range checks, so the locale has no influence and the length stays the same.
std::string LowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace trovanda::archie
