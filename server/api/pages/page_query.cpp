/*
 * Turns the query strings of the pages into checked values, or into the message that says why they
 * were refused. Each page's parser gathers the raw texts through query_values, which splits and
 * percent-decodes the query, then checks them one by one and returns at the first that does not
 * fit. A Checked result holds either a value with an empty error or no value with a message, so
 * callers test value first. Nothing here reads the store or keeps state between calls.
 */
#include "server/api/pages/page_query.h"

#include <charconv>

#include "server/api/header_text.h"
#include "server/api/leaderboard_api.h"
#include "server/api/pages/page_text.h"
#include "server/api/percent_decoded.h"

namespace quilvane {

namespace {

// The one value of name, or nothing; a repeated parameter is refused by the caller.
std::optional<std::string> single_value(std::string_view query, std::string_view name,
                                        std::string& error) {
    auto values = query_values(query, name);
    if (values.size() > 1) {
        // error is written only here and otherwise left as it was, so a caller can read several
        // parameters in a row and test it once. If two of them are repeated, the message names the
        // later one read.
        error = "the parameter " + std::string(name) + " is given more than once";
        return std::nullopt;
    }
    if (values.empty()) {
        return std::nullopt;
    }
    return std::move(values.front());
}

// Accepts the text only when the whole of it is a number within low and high. "12a" fails because
// parsing stops before the end, "+5" because from_chars takes no plus sign, and a number too large
// for 64 bits through ec. Leading zeros pass, so "007" is 7.
std::optional<std::int64_t> parse_integer(std::string_view text, std::int64_t low,
                                          std::int64_t high) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < low ||
        value > high) {
        return std::nullopt;
    }
    return value;
}

// Leaves page at the caller's default when the parameter is absent or empty. error must be empty
// on entry, since any text in it afterwards is taken as a refusal.
bool read_page(std::string_view query, std::size_t& page, std::string& error) {
    const auto text = single_value(query, "page", error);
    if (!error.empty()) {
        return false;
    }
    if (!text || text->empty()) {
        return true;
    }
    const auto number = parse_integer(*text, 1, static_cast<std::int64_t>(kMaxPageNumber));
    if (!number) {
        error = "page must be a whole number from 1 to " + std::to_string(kMaxPageNumber);
        return false;
    }
    page = static_cast<std::size_t>(*number);
    return true;
}

// The length is counted in bytes, not characters, so a name with multi-byte characters reaches the
// limit sooner.
bool valid_name(std::string_view name) {
    return !name.empty() && name.size() <= kMaxCpuNameBytes;
}

}  // namespace

std::vector<std::string> query_values(std::string_view query, std::string_view name) {
    std::vector<std::string> values;
    while (!query.empty()) {
        const auto end = query.find('&');
        // Without a further '&' end is npos, and substr then takes the rest of the text.
        const std::string_view pair = query.substr(0, end);
        const auto equals = pair.find('=');
        // The name is decoded before it is compared, so an escaped spelling of a parameter counts
        // as the same one, also when repeats are looked for. Only the first '=' splits: "a=b=c"
        // gives "b=c", while a bare "a" gives an empty value.
        if (percent_decoded(pair.substr(0, equals)) == name) {
            values.push_back(equals == std::string_view::npos
                                 ? std::string()
                                 : percent_decoded(pair.substr(equals + 1)));
        }
        if (end == std::string_view::npos) {
            break;
        }
        query.remove_prefix(end + 1);
    }
    return values;
}

std::optional<std::int64_t> parse_result_id(std::string_view text) {
    return parse_integer(text, 1, INT64_MAX);
}

// An empty value counts as not given, and "any" does the same for os and threads, so a form sent
// with blank fields yields the unfiltered first page.
Checked<FrontQuery> parse_front_query(std::string_view query) {
    FrontQuery front;
    std::string error;
    const auto version = single_value(query, "version", error);
    const auto search = single_value(query, "q", error);
    const auto os = single_value(query, "os", error);
    const auto threads = single_value(query, "threads", error);
    // read_page runs only while error is still empty, which it relies on.
    if (!error.empty() || !read_page(query, front.page, error)) {
        return {std::nullopt, error};
    }
    if (version && !version->empty()) {
        const auto parsed = parse_version_parameter(version);
        if (!parsed) {
            return {std::nullopt, "version must be 1 to " + std::to_string(kNewestScoreVersion) +
                                      " or unversioned"};
        }
        front.score_version = *parsed;
    }
    if (search) {
        // Trimmed before it is measured, so blanks at the ends do not count towards the limit.
        front.search = trimmed(*search);
        if (front.search.size() > kMaxCpuNameBytes) {
            return {std::nullopt,
                    "a processor name has at most " + std::to_string(kMaxCpuNameBytes) + " bytes"};
        }
    }
    if (os && !os->empty() && *os != "any") {
        front.os_family = parse_os_family(*os);
        if (!front.os_family) {
            return {std::nullopt, "os must be any, windows, linux, macos or other"};
        }
    }
    if (threads && !threads->empty() && *threads != "any") {
        // The upper bound kMaxThreads is checked before the value is narrowed to 32 bits below.
        const auto number = parse_integer(*threads, 1, kMaxThreads);
        if (!number) {
            return {std::nullopt, "threads must be a whole number from 1 to " +
                                      std::to_string(kMaxThreads) + ", or any"};
        }
        front.threads = static_cast<std::int32_t>(*number);
    }
    return {front, {}};
}

Checked<ProcessorQuery> parse_processor_query(std::string_view query) {
    ProcessorQuery processor;
    std::string error;
    const auto name = single_value(query, "name", error);
    if (!error.empty() || !read_page(query, processor.page, error)) {
        return {std::nullopt, error};
    }
    if (!name || !valid_name(*name)) {
        return {std::nullopt, "name must be a processor name of 1 to " +
                                  std::to_string(kMaxCpuNameBytes) + " bytes"};
    }
    processor.name = *name;
    return {processor, {}};
}

// On success exactly one of results and processors is set, and the page picks its form by that.
// Here a repeated cpu is the normal case, so the values are read with query_values rather than
// single_value.
Checked<CompareQuery> parse_compare_query(std::string_view query) {
    constexpr const char* kUsage =
        "compare two results with ?a=<id>&b=<id>, or two processors with ?cpu=<name>&cpu=<name>";
    CompareQuery compare;
    const auto a = query_values(query, "a");
    const auto b = query_values(query, "b");
    const auto cpus = query_values(query, "cpu");
    if (!a.empty() || !b.empty()) {
        // Mixing the two forms is refused as well: a=1&b=2&cpu=X gets the usage text.
        if (a.size() != 1 || b.size() != 1 || !cpus.empty()) {
            return {std::nullopt, kUsage};
        }
        const auto first = parse_result_id(trimmed(a.front()));
        const auto second = parse_result_id(trimmed(b.front()));
        if (!first || !second) {
            return {std::nullopt, "a result is named by its number, such as 42"};
        }
        compare.results = std::pair(*first, *second);
        return {compare, {}};
    }
    if (cpus.size() != 2) {
        return {std::nullopt, kUsage};
    }
    const std::string first(trimmed(cpus[0]));
    const std::string second(trimmed(cpus[1]));
    if (!valid_name(first) || !valid_name(second)) {
        return {std::nullopt,
                "a processor name has 1 to " + std::to_string(kMaxCpuNameBytes) + " bytes"};
    }
    compare.processors = std::pair(first, second);
    return {compare, {}};
}

}  // namespace quilvane
