#include "archie/search.h"

#include "archie/case_search.h"
#include "archie/trigram_index.h"

#include <algorithm>
#include <cstring>
#include <regex.h>
#include <strings.h>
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

bool ContainsFolded(std::string_view haystack, const std::string& foldedNeedle) {
    return FindIgnoringCase(haystack, 0, foldedNeedle) != std::string_view::npos;
}

// Collects hits from candidates offered in listing order, applying restrictions and limits.
class HitCollector {
  public:
    HitCollector(const FileIndex& index, const Query& query) : index_(index), query_(query) {
        if (!query.domains.empty()) {
            hostAllowed_.resize(index.HostCount());
            for (uint32_t h = 0; h < index.HostCount(); ++h)
                hostAllowed_[h] = std::any_of(
                    query.domains.begin(), query.domains.end(),
                    [&](const std::string& d) { return EndsWithDomain(index.host(h).name, d); });
        }
        for (const std::string& p : query.paths)
            if (!p.empty())
                foldedPaths_.push_back(LowerCase(p));
        if (!foldedPaths_.empty())
            directoryAllowed_.assign(index.DirectoryCount(), -1);
    }

    // False once no more hits can be taken.
    bool Offer(uint32_t id, std::string_view name) {
        if (!hostAllowed_.empty() || !directoryAllowed_.empty()) {
            const Entry e = index_.entry(id);
            if (!hostAllowed_.empty() && !hostAllowed_[index_.HostOf(e)])
                return true;
            if (!directoryAllowed_.empty() && !DirectoryOk(e.directory))
                return true;
        }
        auto [it, added] = perName_.try_emplace(name, 0);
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
        return hits.size() < query_.maxHits;
    }

    std::vector<uint32_t> hits;

  private:
    bool DirectoryOk(uint32_t directory) {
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
    std::vector<char> hostAllowed_;
    std::vector<std::string> foldedPaths_;
    std::vector<int8_t> directoryAllowed_;
    std::unordered_map<std::string_view, size_t> perName_;
};

// The name around arena position `at`: from the line feed before it to the one after it.
std::string_view NameAround(std::string_view arena, size_t at, size_t& start) {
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

// The arena is searched as lines, so ^ and $ anchor at the ends of each name and no match can
// reach from one name into the next.
std::string ScanRegex(const FileIndex& index, const std::string& pattern, HitCollector& collector) {
    regex_t re;
    const int rc = regcomp(&re, pattern.c_str(), REG_NEWLINE);
    if (rc != 0) {
        char message[256];
        regerror(rc, &re, message, sizeof message);
        regfree(&re);
        return message[0] ? message : "bad regular expression";
    }
    const std::string_view arena = index.names();
    const size_t end = arena.size();
    EntryLocator locator(index);
    size_t from = 1;
    while (from < end) {
        regmatch_t match[1];
        match[0].rm_so = static_cast<regoff_t>(from);
        match[0].rm_eo = static_cast<regoff_t>(end);
        if (regexec(&re, arena.data(), 1, match, REG_STARTEND) != 0)
            break;
        size_t start = 0;
        const std::string_view name =
            NameAround(arena, std::min(static_cast<size_t>(match[0].rm_so), end - 1), start);
        if (name.empty() && start >= end)
            break;
        if (!collector.Offer(locator.EntryStartingAt(start), name))
            break;
        from = start + name.size() + 1;
    }
    regfree(&re);
    return {};
}

} // namespace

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
            result.regexError = ScanRegex(index, query.pattern, collector);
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

std::string LowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace trovanda::archie
