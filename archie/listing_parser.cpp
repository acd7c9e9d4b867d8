/*
 * Turns ls-lR text into hosts, directories and entries of an IndexBuilder. LoadListings picks the
 * files and reads them one after another; for each, the text comes from ReadListingTextWhile in
 * pieces that go to ListingReader::Feed, which joins them into lines, and Line decides whether a
 * line is a header, an entry or a directory. The index is written while reading, so a failure is
 * undone by rolling back to a mark: one taken before the file, or one taken before the host being
 * read. The LoadReport is put back along with the index, so that its counts match what stayed.
 * Finish must follow the last piece, or a last line without a line end is lost.
 */
#include "archie/listing_parser.h"

#include "archie/archie_time.h"
#include "archie/listing_source.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <new>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <vector>

namespace trovanda::archie {

namespace {

// Places in the line instead of text, because the name is cut from the raw line at the end of the
// date's last word.
struct Token {
    size_t begin, end;
};

// An empty string is not a number here, so callers may pass a word of any length.
bool AllDigits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// There is no check for digits or overflow: callers test with AllDigits first and pass at most
// four characters.
int SmallNumber(std::string_view s) {
    int v = 0;
    for (char c : s)
        v = v * 10 + (c - '0');
    return v;
}

// The first word must be a file type letter and nine permission characters, as in "drwxr-xr-x",
// with at most one marker after them. This is what keeps prose and "total" lines from being read
// as entries.
bool LooksLikeMode(std::string_view t) {
    if (t.size() < 10)
        return false;
    if (!std::strchr("-dlcbpsDn?", t[0]))
        return false;
    for (size_t i = 1; i < 10; ++i)
        if (!std::strchr("rwxsStTlL-?", t[i]))
            return false;
    // GNU ls marks ACLs with '+', SELinux contexts with '.', macOS extended attributes with '@'.
    return t.size() == 10 || (t.size() == 11 && std::strchr("+.@", t[10]));
}

// Takes two-digit hours alone, so "04:11" passes and "4:11" does not. The ranges are checked
// later, in DateAt.
bool IsClockTime(std::string_view s) {
    return s.size() == 5 && AllDigits(s.substr(0, 2)) && s[2] == ':' && AllDigits(s.substr(3));
}

// Checks the shape alone: "1994-13-40" passes here and is turned down by the range test at the end
// of DateAt.
bool IsIsoDate(std::string_view s) {
    return s.size() == 10 && AllDigits(s.substr(0, 4)) && s[4] == '-' &&
           AllDigits(s.substr(5, 2)) && s[7] == '-' && AllDigits(s.substr(8));
}

// Takes off "\r" too, so listings with CRLF line ends do not leave it at the end of a name or in
// front of a header's colon.
std::string_view TrimLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    return line;
}

// "# Key: value" with the key compared without regard to case; nullopt for another line.
std::optional<std::string_view> HeaderValue(std::string_view line, std::string_view key) {
    // Starts at 1 because the caller has already seen the '#'. The key must be given in lower
    // case, since the line's characters are the ones lowered before the comparison.
    size_t i = 1;
    while (i < line.size() && line[i] == ' ')
        ++i;
    // The extra 1 is for the colon, so the reads of line[i] below stay inside the line.
    if (line.size() < i + key.size() + 1)
        return std::nullopt;
    for (size_t k = 0; k < key.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(line[i + k])) != key[k])
            return std::nullopt;
    i += key.size();
    if (line[i] != ':')
        return std::nullopt;
    std::string_view value = line.substr(i + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
    return value;
}

// For "lists/ftp.trovanda.example.ls-lR.gz" the directory goes first, then ".gz", then ".ls-lR",
// which leaves "ftp.trovanda.example". A path without '/' works too: npos + 1 is 0, so the whole
// path is the name. A suffix is removed when something remains in front of it, so the host name
// does not become empty this way.
std::string HostFromFileName(std::string_view path) {
    std::string_view name = path.substr(path.find_last_of('/') + 1);
    for (std::string_view suffix : {".gz", ".tgz"})
        if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix)
            name.remove_suffix(suffix.size());
    // The order matters: with ".txt" ahead of ".ls-lR.txt", the name "a.ls-lR.txt" would become
    // "a.ls-lR". The break lets one of these suffixes go, not several.
    for (std::string_view suffix : {".ls-lR.txt", ".ls-lR", ".lslR", ".txt"}) {
        if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix) {
            name.remove_suffix(suffix.size());
            break;
        }
    }
    return std::string(name);
}

