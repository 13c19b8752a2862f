/*
 * Decides whether a client's cached copy of a file is still current, and writes and reads the HTTP
 * dates this needs. not_modified compares the request's two conditional headers with the file's
 * validators, reading the date through parse_http_date; http_date produces the same fixed
 * 29-character form that parse_http_date accepts.
 */
#include "server/api/conditional_get.h"

#include <array>
#include <charconv>
#include <cstdio>

namespace quilvane {

namespace {

using namespace std::chrono;

// Sunday comes first because weekday::c_encoding counts from 0 for Sunday. The names are string
// literals, so their data() ends in a null and can be passed to snprintf.
constexpr std::array<std::string_view, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed",
                                                       "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The whole text must be a number: "06" gives 6, while "6 " leaves a character over and gives
// nullopt.
std::optional<int> number(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// An entity tag without its weakness mark: the weak comparison of If-None-Match.
std::string_view opaque_tag(std::string_view tag) {
    return tag.starts_with("W/") ? tag.substr(2) : tag;
}

}  // namespace

std::string http_date(system_clock::time_point time) {
    // HTTP dates carry whole seconds, so the fraction is dropped; floor also rounds times before
    // 1970 downwards.
    const auto seconds = floor<std::chrono::seconds>(time);
    const auto day = floor<days>(seconds);
    const year_month_day date(day);
    const hh_mm_ss clock(seconds - day);
    const weekday weekday_of(day);
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02u %s %04d %02d:%02d:%02d GMT",
                  kWeekdays[weekday_of.c_encoding()].data(), static_cast<unsigned>(date.day()),
                  kMonths[static_cast<unsigned>(date.month()) - 1].data(),
                  static_cast<int>(date.year()), static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

std::optional<system_clock::time_point> parse_http_date(std::string_view text) {
    // "Sun, 06 Nov 1994 08:49:37 GMT": fixed positions.
    if (text.size() != 29 || text.substr(3, 2) != ", " || text[7] != ' ' || text[11] != ' ' ||
        text[16] != ' ' || text[19] != ':' || text[22] != ':' || text.substr(25) != " GMT") {
        return std::nullopt;
    }
    // Stays at 12, the array's size, when no month name matches, which is refused below.
    std::size_t month = 0;
    while (month < kMonths.size() && kMonths[month] != text.substr(8, 3)) {
        ++month;
    }
    const auto day_number = number(text.substr(5, 2));
    const auto year_number = number(text.substr(12, 4));
    const auto hour = number(text.substr(17, 2));
    const auto minute = number(text.substr(20, 2));
    const auto second = number(text.substr(23, 2));
    if (month == kMonths.size() || !day_number || !year_number || !hour || !minute || !second ||
        *hour > 23 || *minute > 59 || *second > 60) {
        return std::nullopt;
    }
    const year_month_day date{year(*year_number),
                              std::chrono::month(static_cast<unsigned>(month + 1)),
                              day(static_cast<unsigned>(*day_number))};
    // Catches days the month does not have, such as 30 Feb.
    if (!date.ok()) {
        return std::nullopt;
    }
    return sys_days(date) + hours(*hour) + minutes(*minute) + seconds(*second);
}

bool not_modified(const Validators& file, std::string_view if_none_match,
                  std::string_view if_modified_since) {
    // A non-blank If-None-Match decides alone: when none of its tags match, the date is not
    // consulted.
    if (!trimmed(if_none_match).empty()) {
        std::string_view list = if_none_match;
        while (!list.empty()) {
            const auto comma = list.find(',');
            const std::string_view tag = trimmed(list.substr(0, comma));
            // Both sides lose their "W/", so W/"a" matches "a"; "*" matches whatever the file's
            // tag is.
            if (tag == "*" || (!tag.empty() && opaque_tag(tag) == opaque_tag(file.etag))) {
                return true;
            }
            list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        }
        return false;
    }
    const auto since = parse_http_date(trimmed(if_modified_since));
    // The file's time is cut to seconds because the header has no fraction: a file changed at
    // 10:00:00.7 would otherwise seem newer than its own date of 10:00:00. A missing or unreadable
    // date gives false.
    return since && floor<seconds>(file.last_modified) <= *since;
}

}  // namespace quilvane
