// Times as Archie shows them and as ls-lR listings write them. Archie prints every time in GMT
// ("%H:%M %e %h %Y"), so everything here is UTC and independent of the locale and the TZ setting.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trovanda::archie {

// Seconds since 1970-01-01 00:00 UTC of a calendar time (month 1..12); no range check.
int64_t UtcSeconds(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

struct CalendarTime {
    int year, month, day, hour, minute, second; // month 1..12
};
CalendarTime CalendarOf(int64_t utc);

// "04:11 26 Mar 1994", " 7" for a one-digit day: Archie's "%H:%M %e %h %Y".
std::string ArchieTime(int64_t utc);

// 1..12 for "Jan".."Dec" (any letter case), 0 otherwise.
int MonthNumber(std::string_view name);
std::string_view MonthName(int month); // "Jan" for 1

// "YYYY-MM-DD HH:MM[:SS]" or "YYYY-MM-DD" or a number of seconds since 1970.
std::optional<int64_t> ParseUtc(std::string_view text);
// "YYYY-MM-DD HH:MM", the form the listing headers use.
std::string IsoMinute(int64_t utc);

} // namespace trovanda::archie
