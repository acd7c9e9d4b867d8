/*
 * Turns a web server's HTML page of a directory into entries with name, kind, time and size.
 * ParseDirectoryPage goes from link to link: HrefOf and EntryOfTarget decide whether the target
 * names something directly in this directory, and WordsAfter collects the text behind the link, in
 * which ReadDetails looks for a day, a clock and a size. Links that lead elsewhere are passed over
 * without an error, and an entry stays in the result even if no details are found.
 */
#include "archie/gather/directory_page.h"

#include "archie/archie_time.h"
#include "escaped_text.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <unordered_map>

namespace trovanda::archie::gather {
namespace {

// Only the text is folded, so the prefix must be given in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

// The value of the href attribute of the tag `tag` ("<a ...", without its '>').
bool HrefOf(std::string_view tag, std::string& href) {
    // White space is demanded before the attribute, so that data-href is not taken for href.
    for (size_t i = 2; i + 5 <= tag.size(); ++i) {
        if (!StartsWithNoCase(tag.substr(i), "href") ||
            !std::isspace(static_cast<unsigned char>(tag[i - 1])))
            continue;
        size_t j = i + 4;
        while (j < tag.size() && tag[j] == ' ')
            ++j;
        if (j >= tag.size() || tag[j] != '=')
            continue;
        ++j;
        while (j < tag.size() && tag[j] == ' ')
            ++j;
        if (j >= tag.size())
            return false;
        const char quote = tag[j];
        size_t end;
        // The value ends at the same kind of quote it began with, so "bob's.txt" keeps its
        // apostrophe.
        if (quote == '"' || quote == '\'') {
            end = tag.find(quote, j + 1);
            ++j;
        } else {
            end = tag.find_first_of(" \t\r\n>", j);
        }
        if (end == std::string_view::npos)
            return false;
        href = std::string(tag.substr(j, end - j));
        return true;
    }
    return false;
}

// The page text after a link up to the next link or line end, tags taken out, split in words.
std::vector<std::string> WordsAfter(std::string_view html, size_t from) {
    // Both looked for no further than the next link, so that a page on one line is read once.
    const size_t nextLink = std::min(html.find("<a ", from), html.size());
    const size_t lineEnd = html.substr(0, nextLink).find('\n', from);
    const size_t end = std::min(nextLink, lineEnd);
    std::string text;
    bool inTag = false;
    for (size_t i = from; i < std::min(end, html.size()); ++i) {
        const char c = html[i];
        if (c == '<')
            inTag = true;
        if (!inTag)
            text += c;
        // A tag leaves a space behind, so that words in neighbouring table cells do not run
        // together.
        if (c == '>') {
            inTag = false;
            text += ' ';
        }
    }
    // Decoded only now that the tags are gone: a less-than sign from an entity would otherwise
    // look like the start of a tag.
    text = EntitiesDecoded(text);
    std::vector<std::string> words;
    std::string word;
    for (const char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)) || c == '\xa0') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

bool ReadNumber(std::string_view text, int& out) {
    if (text.empty())
        return false;
    // The whole text must be the number: "12a" is refused, though out then holds 12.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

// "2027-01-03", "2027-Jan-03", "03-Jan-2027" into year, month, day.
bool ReadDay(const std::string& word, int& year, int& month, int& day) {
    const size_t a = word.find('-');
    const size_t b = a == std::string::npos ? a : word.find('-', a + 1);
    if (b == std::string::npos)
        return false;
    const std::string_view first(word.data(), a);
    const std::string_view second(word.data() + a + 1, b - a - 1);
    const std::string_view third(word.data() + b + 1, word.size() - b - 1);
    int monthNumber = MonthNumber(second);
    if (monthNumber == 0 && !ReadNumber(second, monthNumber))
        return false;
    // The end with four characters is the year, so "2027-01-03" and "03-Jan-2027" both give 2027,
    // 1, 3. The month needs its range check because it may have been read as a number instead of a
    // name.
    if (first.size() == 4)
        return ReadNumber(first, year) && ReadNumber(third, day) &&
               (month = monthNumber) >= 1 && month <= 12 && day >= 1 && day <= 31;
    return third.size() == 4 && ReadNumber(third, year) && ReadNumber(first, day) &&
           (month = monthNumber) >= 1 && month <= 12 && day >= 1 && day <= 31;
}

bool ReadClock(const std::string& word, int& hour, int& minute) {
    // Only the first five characters are read, so "10:20:33" gives 10:20.
    if (word.size() < 5 || word[2] != ':')
        return false;
    return ReadNumber(std::string_view(word).substr(0, 2), hour) &&
           ReadNumber(std::string_view(word).substr(3, 2), minute) && hour < 24 && minute < 60;
}

// "123" (bytes), "4.9K", "12M", "1.5G": binary multiples, as all three servers use them.
bool ReadSize(const std::string& word, uint64_t& size, bool& rounded) {
    size_t digits = 0;
    while (digits < word.size() &&
           (std::isdigit(static_cast<unsigned char>(word[digits])) || word[digits] == '.'))
        ++digits;
    if (digits == 0 || word[0] == '.')
        return false;
    const std::string number = word.substr(0, digits);
    const std::string unit = word.substr(digits);
    int shift = -1;
    if (unit.empty())
        shift = 0;
    else if (unit.size() == 1 || (unit.size() == 2 && (unit[1] == 'B' || unit[1] == 'b')) ||
             (unit.size() == 3 && unit.substr(1) == "iB")) {
        switch (std::toupper(static_cast<unsigned char>(unit[0]))) {
        // A lone B means bytes; "5BB" and "5BiB" are not sizes.
        case 'B': shift = unit.size() == 1 ? 0 : -1; break;
        case 'K': shift = 10; break;
        case 'M': shift = 20; break;
        case 'G': shift = 30; break;
        case 'T': shift = 40; break;
        }
    }
    if (shift < 0)
        return false;
    // A whole number of bytes is read as an integer and is exact; the other forms go through a
    // double and are marked as rounded.
    if (shift == 0 && number.find('.') == std::string::npos) {
        auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), size);
        rounded = false;
        return error == std::errc() && end == number.data() + number.size();
    }
    // Adding 0.5 rounds to the nearest byte: "4.9K" is 4.9 * 1024 = 5017.6 and gives 5018.
    const double value =
        std::strtod(number.c_str(), nullptr) * static_cast<double>(uint64_t{1} << shift) + 0.5;
    if (!(value < 9.2e18)) // a figure no file has (and no uint64_t holds): not a size
        return false;
    size = static_cast<uint64_t>(value);
    rounded = true;
    return true;
}

