/*
 * Turns values into the short texts the pages show, and into the words their query strings use.
 * The functions share no state. Labels are for reading, while the query forms are what links and
 * the parser agree on, so changing one of those changes which addresses are understood.
 */
#include "server/api/pages/page_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace quilvane {

// kUnversioned is tested first, so its number never appears in a text or a link.
std::string score_version_label(int score_version) {
    return score_version == kUnversioned ? "unversioned"
                                         : "score version " + std::to_string(score_version);
}

std::string score_version_query(int score_version) {
    return score_version == kUnversioned ? "unversioned" : std::to_string(score_version);
}

std::string type_label(RankingType type) {
    return type == RankingType::single ? "single-core" : "multi-core";
}

std::string one_decimal(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// A comma goes before a digit when the count of digits left is a multiple of three: 1234567 has 6
// left at index 1 and 3 at index 4, giving 1,234,567. The sign is set apart so it does not count
// as a digit.
std::string grouped(std::int64_t value) {
    const std::string digits = std::to_string(value < 0 ? -value : value);
    std::string text = value < 0 ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            text += ',';
        }
        text += digits[i];
    }
    return text;
}

std::string percent_text(double percent) {
    // Keeps a small share from reading as "0 %": 0.3 gives "less than 1 %", 0.5 rounds to "1 %",
    // and an exact 0 stays "0 %".
    if (percent > 0 && percent < 0.5) {
        return "less than 1 %";
    }
    return std::to_string(static_cast<std::int64_t>(std::lround(percent))) + " %";
}

// Expects 20 characters, so 2024-05-07T09:03:00Z becomes "7 May 2024, 09:03 UTC", without the
// seconds. Text of another shape is returned unchanged.
std::string date_text(std::string_view utc) {
    static constexpr std::array<const char*, 12> kMonths = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    const std::string text(utc);
    if (text.size() != 20 ||
        std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d", &year, &month, &day, &hour, &minute) !=
            5 ||
        month < 1 || month > 12) {
        return text;
    }
    char shown[64];
    std::snprintf(shown, sizeof shown, "%d %s %d, %02d:%02d UTC", day,
                  kMonths[static_cast<std::size_t>(month - 1)], year, hour, minute);
    return shown;
}

std::string_view os_family_query(OsFamily family) {
    switch (family) {
        case OsFamily::windows:
            return "windows";
        case OsFamily::linux:
            return "linux";
        case OsFamily::macos:
            return "macos";
        case OsFamily::other:
            break;
    }
    return "other";
}

std::string_view os_family_label(OsFamily family) {
    switch (family) {
        case OsFamily::windows:
            return "Windows";
        case OsFamily::linux:
            return "Linux";
        case OsFamily::macos:
            return "macOS";
        case OsFamily::other:
            break;
    }
    return "Other";
}

// Compares with os_family_query, so links and parsing cannot drift apart; case matters. A new
// family must also be added to this list to be accepted.
std::optional<OsFamily> parse_os_family(std::string_view text) {
    for (const OsFamily family :
         {OsFamily::windows, OsFamily::linux, OsFamily::macos, OsFamily::other}) {
        if (text == os_family_query(family)) {
            return family;
        }
    }
    return std::nullopt;
}

}  // namespace quilvane
