/*
 * Stores a site's state as text, one key, a space and its value to a line, and reads it back.
 * Unknown keys and lines without a space are skipped, and absent keys keep their defaults. Writing
 * goes through a second file and a rename, so a failed write leaves the earlier state readable.
 */
#include "archie/gather/site_state.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace trovanda::archie::gather {

std::optional<SiteState> ReadSiteState(const std::string& path) {
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    SiteState state;
    std::string line;
    while (std::getline(in, line)) {
        // Only the first space divides the line, so a value may hold spaces itself.
        const size_t gap = line.find(' ');
        if (gap == std::string::npos)
            continue;
        const std::string key = line.substr(0, gap), value = line.substr(gap + 1);
        try {
            if (key == "url")
                state.url = value;
            else if (key == "etag")
                state.etag = value;
            else if (key == "modified")
                state.modified = std::stoll(value);
            else if (key == "updated")
                state.updated = std::stoll(value);
            else if (key == "entries")
                state.entries = std::stoull(value);
        } catch (const std::exception&) {
            return std::nullopt; // a damaged state file is no state: the next fetch is whole
        }
    }
    return state;
}

bool WriteSiteState(const std::string& path, const SiteState& state) {
    const std::string part = path + ".part";
    {
        std::ofstream out(part, std::ios::trunc);
        out << "url " << state.url << "\n";
        if (!state.etag.empty())
            out << "etag " << state.etag << "\n";
        out << "modified " << state.modified << "\n"
            << "updated " << state.updated << "\n"
            << "entries " << state.entries << "\n";
        // Flushing brings write errors out while they can still be returned; the block then closes
        // the stream before the rename.
        out.flush();
        if (!out) {
            std::remove(part.c_str());
            return false;
        }
    }
    return std::rename(part.c_str(), path.c_str()) == 0;
}

} // namespace trovanda::archie::gather