// The first twelve blank-separated words of a listing line, as places in the line.
struct LineTokens {
    // Holds a view of the text, which must outlive the tokens. Words past the twelfth are not
    // recorded; a name with many words is still whole, since it is cut from the line and not from
    // the words.
    explicit LineTokens(std::string_view text) : line(text) {
        for (size_t i = 0; i < line.size() && count < kMax;) {
            while (i < line.size() && line[i] == ' ')
                ++i;
            if (i >= line.size())
                break;
            size_t end = i;
            while (end < line.size() && line[end] != ' ')
                ++end;
            at[count++] = {i, end};
            i = end;
        }
    }
    std::string_view Text(size_t k) const {
        return line.substr(at[k].begin, at[k].end - at[k].begin);
    }

    // The date has to be among these words to be found; the mode, links, owner, group, size and a
    // three-word date take eight.
    static constexpr size_t kMax = 12;
    std::string_view line;
    Token at[kMax];
    size_t count = 0;
};

// Filled field by field in DateAt; a month, day or year still at 0 means that the field was not
// read.
struct ListingDate {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    size_t lastToken = 0; // the name follows this word
};

// The date that begins at word k: "YYYY-MM-DD HH:MM", or ls's "Mon DD HH:MM" / "Mon DD YYYY".
std::optional<ListingDate> DateAt(const LineTokens& tokens, size_t k, int64_t listingTime) {
    ListingDate date;
    const std::string_view t = tokens.Text(k);
    // Reading word k + 1 relies on the caller's loop, which keeps k + 1 below the number of words.
    if (IsIsoDate(t) && IsClockTime(tokens.Text(k + 1))) {
        date.year = SmallNumber(t.substr(0, 4));
        date.month = SmallNumber(t.substr(5, 2));
        date.day = SmallNumber(t.substr(8, 2));
        date.hour = SmallNumber(tokens.Text(k + 1).substr(0, 2));
        date.minute = SmallNumber(tokens.Text(k + 1).substr(3, 2));
        date.lastToken = k + 1;
    } else if (k + 2 < tokens.count && (date.month = MonthNumber(t)) != 0 &&
               tokens.Text(k + 1).size() <= 2 && AllDigits(tokens.Text(k + 1))) {
        // MonthNumber has given a month other than 0 by now, and the day is one or two digits.
        date.day = SmallNumber(tokens.Text(k + 1));
        const std::string_view when = tokens.Text(k + 2);
        if (IsClockTime(when)) {
            date.hour = SmallNumber(when.substr(0, 2));
            date.minute = SmallNumber(when.substr(3, 2));
            // Tries the listing's own year first. With a listing of 1994-03-26 04:11, "Sep 7
            // 23:00" in 1994 lies ahead of it, so the year becomes 1993. "Mar 26 23:00" is ahead
            // as well, but by less than the 86400 seconds of slack, and stays in 1994.
            date.year = CalendarOf(listingTime).year;
            // Without a year, ls means the latest such date that is not in the future.
            if (UtcSeconds(date.year, date.month, date.day, date.hour, date.minute) >
                listingTime + 86400)
                --date.year;
        } else if (when.size() == 4 && AllDigits(when)) {
            date.year = SmallNumber(when);
        } else {
            return std::nullopt;
        }
        date.lastToken = k + 2;
    } else {
        return std::nullopt;
    }
    // A date of the right shape can still be out of range, like "Mar 45 1994". Returning nothing
    // lets ParseListingLine go on to the next word.
    if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31 || date.hour > 23 ||
        date.minute > 59)
        return std::nullopt;
    return date;
}

