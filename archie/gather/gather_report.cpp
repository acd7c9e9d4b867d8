/*
 * Turns the numbers of a gather into text for people: byte counts, the live progress line, a log
 * line per site and the closing table. The functions keep no state and print nothing; they return
 * strings, and the caller chooses the stream. The progress line uses ShortBytes, while the log
 * line and the table give exact byte counts.
 */
#include "archie/gather/gather_report.h"

#include <algorithm>
#include <cstdio>

namespace trovanda::archie::gather {

std::string ShortBytes(uint64_t bytes) {
    char text[32];
    if (bytes < 1000)
        std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
    else if (bytes < 1000 * 1000)
        std::snprintf(text, sizeof text, "%.1f kB", static_cast<double>(bytes) / 1e3);
    else if (bytes < uint64_t{1000} * 1000 * 1000)
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    else
        std::snprintf(text, sizeof text, "%.2f GB", static_cast<double>(bytes) / 1e9);
    return text;
}

std::string ProgressLine(const GatherProgress& progress, size_t width) {
    std::string line = std::to_string(progress.done) + " of " + std::to_string(progress.total) +
                       " sites, " + ShortBytes(progress.bytes);
    for (size_t i = 0; i < progress.running.size(); ++i) {
        line += i == 0 ? "; now " : ", ";
        line += progress.running[i].first;
        // A site with no entries so far is shown by name alone.
        if (progress.running[i].second)
            line += " (" + std::to_string(progress.running[i].second) + " entries)";
    }
    // Keeps the last column free so the line does not wrap, since the redraw clears only one row.
    // At width 80, a longer line becomes 76 characters and "...", 79 in all.
    if (width > 1 && line.size() > width - 1)
        line = line.substr(0, width - 4) + "...";
    return line;
}

std::string SiteLogLine(const SiteResult& result) {
    char line[256];
    std::snprintf(line, sizeof line, "%s: %s, %llu entries, %llu bytes, %.1f s",
                  result.site.c_str(), OutcomeName(result.outcome),
                  static_cast<unsigned long long>(result.entries),
                  static_cast<unsigned long long>(result.bytes), result.seconds);
    std::string text = line;
    // The detail is joined outside the fixed buffer, so its length is not bound by it. A failure
    // reads ": reason", other outcomes " (note)".
    if (!result.detail.empty())
        text += result.outcome == SiteOutcome::Failed ? ": " + result.detail
                                                      : " (" + result.detail + ")";
    return text;
}

std::string SummaryTable(const std::vector<SiteResult>& results) {
    // Starts at the length of the heading "site", so short names do not push the columns out of
    // line.
    size_t nameWidth = 4;
    for (const SiteResult& result : results)
        nameWidth = std::max(nameWidth, result.site.size());
    std::string table;
    char line[512];
    std::snprintf(line, sizeof line, "%-*s  %-9s  %10s  %12s  %8s  %s\n",
                  static_cast<int>(nameWidth), "site", "result", "entries", "bytes", "time",
                  "notes");
    table += line;
    size_t failures = 0;
    for (const SiteResult& result : results) {
        if (result.outcome == SiteOutcome::Failed)
            ++failures;
        // Widths must match the heading above: "%6.1f s" takes 6 + 2 = 8 columns, the "%8s" of
        // "time".
        std::snprintf(line, sizeof line, "%-*s  %-9s  %10llu  %12llu  %6.1f s  ",
                      static_cast<int>(nameWidth), result.site.c_str(),
                      OutcomeName(result.outcome),
                      static_cast<unsigned long long>(result.entries),
                      static_cast<unsigned long long>(result.bytes), result.seconds);
        table += line;
        table += result.detail;
        table += '\n';
    }
    if (failures == 0)
        table += "every site (" + std::to_string(results.size()) + ") is up to date\n";
    else
        table += std::to_string(failures) + " of " + std::to_string(results.size()) +
                 " sites failed; their previous listings are kept\n";
    return table;
}

} // namespace trovanda::archie::gather
