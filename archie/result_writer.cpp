#include "archie/result_writer.h"

#include "archie/archie_time.h"

#include <cstdio>
#include <strings.h>

namespace trovanda::archie {

namespace {

void Appendf(std::string& out, const char* format, auto... values) {
    char line[512];
    const int n = std::snprintf(line, sizeof line, format, values...);
    if (n < 0)
        return;
    if (static_cast<size_t>(n) < sizeof line) {
        out.append(line, static_cast<size_t>(n));
        return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), format, values...);
    big.pop_back();
    out += big;
}

std::string FullPath(std::string_view directory, std::string_view name) {
    std::string path(directory);
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    return path;
}

std::string OverlongFileLine(size_t length) {
    std::string line = "      FILE    -rw-r--r--             0  00:00  1 Jan 1994  ";
    if (line.size() < length)
        line.append(length - line.size(), 'x');
    return line + "\n";
}

std::string MachineTime(int64_t utc) {
    const CalendarTime t = CalendarOf(utc);
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02dZ", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return text;
}

} // namespace

std::optional<OutputFormat> OutputFormatNamed(std::string_view name) {
    constexpr std::pair<std::string_view, OutputFormat> names[] = {
        {"verbose", OutputFormat::Verbose},
        {"terse", OutputFormat::Terse},
        {"machine", OutputFormat::Machine},
        {"silent", OutputFormat::Silent}};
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
    if (hits.empty()) {
        if (overlongLine)
            out += OverlongFileLine(overlongLine);
        out += "\n# No matches were found.\n";
        return out;
    }
    out.reserve(hits.size() * 80);
    uint32_t lastHost = UINT32_MAX;
    uint32_t lastDirectory = UINT32_MAX;
    bool first = true;
    for (uint32_t id : hits) {
        const Entry e = index.entry(id);
        const uint32_t hostId = index.HostOf(e);
        const Host host = index.host(hostId);
        const int hostLength = static_cast<int>(host.name.size());
        const std::string_view name = index.name(e);
        const std::string_view directory = index.DirectoryPath(e.directory);
        const unsigned long long size = e.size;
        switch (format) {
        case OutputFormat::Verbose: {
            if (hostId != lastHost) {
                Appendf(out, "\nHost %.*s    (%.*s)\n", hostLength, host.name.data(),
                        static_cast<int>(host.address.size()), host.address.data());
                Appendf(out, "Last updated %s\n", ArchieTime(host.updated).c_str());
                lastHost = hostId;
                lastDirectory = UINT32_MAX;
            }
            if (e.directory != lastDirectory) {
                out += "\n    Location: ";
                out += directory;
                out += '\n';
                if (first && overlongLine)
                    out += OverlongFileLine(overlongLine);
                lastDirectory = e.directory;
            }
            const bool isDirectory = index.Kind(e) == EntryKind::Directory;
            Appendf(out, "      %s    %.*s %13llu  %12s  ", isDirectory ? "DIRECTORY" : "FILE",
                    static_cast<int>(index.mode(e).size()), index.mode(e).data(), size,
                    ArchieTime(e.mtime).c_str());
            out += name;
            out += '\n';
            break;
        }
        case OutputFormat::Terse:
            Appendf(out, "%.*s  %12s %7llu ", hostLength, host.name.data(),
                    ArchieTime(e.mtime).c_str(), size);
            out += FullPath(directory, name);
            out += '\n';
            break;
        case OutputFormat::Machine:
            Appendf(out, "%s %.*s %llu bytes %.*s ", MachineTime(e.mtime).c_str(), hostLength,
                    host.name.data(), size, static_cast<int>(index.mode(e).size()),
                    index.mode(e).data());
            out += FullPath(directory, name);
            out += '\n';
            break;
        case OutputFormat::Silent:
            break;
        }
        first = false;
    }
    return out;
}

} // namespace trovanda::archie