// The time and size among the words after a link.
void ReadDetails(const std::vector<std::string>& words, PageEntry& entry) {
    // A time counts only as a day word directly followed by a clock word. After it, the first word
    // that reads as a size is taken and others are skipped, while a "-" ends the search and leaves
    // the size as it was.
    for (size_t i = 0; i + 1 < words.size(); ++i) {
        int year, month, day, hour, minute;
        if (!ReadDay(words[i], year, month, day) || !ReadClock(words[i + 1], hour, minute))
            continue;
        entry.mtime = UtcSeconds(year, month, day, hour, minute);
        for (size_t k = i + 2; k < words.size(); ++k) {
            if (words[k] == "-")
                return;
            if (ReadSize(words[k], entry.size, entry.sizeRounded))
                return;
        }
        return;
    }
    // No time shown (Apache without fancy indexing, lighttpd's parent line): a size alone.
    for (const std::string& word : words)
        if (ReadSize(word, entry.size, entry.sizeRounded))
            return;
}

// Where the link's closing tag ("</a>" in either case) starts, or npos. Looked for only in the
// next few kilobytes: a page of a thousand links is read once, not once per link.
size_t LinkEnd(std::string_view html, size_t from) {
    for (size_t at = html.find("</", from); at != std::string_view::npos && at - from < 4096;
         at = html.find("</", at + 2)) {
        if (at + 3 < html.size() && (html[at + 2] == 'a' || html[at + 2] == 'A') &&
            html[at + 3] == '>')
            return at;
    }
    return std::string_view::npos;
}

// The entry a link names, or false when it leaves the directory.
bool EntryOfTarget(std::string href, std::string_view directoryPath, PageEntry& entry) {
    href = EntitiesDecoded(href);
    if (href.empty() || href[0] == '?' || href[0] == '#')
        return false;
    // The cut at ? or # and the check for a scheme come before percent decoding: "a%3Fb" names the
    // file "a?b" and must not lose its end.
    href = href.substr(0, href.find_first_of("?#"));
    // A colon after the first slash belongs to a name, not to a scheme. Without a slash, find
    // gives npos and a colon anywhere refuses the link.
    const size_t colon = href.find(':');
    if (colon != std::string::npos && colon < href.find('/'))
        return false; // another scheme or site
    std::string target = PercentDecoded(href);
    // The decoded path is compared, and directoryPath has to end in a slash: under "/pub/",
    // "/pub/a.txt" leaves "a.txt" and the parent "/" is refused. With "/pub" the rest would be
    // "/a.txt", which the test for slashes below refuses.
    if (!target.empty() && target[0] == '/') {
        if (target.compare(0, directoryPath.size(), directoryPath) != 0)
            return false;
        target.erase(0, directoryPath.size());
    }
    while (target.compare(0, 2, "./") == 0)
        target.erase(0, 2);
    entry.directory = !target.empty() && target.back() == '/';
    if (entry.directory)
        target.pop_back();
    // An empty rest is the directory itself. The test sees the decoded name, so "a%2Fb" is refused
    // just like "a/b", which lies deeper.
    if (target.empty() || target == "." || target == ".." ||
        target.find_first_of("/\r\n") != std::string::npos || target.find('\0') != std::string::npos)
        return false;
    entry.name = target;
    return true;
}

} // namespace