// The name after the date that ends at `dateEnd`, without a symbolic link's " -> target";
// nothing when it is missing or is "." or "..".
std::optional<std::string_view> NameAfter(std::string_view line, size_t dateEnd) {
    // dateEnd is the place of the blank after the date, so a name needs at least one character
    // beyond it.
    if (dateEnd + 1 >= line.size())
        return std::nullopt;
    // Drops exactly one blank. Further blanks belong to the name, and so do those inside it.
    std::string_view name = line.substr(dateEnd + 1);
    // Looks for the arrow in lines whose mode starts with 'l', so an ordinary file named "a -> b"
    // keeps its full name.
    if (line[0] == 'l') {
        const size_t arrow = name.find(" -> ");
        if (arrow != std::string_view::npos)
            name = name.substr(0, arrow);
    }
    if (name.empty() || name == "." || name == "..")
        return std::nullopt;
    return name;
}

} // namespace

// A 32-bit FNV-1a hash of the name, so a host gets the same address at every load. The last part
// is 1 + h % 254, from 1 to 254, which leaves out 0 and 255. Two hosts can get the same address.
std::string MadeUpAddress(std::string_view host) {
    uint32_t h = 2166136261u;
    for (char c : host)
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return "198.51.100." + std::to_string(1 + h % 254);
}

// Finds the date instead of counting columns, because listings differ in whether they have a group
// or link count. In "-rw-r--r-- 1 ftp ftp 1234 Mar 26 1994 README" word 1 is a number but "ftp"
// after it starts no date; at k = 5 the word before is 1234 and "Mar 26 1994" is a date, so the
// size is 1234 and the name is what follows 1994. `out` is written on success alone.
bool ParseListingLine(std::string_view line, int64_t listingTime, ListingLine& out) {
    line = TrimLineEnd(line);
    const LineTokens tokens(line);
    // Five words are the shortest entry: mode, size, a two-word ISO date and the name.
    if (tokens.count < 5 || !LooksLikeMode(tokens.Text(0)))
        return false;
    // The size is the number just before the date; the first such pair that reads as one wins.
    for (size_t k = 2; k + 1 < tokens.count; ++k) {
        // Device files have "major, minor" in place of a size; the minor number is then the word
        // before the date and is taken as the size.
        if (!AllDigits(tokens.Text(k - 1)))
            continue;
        const std::optional<ListingDate> date = DateAt(tokens, k, listingTime);
        if (!date)
            continue;
        const std::optional<std::string_view> name =
            NameAfter(line, tokens.at[date->lastToken].end);
        // Gives up instead of trying later words: the date was found, and what follows it is
        // missing, "." or "..".
        if (!name)
            return false;
        const std::string_view size = tokens.Text(k - 1);
        uint64_t bytes = 0;
        // A number too big for 64 bits leaves bytes at 0, as from_chars does not write the value
        // on an error.
        std::from_chars(size.data(), size.data() + size.size(), bytes);
        // Cuts off a '+', '.' or '@' marker. Mode and name are views into the caller's line and
        // are good as long as that text is.
        out.mode = tokens.Text(0).substr(0, 10);
        out.size = bytes;
        out.mtime = UtcSeconds(date->year, date->month, date->day, date->hour, date->minute);
        out.name = *name;
        return true;
    }
    return false;
}

