/*
 * Converts between counts of UTC seconds and calendar fields, and reads and writes such times as
 * text. Both directions pass through a day number and reckon the year from March, so that a leap
 * day falls at the year's end. The two formatters split their argument with CalendarOf; ParseUtc
 * eats its view from the front with the two small readers and joins the fields through UtcSeconds.
 * Nothing here keeps state between calls.
 */
#include "archie/archie_time.h"

#include <cctype>
#include <charconv>
#include <cstdio>

namespace trovanda::archie {

namespace {

constexpr std::string_view monthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Days from 1970-01-01 to a civil date (Howard Hinnant's algorithm, proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // January and February count as months of the year before: 1970-01-01 is worked out with y =
    // 1969, which gives era 4 and yoe 369.
    y -= m <= 2;
    // Division truncates toward zero, so a negative year is shifted by 399 first to round down and
    // keep yoe within 0..399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Days since 1 March. For 1970-01-01 this is (153 * 10 + 2) / 5 + 1 - 1 = 306; doe becomes
    // 135080 and the sum 584388 + 135080 - 719468 is 0.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Takes exactly `digits` digits from the front. On failure both `text` and `out` stay as they
// were, since they are written only after the last digit has passed.
bool ReadNumber(std::string_view& text, size_t digits, int& out) {
    if (text.size() < digits)
        return false;
    int value = 0;
    for (size_t i = 0; i < digits; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
        value = value * 10 + (text[i] - '0');
    }
    out = value;
    text.remove_prefix(digits);
    return true;
}

bool Expect(std::string_view& text, char c) {
    if (text.empty() || text.front() != c)
        return false;
    text.remove_prefix(1);
    return true;
}

} // namespace

int64_t UtcSeconds(int year, int month, int day, int hour, int minute, int second) {
    return DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
           hour * 3600 + minute * 60 + second;
}

CalendarTime CalendarOf(int64_t utc) {
    int64_t days = utc / 86400;
    int64_t rest = utc % 86400;
    // Times before 1970 leave a negative remainder: -1 gives days 0 and rest -1, corrected here to
    // day -1 and 86399, which is 23:59:59 on 31 December 1969.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    // mp counts from March, so 0..9 are March to December and 10 and 11 are January and February,
    // whose year is raised by one below.
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
    return {static_cast<int>(y),
            static_cast<int>(m),
            static_cast<int>(d),
            static_cast<int>(rest / 3600),
            static_cast<int>(rest / 60 % 60),
            static_cast<int>(rest % 60)};
}

std::string ArchieTime(int64_t utc) {
    const CalendarTime t = CalendarOf(utc);
    char text[40];
    std::snprintf(text, sizeof text, "%02d:%02d %2d %s %d", t.hour, t.minute, t.day,
                  monthNames[t.month - 1].data(), t.year);
    return text;
}

int MonthNumber(std::string_view name) {
    if (name.size() != 3)
        return 0;
    for (int i = 0; i < 12; ++i) {
        bool same = true;
        for (int k = 0; k < 3; ++k)
            same = same && std::tolower(static_cast<unsigned char>(name[k])) ==
                               std::tolower(static_cast<unsigned char>(monthNames[i][k]));
        if (same)
            return i + 1;
    }
    return 0;
}

std::string_view MonthName(int month) {
    return monthNames[(month - 1) % 12];
}

std::optional<int64_t> ParseUtc(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r'))
        text.remove_suffix(1);
    if (text.empty())
        return std::nullopt;
    // Without a hyphen the text must be a plain count of seconds, digits to the very end. A
    // negative count holds a hyphen, goes the calendar way and is refused there.
    if (text.find('-') == std::string_view::npos) {
        int64_t seconds = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
        if (error != std::errc() || end != text.data() + text.size())
            return std::nullopt;
        return seconds;
    }
    int year, month, day, hour = 0, minute = 0, second = 0;
    if (!ReadNumber(text, 4, year) || !Expect(text, '-') || !ReadNumber(text, 2, month) ||
        !Expect(text, '-') || !ReadNumber(text, 2, day))
        return std::nullopt;
    if (!text.empty()) {
        // A failed Expect consumes nothing, so the second separator can be tried on the same
        // character.
        if (!Expect(text, ' ') && !Expect(text, 'T'))
            return std::nullopt;
        if (!ReadNumber(text, 2, hour) || !Expect(text, ':') || !ReadNumber(text, 2, minute))
            return std::nullopt;
        if (!text.empty() && (!Expect(text, ':') || !ReadNumber(text, 2, second)))
            return std::nullopt;
        if (!text.empty() && text != "Z")
            return std::nullopt;
    }
    // Second 60 is let through for leap seconds; the sum carries it over, so 23:59:60 becomes
    // 00:00:00 of the next day.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    return UtcSeconds(year, month, day, hour, minute, second);
}

std::string IsoMinute(int64_t utc) {
    const CalendarTime t = CalendarOf(utc);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute);
    return text;
}

} // namespace trovanda::archie
