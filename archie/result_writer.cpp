/*
 * Turns a list of entry ids into the text of an answer. FormatResults looks up each id in the
 * index and hands the entry to the appender of the chosen format, which adds to one shared output
 * string. Only the verbose form carries state from hit to hit, the last host and directory, and
 * writes headings when either changes. Hits are written in the order given, so a host that comes
 * up again after another one gets its heading again.
 */
#include "archie/result_writer.h"

#include "archie/archie_time.h"

#include <cstdio>
#include <strings.h>

namespace trovanda::archie {

namespace {

// Formats on the stack first and on the heap only for long text, so long values are not cut off.
// The second pass can reuse the arguments because temporaries behind pointers such as
// ArchieTime(...).c_str() live until the whole call ends.
void Appendf(std::string& out, const char* format, auto... values) {
    char line[512];
    const int n = std::snprintf(line, sizeof line, format, values...);
    if (n < 0)
        return;
    // snprintf returns the length without the closing NUL: 511 characters still fit here, 512 do
    // not.
    if (static_cast<size_t>(n) < sizeof line) {
        out.append(line, static_cast<size_t>(n));
        return;
    }
    // The extra byte takes the NUL that snprintf writes; pop_back then drops it.
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), format, values...);
    big.pop_back();
    out += big;
}

// Adds a slash only where one is missing: "/pub" and "/pub/" both give "/pub/README", an empty
// directory gives "/README".
std::string FullPath(std::string_view directory, std::string_view name) {
    std::string path(directory);
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    return path;
}

// `length` leaves out the line feed. A length below that of the fixed columns does not shorten
// them.
std::string OverlongFileLine(size_t length) {
    std::string line = "      FILE    -rw-r--r--             0  00:00  1 Jan 1994  ";
    if (line.size() < length)
        line.append(length - line.size(), 'x');
    return line + "\n";
}

// Fixed-width digits, so 00:25 on 4 April 1994 becomes "19940404002500Z".
std::string MachineTime(int64_t utc) {
    const CalendarTime t = CalendarOf(utc);
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02dZ", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return text;
}

// The host and directory whose headings the verbose listing wrote last.
struct VerboseHeadings {
    // UINT32_MAX stands for "none yet", which makes the first hit write both headings.
    uint32_t host = UINT32_MAX;
    uint32_t directory = UINT32_MAX;
};

// A new host gets its heading and starts its directories anew; a new directory gets its
// Location line, followed on the first hit by the over-long line when one is asked for.
void AppendVerboseHeadings(std::string& out, const FileIndex& index, const Entry& e,
                           VerboseHeadings& last, size_t overlongLine) {
    const uint32_t hostId = index.HostOf(e);
    if (hostId != last.host) {
        const Host host = index.host(hostId);
        Appendf(out, "\nHost %.*s    (%.*s)\n", static_cast<int>(host.name.size()),
                host.name.data(), static_cast<int>(host.address.size()), host.address.data());
        Appendf(out, "Last updated %s\n", ArchieTime(host.updated).c_str());
        last.host = hostId;
        // Forces a Location line under the new host, whatever directory came last.
        last.directory = UINT32_MAX;
    }
    if (e.directory != last.directory) {
        out += "\n    Location: ";
        out += index.DirectoryPath(e.directory);
        out += '\n';
        if (overlongLine)
            out += OverlongFileLine(overlongLine);
        last.directory = e.directory;
    }
}

void AppendVerboseEntry(std::string& out, const FileIndex& index, const Entry& e) {
    const bool isDirectory = index.Kind(e) == EntryKind::Directory;
    const unsigned long long size = e.size;
    Appendf(out, "      %s    %.*s %13llu  %12s  ", isDirectory ? "DIRECTORY" : "FILE",
            static_cast<int>(index.mode(e).size()), index.mode(e).data(), size,
            ArchieTime(e.mtime).c_str());
    out += index.name(e);
    out += '\n';
}

void AppendTerseEntry(std::string& out, const FileIndex& index, const Entry& e) {
    const Host host = index.host(index.HostOf(e));
    const unsigned long long size = e.size;
    Appendf(out, "%.*s  %12s %7llu ", static_cast<int>(host.name.size()), host.name.data(),
            ArchieTime(e.mtime).c_str(), size);
    out += FullPath(index.DirectoryPath(e.directory), index.name(e));
    out += '\n';
}

// A line reads "19920106230000Z ftp.uni-bremen.de 100503 bytes -rw-rw-r--
// /pub/misc/database/requiem.tar.gz".
void AppendMachineEntry(std::string& out, const FileIndex& index, const Entry& e) {
    const Host host = index.host(index.HostOf(e));
    const unsigned long long size = e.size;
    Appendf(out, "%s %.*s %llu bytes %.*s ", MachineTime(e.mtime).c_str(),
            static_cast<int>(host.name.size()), host.name.data(), size,
            static_cast<int>(index.mode(e).size()), index.mode(e).data());
    out += FullPath(index.DirectoryPath(e.directory), index.name(e));
    out += '\n';
}

} // namespace

std::optional<OutputFormat> OutputFormatNamed(std::string_view name) {
    constexpr std::pair<std::string_view, OutputFormat> names[] = {
        {"verbose", OutputFormat::Verbose},
        {"terse", OutputFormat::Terse},
        {"machine", OutputFormat::Machine},
        {"silent", OutputFormat::Silent}};
    // Comparing sizes first rules out prefixes such as "ver" and keeps strncasecmp inside both
    // views, which need not end in a NUL.
    for (const auto& [text, format] : names)
        if (text.size() == name.size() && strncasecmp(text.data(), name.data(), name.size()) == 0)
            return format;
    return std::nullopt;
}

std::string SearchTypeLine(std::string_view method, std::string_view domain,
                           std::string_view path) {
    std::string line = "# Search type: " + std::string(method);
    if (!domain.empty())
        line += ", Domain: " + std::string(domain);
    if (!path.empty())
        line += ", Path: " + std::string(path);
    return line + ".\n";
}

std::string FormatResults(const FileIndex& index, const std::vector<uint32_t>& hits,
                          OutputFormat format, size_t overlongLine) {
    std::string out;
    // Without hits the format plays no part: even Silent gets the no-match line.
    if (hits.empty()) {
        if (overlongLine)
            out += OverlongFileLine(overlongLine);
        out += "\n# No matches were found.\n";
        return out;
    }
    out.reserve(hits.size() * 80);
    VerboseHeadings headings;
    bool first = true;
    for (uint32_t id : hits) {
        const Entry e = index.entry(id);
        switch (format) {
        case OutputFormat::Verbose:
            // The first hit always opens a Location, so passing the length only then yields the
            // over-long line once.
            AppendVerboseHeadings(out, index, e, headings, first ? overlongLine : 0);
            AppendVerboseEntry(out, index, e);
            break;
        case OutputFormat::Terse:
            AppendTerseEntry(out, index, e);
            break;
        case OutputFormat::Machine:
            AppendMachineEntry(out, index, e);
            break;
        case OutputFormat::Silent:
            break;
        }
        first = false;
    }
    return out;
}

} // namespace trovanda::archie