std::string DirectoryFromHeader(std::string_view header) {
    header = TrimLineEnd(header);
    if (!header.empty() && header.back() == ':')
        header.remove_suffix(1);
    // ".:" and a lone ":" both stand for the top of the listing.
    if (header == "." || header.empty())
        return "/";
    // Takes the dot and leaves the slash: "./pub/misc" becomes "/pub/misc", while "pub/misc" gets
    // its slash below.
    if (header.substr(0, 2) == "./")
        header.remove_prefix(1);
    std::string path;
    if (header.front() != '/')
        path = "/";
    path.append(header);
    // Drops slashes at the end, so "pub/" and "pub" give the same directory; the size test keeps
    // "/" itself.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

void LoadReport::Add(const LoadReport& other) {
    files += other.files;
    hosts += other.hosts;
    directories += other.directories;
    entries += other.entries;
    skippedLines += other.skippedLines;
    longLines += other.longLines;
    problems.insert(problems.end(), other.problems.begin(), other.problems.end());
}

// Keeps references to defaults, index and report, which must outlive the reader; the bounds are
// copied. The host fields start from the defaults, so a text without headers is listed under them.
ListingReader::ListingReader(const ListingDefaults& defaults, IndexBuilder& index,
                             LoadReport& report, const ListingBounds& bounds)
    : defaults_(defaults), index_(index), report_(report), bounds_(bounds),
      hostName_(defaults.host), address_(defaults.address), updated_(defaults.updated) {}

// Splits the piece at line ends and carries an unfinished line over in partial_. Once a bound is
// passed, further calls return false and read nothing.
bool ListingReader::Feed(std::string_view piece) {
    if (!overBound_.empty())
        return false;
    bytes_ += piece.size();
    // Tested before any of the piece is read, so the piece that passes the bound adds nothing to
    // the index.
    if (bytes_ > bounds_.maxBytes) {
        overBound_ = "more than " + std::to_string(bounds_.maxBytes) +
                     " bytes of text (--max-listing-bytes)";
        return false;
    }
    while (!piece.empty() && overBound_.empty()) {
        const size_t end = piece.find('\n');
        const std::string_view part = piece.substr(0, end);
        // Checks the joined length before anything is stored, so partial_ does not grow past the
        // bound. With a bound of 65536, 60000 bytes carried over and 6000 more make 66000: the
        // line is given up, and its remaining bytes are passed over up to the next '\n'.
        if (!skippingLine_ && partial_.size() + part.size() > bounds_.maxLineBytes) {
            skippingLine_ = true;
            partial_.clear();
        }
        if (end == std::string_view::npos) {
            if (!skippingLine_)
                partial_.append(part);
            break;
        }
        // A line that lies whole within the piece is used in place, without a copy. A line being
        // skipped comes this way too, since its partial_ is empty.
        if (partial_.empty()) {
            EndLine(part);
        } else {
            partial_.append(part);
            EndLine(partial_);
            partial_.clear();
        }
        piece.remove_prefix(end + 1);
    }
    return overBound_.empty();
}

// Ends a read line and a skipped one alike, so the line numbers in problems also count the skipped
// lines. The count goes up after Line, so if Line throws, lines() does not include the line that
// failed.
void ListingReader::EndLine(std::string_view line) {
    if (skippingLine_) {
        ++report_.longLines;
        skippingLine_ = false;
    } else {
        Line(line);
    }
    ++lines_;
}

void ListingReader::Finish() {
    if (!partial_.empty() || skippingLine_) {
        // A moved-from string has an unspecified value, hence the clear that follows.
        const std::string last = std::move(partial_);
        partial_.clear();
        EndLine(last);
    }
}

void ListingReader::Counted() {
    // The entry that passes the bound is already in the index: with a bound of 10, the 11th sets
    // the message and Feed stops after that line. LoadListingFile then rolls the file back. A
    // message that is already set is kept.
    if (++added_ > bounds_.maxEntries && overBound_.empty())
        overBound_ = "more than " + std::to_string(bounds_.maxEntries) +
                     " entries and directories (--max-listing-entries)";
}

// The unfinished last line is dropped without being parsed, since a cut name or size could still
// look like a valid entry.
bool ListingReader::DropUnfinishedHost(std::string& name) {
    partial_.clear();
    if (!hostOpen_)
        return false;
    // Index and report go back together to where OpenHost saved them. hostsStarted_ is not
    // lowered, so the caller subtracts the dropped host itself.
    index_.RollBack(hostMark_);
    report_ = reportAtHost_;
    hostOpen_ = false;
    name = hostName_;
    return true;
}

// Called at a host's first directory or entry, not at its "# Host:" line, so that address and time
// headers can still come in between and a host without a listing adds nothing.
void ListingReader::OpenHost() {
    if (hostOpen_)
        return;
    // Both copies must be taken before AddHost and the counting, or a rollback would leave the
    // host itself behind.
    hostMark_ = index_.mark();
    reportAtHost_ = report_;
    index_.AddHost(hostName_, address_.empty() ? MadeUpAddress(hostName_) : address_, updated_);
    ++report_.hosts;
    ++hostsStarted_;
    hostOpen_ = true;
    haveDirectory_ = false;
}

// Sorts out one line; the order of the tests matters. After a host's first directory or entry, its
// "# Address:" and "# Updated:" lines are ignored, because the host has been added with the values
// known then.
void ListingReader::Line(std::string_view text) {
    const std::string_view line = TrimLineEnd(text);
    if (line.empty())
        return;
    if (line[0] == '#') {
        if (auto value = HeaderValue(line, "host")) {
            hostName_ = std::string(*value);
            // Without these resets the new host would take over the address and time of the one
            // before it. Clearing hostOpen_ makes the next directory or entry open the new host.
            address_.clear();
            updated_ = defaults_.updated;
            hostOpen_ = false;
        } else if (auto value = HeaderValue(line, "address"); value && !hostOpen_) {
            address_ = std::string(*value);
        } else if (auto value = HeaderValue(line, "updated"); value && !hostOpen_) {
            if (auto when = ParseUtc(*value))
                updated_ = *when;
        }
        return;
    }
    ListingLine parsed;
    // Tried before the test for ':', as a file's name may end in a colon and would otherwise be
    // taken for a directory header.
    if (ParseListingLine(line, updated_, parsed)) {
        OpenHost();
        // `ls -lR` may print the top directory's entries with no header before them; they need a
        // directory to belong to and go under "/".
        if (!haveDirectory_) {
            index_.AddDirectory("/");
            ++report_.directories;
            haveDirectory_ = true;
            Counted();
        }
        index_.AddEntry(parsed.name, parsed.mode, parsed.size, parsed.mtime);
        ++report_.entries;
        Counted();
    } else if (line.back() == ':') {
        OpenHost();
        index_.AddDirectory(DirectoryFromHeader(line));
        ++report_.directories;
        haveDirectory_ = true;
        Counted();
    } else if (line.substr(0, 6) != "total ") {
        // "total" lines pass without being counted; what ends up here was not understood.
        ++report_.skippedLines;
    }
}

void ParseListing(std::string_view text, const ListingDefaults& defaults, IndexBuilder& index,
                  LoadReport& report) {
    // The default bounds apply. With the whole text in one piece, Finish is still needed for a
    // last line without '\n'.
    ListingReader reader(defaults, index, report);
    reader.Feed(text);
    reader.Finish();
}

namespace {

std::string Plural(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A listing that cannot be indexed whole: what of it had been added goes again, and the report
// says why, where.
void DropListing(IndexBuilder& index, const IndexBuilder::Mark& start, LoadReport& report,
                 const std::string& why) {
    // The counts must go with the entries, so the report is replaced by one that holds the reason
    // alone. Callers add the file to the count after this.
    index.RollBack(start);
    LoadReport none;
    none.problems.push_back(why);
    report = none;
}

// Reads one file into the index; what went wrong goes into the report's problems.
void LoadListingFile(const std::string& file, IndexBuilder& index, LoadReport& total,
                     const ListingBounds& bounds) {
    struct stat fst {};
    stat(file.c_str(), &fst);
    ListingDefaults defaults;
    defaults.host = HostFromFileName(file);
    // Cuts the time to a whole minute: 125 seconds become 120.
    defaults.updated = fst.st_mtime / 60 * 60;
    // Taken before the reader adds anything, so that DropListing can remove all of this file's
    // hosts and none of an earlier file's.
    const IndexBuilder::Mark start = index.mark();
    LoadReport report;
    ListingReader reader(defaults, index, report, bounds);
    const std::string where = file + ": ";
    ReadOutcome outcome;
    try {
        outcome =
            ReadListingTextWhile(file, [&](std::string_view piece) { return reader.Feed(piece); });
        // After a truncated or stopped read, the unfinished last line must not be parsed as if it
        // were whole.
        if (outcome.status == ReadOutcome::Status::Complete && !outcome.stopped)
            reader.Finish();
    } catch (const std::bad_alloc&) {
        // The reader is declared outside the try, so its line count can still be used here.
        DropListing(index, start, report,
                    where + "not enough memory to index it at line " +
                        std::to_string(reader.lines()) + "; skipped, none of its hosts is served");
        ++report.files;
        return total.Add(report);
    } catch (const std::length_error&) {
        DropListing(index, start, report,
                    where + "the index is full at line " + std::to_string(reader.lines()) +
                        "; skipped, none of its hosts is served");
        ++report.files;
        return total.Add(report);
    }
    // Comes before the switch because a read stopped by the consumer is not an error status of its
    // own. It also catches a bound passed by the last line, inside Finish.
    if (!reader.overBound().empty()) {
        DropListing(index, start, report,
                    where + reader.overBound() + " at line " + std::to_string(reader.lines()) +
                        "; skipped, none of its " + Plural(reader.hostsStarted(), "host", "hosts") +
                        " is served");
        ++report.files;
        return total.Add(report);
    }
    switch (outcome.status) {
    case ReadOutcome::Status::Complete:
        if (report.entries == 0)
            report.problems.push_back(where + "no ls-lR entries in " +
                                      Plural(reader.lines(), "line", "lines") +
                                      "; is it a listing?");
        break;
    // Nothing was read, so the file is not added to the count of files.
    case ReadOutcome::Status::Refused:
        report.problems.push_back(where + outcome.message + "; skipped");
        return total.Add(report);
    // Hosts that were followed by another "# Host:" line are whole and stay. With three hosts
    // started and the third one open, the third is dropped and two are kept.
    case ReadOutcome::Status::Truncated: {
        std::string host;
        const bool dropped = reader.DropUnfinishedHost(host);
        const size_t kept = reader.hostsStarted() - (dropped ? 1 : 0);
        std::string message =
            where + outcome.message + " after line " + std::to_string(reader.lines()) + ": ";
        if (dropped)
            message += "host " + host + " is incomplete and not served; ";
        message +=
            Plural(kept, "host", "hosts") + " before it " + (kept == 1 ? "is" : "are") + " served";
        report.problems.push_back(message);
        break;
    }
    case ReadOutcome::Status::Damaged:
        // Garbage may have been read before zlib noticed: nothing of this file is kept.
        DropListing(index, start, report,
                    where + outcome.message + " at line " + std::to_string(reader.lines()) +
                        ": none of its " + Plural(reader.hostsStarted(), "host", "hosts") +
                        " is served");
        break;
    }
    // DropListing has reset this count for a damaged file, so that file gets no second problem.
    if (report.longLines > 0)
        report.problems.push_back(where + Plural(report.longLines, "line", "lines") +
                                  " longer than " + std::to_string(bounds.maxLineBytes) +
                                  " bytes skipped (--max-line)");
    ++report.files;
    total.Add(report);
}

} // namespace

// Failing to reach the path or open the directory throws; trouble with a single file becomes a
// problem in the report. Subdirectories are not entered.
LoadReport LoadListings(const std::string& path, IndexBuilder& index, const ListingBounds& bounds) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
    std::vector<std::string> files;
    if (S_ISDIR(st.st_mode)) {
        DIR* dir = opendir(path.c_str());
        if (!dir)
            throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
        while (dirent* d = readdir(dir)) {
            // Leaves out "." and ".." along with the hidden files.
            if (d->d_name[0] == '.')
                continue;
            std::string file = path + "/" + d->d_name;
            struct stat fst {};
            // stat follows symbolic links, so a link to a regular file is loaded as well.
            if (stat(file.c_str(), &fst) == 0 && S_ISREG(fst.st_mode))
                files.push_back(std::move(file));
        }
        closedir(dir);
        // readdir gives names in no set order; sorting makes the order of hosts in the index the
        // same at every load.
        std::sort(files.begin(), files.end());
    } else {
        files.push_back(path);
    }
    LoadReport report;
    for (const std::string& file : files)
        LoadListingFile(file, index, report, bounds);
    return report;
}

} // namespace trovanda::archie
