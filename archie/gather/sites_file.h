// The sites a gather brings up to date, read from a sites file or made from one URL.
//
// A sites file is blocks of "key value" lines; a block starts with "site NAME" and ends at the
// next "site" line or the end of the file. "#" starts a comment line; blank lines are ignored.
//
//     site ftp.mirror.example          the host name the answers show
//     address 192.0.2.10               optional: the address the answers show
//     listing https://ftp.mirror.example/debian/ls-lR.gz
//                                      a published listing (ls-lR, ls-lR.gz, ls-lR.Z), or:
//     walk ftp://ftp.mirror.example/pub/
//                                      a tree to list (ftp://, http://, https://), with bounds:
//     depth 12                         directories below the top entered at most (20)
//     entries 2000000                  entries at most (5,000,000)
//     bytes 2G                         bytes transferred at most (K, M, G; 4G)
//     time 3600                        seconds the site may take (3600)
//     stall 60                         seconds without a byte before it is given up (60)
//     ca /etc/trovanda/mirror-ca.pem   HTTPS: the certificates to trust for this site, in place
//                                      of the system's (a private mirror's own authority)
//
// The name becomes the listing's file name (NAME.ls-lR.gz), so it may hold only letters,
// digits, '.', '-' and '_', and may not start with '.'.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trovanda::archie::gather {

struct SiteBounds {
    int depth = 20;
    uint64_t entries = 5000000;
    uint64_t bytes = uint64_t{4} << 30;
    int seconds = 3600;
    int stallSeconds = 60;
};

struct Site {
    std::string name;
    std::string address; // empty: none given
    std::string url;
    bool walk = false; // the URL is a tree to list, not a listing file
    std::string caFile; // empty: the system's certificate authorities
    SiteBounds bounds;
};

struct SitesFile {
    std::vector<Site> sites;
    std::vector<std::string> errors; // "line N: what is wrong"; the file is refused when any
};

SitesFile ParseSitesFile(const std::string& text);

// The site of one URL: a listing when its last path segment names a file, else a tree to walk.
// The name is `name`, or the URL's host when it is empty. nullopt with `error` set for a URL of
// another scheme or a name that cannot be a file name.
std::optional<Site> SiteFromUrl(const std::string& url, const std::string& name,
                                std::string& error);

// True when `name` may name a site (and so a listing file).
bool IsSiteName(const std::string& name);

// The scheme ("ftp", "http", "https"), lower case, or empty for another URL.
std::string UrlScheme(const std::string& url);
// The host of a URL, without user, port and brackets; empty when there is none.
std::string UrlHost(const std::string& url);

} // namespace trovanda::archie::gather