std::string PercentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A percent sign without two hex digits after it is copied as it stands. Decoding happens
        // once: "%2541" gives "%41".
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Works in a single pass: the text a replacement yields is not looked at again, so an escaped
// ampersand cannot form a new entity with what follows it.
std::string EntitiesDecoded(std::string_view text) {
    static const std::unordered_map<std::string_view, std::string_view> named = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}};
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const size_t semicolon = text[i] == '&' ? text.find(';', i) : std::string_view::npos;
        // The part between ampersand and semicolon may have up to 9 characters; an ampersand with
        // its semicolon further off is plain text.
        if (semicolon == std::string_view::npos || semicolon - i > 10) {
            out += text[i];
            continue;
        }
        const std::string_view body = text.substr(i + 1, semicolon - i - 1);
        if (const auto found = named.find(body); found != named.end()) {
            out += found->second;
        } else if (body.size() > 1 && body[0] == '#') {
            const bool hex = body[1] == 'x' || body[1] == 'X';
            unsigned code = 0;
            const std::string_view digits = body.substr(hex ? 2 : 1);
            auto [end, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
            // Only the ampersand is copied here; the loop then copies the rest of the refused
            // reference as ordinary text.
            if (error != std::errc() || end != digits.data() + digits.size() || code == 0) {
                out += text[i];
                continue;
            }
            // The number is written as UTF-8: 233 is 3 * 64 + 41 and becomes the two bytes c3 a9.
            if (code < 0x80) {
                out += static_cast<char>(code);
            } else if (code < 0x800) {
                out += static_cast<char>(0xc0 | (code >> 6));
                out += static_cast<char>(0x80 | (code & 0x3f));
            } else if (code < 0x10000) {
                out += static_cast<char>(0xe0 | (code >> 12));
                out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
                out += static_cast<char>(0x80 | (code & 0x3f));
            } else {
                out += static_cast<char>(0xf0 | ((code >> 18) & 0x07));
                out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
                out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
                out += static_cast<char>(0x80 | (code & 0x3f));
            }
        } else {
            out += text[i];
            continue;
        }
        i = semicolon;
    }
    return out;
}

std::vector<PageEntry> ParseDirectoryPage(std::string_view html, std::string_view directoryPath) {
    std::vector<PageEntry> entries;
    std::unordered_map<std::string, size_t> seen; // Apache may link a name twice (icon, text)
    for (size_t at = 0; (at = html.find('<', at)) != std::string_view::npos; ++at) {
        // White space after the letter keeps out other tags that begin with it, such as abbr.
        if (at + 2 >= html.size() || (html[at + 1] != 'a' && html[at + 1] != 'A') ||
            !std::isspace(static_cast<unsigned char>(html[at + 2])))
            continue;
        const size_t tagEnd = html.find('>', at);
        if (tagEnd == std::string_view::npos)
            break;
        std::string href;
        PageEntry entry;
        if (!HrefOf(html.substr(at, tagEnd - at), href) ||
            !EntryOfTarget(href, directoryPath, entry))
            continue;
        const size_t linkEnd = LinkEnd(html, tagEnd);
        // The closing tag is 4 bytes long. Without one nearby, the words are read from the end of
        // the opening tag and include the link's own text.
        ReadDetails(WordsAfter(html, linkEnd == std::string_view::npos ? tagEnd + 1 : linkEnd + 4),
                    entry);
        // The map holds the name's place in entries. Words are read only up to the next link, so
        // an icon's link has no time of its own; the later link of the same name then replaces it
        // in the same place. In other cases the first one stays.
        const auto [place, added] = seen.emplace(entry.name, entries.size());
        if (added) {
            entries.push_back(std::move(entry));
        } else if (entries[place->second].mtime < 0 && entry.mtime >= 0) {
            entries[place->second] = std::move(entry);
        }
    }
    return entries;
}

} // namespace trovanda::archie::gather
