// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/UtcTime.h"

#include <cstdio>
#include <string>

namespace {

using namespace std::chrono;

// Digits at [at, at + count) of `text` as a number; nothing unless all are digits.
std::optional<int> Digits(std::string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        // Signs and spaces are refused as well, so "-1" or " 7" never passes as a two-digit field.
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// Filled by position in braces, so the order of the fields matters. A date given alone leaves the
// time at midnight.
struct Parts {
    int year, month, day, hour = 0, minute = 0, second = 0, millisecond = 0;
};

bool Valid(const Parts& p) {
    // ok() knows the length of each month and leap years: 2026-02-29 fails, 2028-02-29 passes. A
    // second of 60 is refused.
    const year_month_day date{year(p.year), month(static_cast<unsigned>(p.month)),
                              day(static_cast<unsigned>(p.day))};
    return date.ok() && p.hour < 24 && p.minute < 60 && p.second < 60;
}

std::string Format(const Parts& p) {
    char text[40];
    // Padding with zeros gives each field a fixed width for years 0 to 9999, which lets the stamps
    // sort as text and be parsed by position.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", p.year, p.month, p.day,
                  p.hour, p.minute, p.second, p.millisecond);
    return text;
}

}  // namespace

std::string UtcStamp(system_clock::time_point time) {
    // floor rounds towards the past even before 1970, where a cast would round towards zero. Half
    // a millisecond before the epoch becomes 1969-12-31T23:59:59.999Z, and the time within the day
    // stays non-negative.
    const auto ms = floor<milliseconds>(time);
    const auto dayStart = floor<days>(ms);
    const year_month_day date{dayStart};
    const hh_mm_ss<milliseconds> clock{ms - dayStart};
    return Format({static_cast<int>(date.year()), static_cast<int>(unsigned(date.month())),
                   static_cast<int>(unsigned(date.day())), static_cast<int>(clock.hours().count()),
                   static_cast<int>(clock.minutes().count()),
                   static_cast<int>(clock.seconds().count()),
                   static_cast<int>(clock.subseconds().count())});
}

std::optional<system_clock::time_point> ParseUtcStamp(std::string_view text) {
    // 2026-12-17T14:38:00.123Z
    if (text.size() != 24 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':' || text[19] != '.' || text[23] != 'Z')
        return std::nullopt;
    const auto y = Digits(text, 0, 4), mo = Digits(text, 5, 2), d = Digits(text, 8, 2),
               h = Digits(text, 11, 2), mi = Digits(text, 14, 2), s = Digits(text, 17, 2),
               ms = Digits(text, 20, 3);
    if (!y || !mo || !d || !h || !mi || !s || !ms) return std::nullopt;
    const Parts p{*y, *mo, *d, *h, *mi, *s, *ms};
    if (!Valid(p)) return std::nullopt;
    const sys_days date{year_month_day{year(p.year), month(static_cast<unsigned>(p.month)),
                                       day(static_cast<unsigned>(p.day))}};
    return system_clock::time_point(date + hours(p.hour) + minutes(p.minute) + seconds(p.second) +
                                    milliseconds(p.millisecond));
}

std::optional<std::string> SinceStamp(std::string_view text) {
    // Dropped before any length is looked at, so the checks below serve texts with and without it.
    if (!text.empty() && text.back() == 'Z') text.remove_suffix(1);
    // A fraction of a second, as the history's own stamps have: up to nanoseconds.
    std::string_view fraction;
    // More than 20 characters means at least one follows the point. A text ending in the bare
    // point keeps its length of 20 and is refused below.
    if (text.size() > 20 && text[19] == '.') {
        fraction = text.substr(20);
        text = text.substr(0, 19);
        // Digits serves only as a check here. Limiting the length first keeps its int from
        // overflowing, as nine digits give at most 999999999.
        if (fraction.size() > 9 || !Digits(fraction, 0, fraction.size())) return std::nullopt;
    }
    // Date, date with minutes, or date with seconds. These lengths also keep the positions read
    // below inside the text.
    if (text.size() != 10 && text.size() != 16 && text.size() != 19) return std::nullopt;
    if (text[4] != '-' || text[7] != '-') return std::nullopt;
    const auto y = Digits(text, 0, 4), mo = Digits(text, 5, 2), d = Digits(text, 8, 2);
    if (!y || !mo || !d) return std::nullopt;
    Parts p{*y, *mo, *d};
    if (text.size() >= 16) {
        if ((text[10] != 'T' && text[10] != ' ') || text[13] != ':') return std::nullopt;
        const auto h = Digits(text, 11, 2), mi = Digits(text, 14, 2);
        if (!h || !mi) return std::nullopt;
        p.hour = *h;
        p.minute = *mi;
    }
    if (text.size() == 19) {
        const auto s = Digits(text, 17, 2);
        if (text[16] != ':' || !s) return std::nullopt;
        p.second = *s;
    }
    if (!Valid(p)) return std::nullopt;
    std::string nanos(fraction);
    // Zeros on the right make the digits a count of nanoseconds: "5" becomes 500000000, half a
    // second, and no fraction becomes 0.
    nanos.resize(9, '0');
    const sys_days date{year_month_day{year(p.year), month(static_cast<unsigned>(p.month)),
                                       day(static_cast<unsigned>(p.day))}};
    // Full precision is kept until the rounding below: a fraction of .1234 is 123400000 ns and
    // ends as .124, because a stamp of .123 lies before the instant asked for.
    const sys_time<nanoseconds> since = date + hours(p.hour) + minutes(p.minute) +
                                        seconds(p.second) + nanoseconds(std::stol(nanos));
    // Stamps are kept to the millisecond: the earliest one at or after the instant.
    return UtcStamp(time_point_cast<system_clock::duration>(ceil<milliseconds>(since)));
}
