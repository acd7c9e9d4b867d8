/*
 * Turns the text of a sites file, or a single URL, into Site records. In ParseSitesFile a site
 * line opens a record and the lines after it fill that record, the last in `file.sites`. Errors
 * are collected and parsing goes on, so the list can hold faulty sites and `errors` must be looked
 * at before it is used. SiteFromUrl stops at its first error instead. Both rely on IsSiteName and
 * UrlScheme, so they accept the same names and schemes.
 */
#include "archie/gather/sites_file.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <sstream>

namespace trovanda::archie::gather {
namespace {

std::string Trim(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

// "123", "64K", "2M", "4G" (binary multiples).
std::optional<uint64_t> ParseAmount(const std::string& text, bool allowSuffix) {
    if (text.empty())
        return std::nullopt;
    uint64_t value = 0;
    // from_chars takes no minus sign here and reports overflow, so "-1" and numbers beyond 64 bits
    // are refused.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data())
        return std::nullopt;
    const std::string suffix(end, text.data() + text.size());
    if (suffix.empty())
        return value;
    if (!allowSuffix || suffix.size() != 1)
        return std::nullopt;
    const char unit = static_cast<char>(std::toupper(static_cast<unsigned char>(suffix[0])));
    const int shift = unit == 'K' ? 10 : unit == 'M' ? 20 : unit == 'G' ? 30 : unit == 'T' ? 40 : 0;
    // Tested before the shift, which would silently lose high bits. 64K gives 64 << 10 = 65536;
    // with T the largest value is 16777215, so 16777216T is refused. A shift of 0 marks an unknown
    // unit.
    if (shift == 0 || value > (UINT64_MAX >> shift))
        return std::nullopt;
    return value << shift;
}

bool IsWalkScheme(const std::string& scheme) {
    return scheme == "ftp" || scheme == "http" || scheme == "https";
}

} // namespace

// The name becomes part of file names in the listings directory, so '/' is not allowed, and a
// leading '.' is left to the part and state files.
bool IsSiteName(const std::string& name) {
    if (name.empty() || name.size() > 255 || name[0] == '.')
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
    });
}

// The scheme comes back in lower case, or empty when it is not one of the three; callers use the
// empty result to refuse a URL.
std::string UrlScheme(const std::string& url) {
    const size_t colon = url.find("://");
    if (colon == std::string::npos)
        return "";
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return IsWalkScheme(scheme) ? scheme : "";
}

std::string UrlHost(const std::string& url) {
    const size_t start = url.find("://");
    if (start == std::string::npos)
        return "";
    std::string authority = url.substr(start + 3);
    // The path is cut first, since it may hold '@' or ':' of its own. What follows the scheme in
    // "user@host:21/pub" shrinks to "user@host:21", then "host:21", then "host".
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const size_t at = authority.rfind('@'); at != std::string::npos)
        authority.erase(0, at + 1);
    // A bracketed IPv6 host has colons inside, so it is taken out before the port is cut; without
    // a closing bracket the host is empty.
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        return close == std::string::npos ? "" : authority.substr(1, close - 1);
    }
    return authority.substr(0, authority.find(':'));
}

std::optional<Site> SiteFromUrl(const std::string& url, const std::string& name,
                                std::string& error) {
    if (UrlScheme(url).empty()) {
        error = "\"" + url + "\" is not an ftp://, http:// or https:// URL";
        return std::nullopt;
    }
    Site site;
    site.url = url;
    site.name = name.empty() ? UrlHost(url) : name;
    // A name taken from the host is tested too: an IPv6 host has colons, so such a URL needs a
    // name given with it.
    if (!IsSiteName(site.name)) {
        error = "\"" + site.name +
                "\" cannot name a site (letters, digits, '.', '-' and '_'; not starting with '.')";
        return std::nullopt;
    }
    // The search starts after "://" so that its slashes are not taken for the path. No path, or
    // one ending in '/', means a walk; "/pub/ls-lR.gz" means a listing.
    const size_t pathStart = url.find('/', url.find("://") + 3);
    const std::string path = pathStart == std::string::npos ? "/" : url.substr(pathStart);
    site.walk = path.empty() || path.back() == '/';
    return site;
}

SitesFile ParseSitesFile(const std::string& text) {
    SitesFile file;
    std::istringstream lines(text);
    std::string raw;
    size_t number = 0;
    bool haveUrl = false;
    auto fail = [&](const std::string& what) {
        file.errors.push_back("line " + std::to_string(number) + ": " + what);
    };
    // Called when the next site line comes and once more after the loop, without which the last
    // site would go unchecked.
    auto endSite = [&](size_t line) {
        if (!file.sites.empty() && !haveUrl)
            file.errors.push_back("line " + std::to_string(line) + ": site " +
                                  file.sites.back().name + " has no listing or walk line");
    };
    while (std::getline(lines, raw)) {
        ++number;
        const std::string line = Trim(raw);
        if (line.empty() || line[0] == '#')
            continue;
        const size_t gap = line.find_first_of(" \t");
        const std::string key = line.substr(0, gap);
        const std::string value = gap == std::string::npos ? "" : Trim(line.substr(gap));
        if (key == "site") {
            endSite(number - 1);
            if (!IsSiteName(value)) {
                fail("\"" + value + "\" cannot name a site (letters, digits, '.', '-' and '_')");
            } else if (std::any_of(file.sites.begin(), file.sites.end(),
                                   [&](const Site& s) { return s.name == value; })) {
                fail("site " + value + " is named twice");
            }
            // Added even when its name was refused, so that the lines below go to this site and
            // not to the one before.
            file.sites.push_back(Site{});
            file.sites.back().name = value;
            haveUrl = false;
            continue;
        }
        if (file.sites.empty()) {
            fail("\"" + key + "\" before the first site line");
            continue;
        }
        Site& site = file.sites.back();
        if (value.empty()) {
            fail(key + " needs a value");
        } else if (key == "address") {
            site.address = value;
        } else if (key == "ca") {
            site.caFile = value;
        } else if (key == "listing" || key == "walk") {
            if (haveUrl)
                fail("site " + site.name + " has a second listing or walk line");
            else if (UrlScheme(value).empty())
                fail("\"" + value + "\" is not an ftp://, http:// or https:// URL");
            // Stored after an error too; `haveUrl` then keeps endSite from reporting that the line
            // is missing.
            site.url = value;
            site.walk = key == "walk";
            haveUrl = true;
        } else if (key == "depth" || key == "entries" || key == "bytes" || key == "time" ||
                   key == "stall") {
            const auto amount = ParseAmount(value, key == "bytes" || key == "entries");
            // Depth shares the limit of 1000000 with the two times, which keeps the casts to int
            // in range; of these three only depth may be 0.
            const bool seconds = key == "time" || key == "stall" || key == "depth";
            if (!amount || (seconds && (*amount > 1000000 || (*amount == 0 && key != "depth"))))
                fail(key + " needs a number, not \"" + value + "\"");
            else if (key == "depth")
                site.bounds.depth = static_cast<int>(*amount);
            else if (key == "entries")
                site.bounds.entries = *amount;
            else if (key == "bytes")
                site.bounds.bytes = *amount;
            else if (key == "time")
                site.bounds.seconds = static_cast<int>(*amount);
            else
                site.bounds.stallSeconds = static_cast<int>(*amount);
        } else {
            fail("unknown key \"" + key + "\"");
        }
    }
    endSite(number);
    return file;
}

} // namespace trovanda::archie::gather
