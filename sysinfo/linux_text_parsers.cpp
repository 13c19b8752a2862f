/*
 * Extracts values from the text of Linux system files such as cpuinfo, meminfo, os-release and
 * /proc/stat. It opens no files; callers pass in text they have already read. The parsers that
 * look for a line give for_each_line a visitor, which returns true to end the search, and numbers
 * go through parsers that accept a field only if all of it is a number. Depending on the return
 * type, unusable text gives an empty string, 0 or no value. Internally, lines and fields are views
 * into the caller's text, while returned strings are copies.
 */
#include "sysinfo/linux_text_parsers.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <limits>
#include <set>
#include <vector>

#include "sysinfo/arm_cpu_parts.h"

namespace quilvane {
namespace {

constexpr std::string_view kWhitespace = " \t\r\n";

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(kWhitespace);
    // Text made up only of whitespace has no first character to keep, and npos must not be used as
    // an offset below.
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(kWhitespace);
    return text.substr(first, last - first + 1);
}

// Calls `visit(line)` for every line until it returns true.
template <typename Visit>
void for_each_line(std::string_view text, Visit visit) {
    // A final newline adds no empty last line, but empty lines in between are visited: "a\n\nb\n"
    // gives "a", "" and "b".
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (visit(line)) {
            return;
        }
        if (end == std::string_view::npos) {
            return;
        }
        text.remove_prefix(end + 1);
    }
}

// A run of whitespace acts as one separator, so no field is ever empty: "cpu  10 20" gives "cpu",
// "10" and "20".
std::vector<std::string_view> split_whitespace(std::string_view text) {
    std::vector<std::string_view> fields;
    while (true) {
        const auto start = text.find_first_not_of(kWhitespace);
        if (start == std::string_view::npos) {
            return fields;
        }
        text.remove_prefix(start);
        const auto end = text.find_first_of(kWhitespace);
        fields.push_back(text.substr(0, end));
        if (end == std::string_view::npos) {
            return fields;
        }
        text.remove_prefix(end);
    }
}

std::string unquote_shell_value(std::string_view value) {
    // Text in single quotes is taken literally, with no escapes. The length test stops a lone
    // quote character from serving as both the opening and the closing one.
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
        return std::string(value.substr(1, value.size() - 2));
    }
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        std::string out;
        const std::string_view inner = value.substr(1, value.size() - 2);
        for (std::size_t i = 0; i < inner.size(); ++i) {
            // Inside double quotes a backslash escapes only these characters.
            if (inner[i] == '\\' && i + 1 < inner.size() &&
                std::string_view("\\\"$`").find(inner[i + 1]) != std::string_view::npos) {
                // Stepping over the backslash leaves only the escaped character to append: \$
                // becomes $, while \n keeps both of its characters.
                ++i;
            }
            out += inner[i];
        }
        return out;
    }
    return std::string(value);
}

// Ticks of 1/ticks_per_second seconds as 100-nanosecond ticks; nothing when the count is
// too large for them (no real counter gets there: at 100 Hz that is over 500 years).
std::optional<std::uint64_t> to_100ns(std::uint64_t ticks, std::uint64_t ticks_per_second) {
    constexpr std::uint64_t kPerSecond = 10'000'000;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    // Whole seconds and the rest are converted separately, so the full count is never multiplied
    // before the range check. At 100 ticks per second, 12345 ticks are 123 seconds and 45 ticks,
    // giving 1,230,000,000 + 4,500,000 = 1,234,500,000. The divisor must not be 0, which
    // parse_proc_stat sees to.
    const std::uint64_t whole = ticks / ticks_per_second;
    const std::uint64_t part = ticks % ticks_per_second * kPerSecond / ticks_per_second;
    // The limit is divided instead of multiplying whole, so the test itself cannot overflow.
    if (whole > (kMax - part) / kPerSecond) {
        return std::nullopt;
    }
    return whole * kPerSecond + part;
}

// The sum of counts, or nothing when it does not fit.
std::optional<std::uint64_t> sum(std::initializer_list<std::uint64_t> counts) {
    std::uint64_t total = 0;
    for (const std::uint64_t count : counts) {
        // Comparing with the room that is left detects an overflow before it happens; after the
        // addition the total would already have wrapped.
        if (count > std::numeric_limits<std::uint64_t>::max() - total) {
            return std::nullopt;
        }
        total += count;
    }
    return total;
}

}  // namespace

// Returns the value of the first line with this key, so on a machine with several processors the
// first entry decides. A missing key and an empty value both give an empty string.
std::string cpuinfo_value(std::string_view cpuinfo, std::string_view key) {
    std::string value;
    for_each_line(cpuinfo, [&](std::string_view line) {
        // Only the first colon separates key from value, so the value may contain more of them.
        // The key is trimmed because cpuinfo pads its keys with tabs.
        const auto colon = line.find(':');
        if (colon == std::string_view::npos || trim(line.substr(0, colon)) != key) {
            return false;
        }
        value = std::string(trim(line.substr(colon + 1)));
        return true;
    });
    return value;
}

std::string cpu_name_from_cpuinfo(std::string_view cpuinfo) {
    // 32-bit ARM kernels also print a "model name" ("ARMv7 Processor rev 4 (v7l)"), which
    // names the architecture, not the processor.
    if (const std::vector<ArmCoreId> cores = arm_cores_from_cpuinfo(cpuinfo); !cores.empty()) {
        return arm_processor_name(cores);
    }
    return cpuinfo_value(cpuinfo, "model name");
}

std::optional<double> parse_decimal(std::string_view text) {
    text = trim(text);
    double value = 0.0;
    // from_chars ignores the locale, so the decimal separator is a point on every system.
    // Comparing the end position rejects trailing text: "12.5 MHz" gives nothing, not 12.5.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
    text = trim(text);
    std::uint64_t value = 0;
    // For an unsigned type from_chars accepts no minus sign, so "-1" is refused and does not wrap.
    // A number beyond 64 bits is reported as an error.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::uint64_t meminfo_total_mb(std::string_view meminfo) {
    std::uint64_t total_mb = 0;
    for_each_line(meminfo, [&](std::string_view line) {
        const auto fields = split_whitespace(line);
        if (fields.size() < 2 || fields[0] != "MemTotal:") {
            return false;
        }
        // The kernel always states this line in kB (KiB).
        if (const auto kib = parse_unsigned(fields[1])) {
            // The shift divides by 1024 and rounds down: 16316412 gives 15933.
            total_mb = *kib >> 10;
        }
        // The search ends at this line even when its number is unreadable, and the result is then
        // 0.
        return true;
    });
    return total_mb;
}

std::string os_release_value(std::string_view os_release, std::string_view key) {
    std::string value;
    for_each_line(os_release, [&](std::string_view line) {
        line = trim(line);
        const auto equals = line.find('=');
        // The test for an empty line comes before front(), which needs at least one character. The
        // key has to match in full, so asking for NAME does not find PRETTY_NAME.
        if (line.empty() || line.front() == '#' || equals == std::string_view::npos ||
            line.substr(0, equals) != key) {
            return false;
        }
        value = unquote_shell_value(line.substr(equals + 1));
        return true;
    });
    return value;
}

// Reads a size with an optional K, M or G suffix in powers of 1024: "48K" gives 49152, and a bare
// number is taken as bytes.
std::optional<std::uint64_t> parse_cache_size(std::string_view text) {
    text = trim(text);
    std::uint64_t unit = 1;
    if (!text.empty()) {
        switch (text.back()) {
            case 'K':
                unit = 1024;
                break;
            case 'M':
                unit = 1024 * 1024;
                break;
            case 'G':
                unit = 1024 * 1024 * 1024;
                break;
            default:
                break;
        }
        // Only a recognised suffix is removed. Any other letter stays in the text and makes
        // parse_unsigned refuse it.
        if (unit != 1) {
            text.remove_suffix(1);
        }
    }
    const auto number = parse_unsigned(text);
    if (!number || *number > std::numeric_limits<std::uint64_t>::max() / unit) {
        return std::nullopt;  // not a number, or a size too large to be one
    }
    return *number * unit;
}

// The match is exact and case-sensitive once the surrounding whitespace, such as a final newline,
// is gone.
std::optional<CacheKind> parse_cache_type(std::string_view text) {
    text = trim(text);
    if (text == "Data") {
        return CacheKind::Data;
    }
    if (text == "Instruction") {
        return CacheKind::Instruction;
    }
    if (text == "Unified") {
        return CacheKind::Unified;
    }
    return std::nullopt;
}

// Core numbers can repeat from one package to another, so a core is identified by the pair.
// Logical processors on one core share a pair and count once: (0,0), (0,0), (0,1) and (1,0) make 3
// cores.
std::int32_t count_distinct_cores(std::span<const std::pair<int, int>> package_core_pairs) {
    const std::set<std::pair<int, int>> distinct(package_core_pairs.begin(),
                                                 package_core_pairs.end());
    return static_cast<std::int32_t>(distinct.size());
}

std::optional<SystemTimes> parse_proc_stat(std::string_view stat, long ticks_per_second) {
    std::optional<SystemTimes> times;
    for_each_line(stat, [&](std::string_view line) {
        const auto fields = split_whitespace(line);
        // The whole field is compared, so the lines for single processors, such as "cpu0", do not
        // match.
        if (fields.empty() || fields[0] != "cpu") {
            return false;
        }
        // user nice system idle iowait irq softirq steal guest guest_nice;
        // old kernels stop after idle.
        std::uint64_t value[10] = {};
        // The line has at least one field at this point, so the subtraction cannot wrap. Columns
        // beyond the tenth are ignored, and absent ones keep the value 0.
        const std::size_t count = std::min<std::size_t>(fields.size() - 1, 10);
        if (count < 4) {
            // Returning true ends the search with times still empty, so a malformed line gives no
            // result instead of a partial one.
            return true;
        }
        for (std::size_t i = 0; i < count; ++i) {
            const auto parsed = parse_unsigned(fields[i + 1]);
            if (!parsed) {
                return true;
            }
            value[i] = *parsed;
        }
        const std::uint64_t user = value[0];
        const std::uint64_t nice = value[1];
        const std::uint64_t system = value[2];
        const std::uint64_t idle = value[3];
        const std::uint64_t iowait = value[4];
        const std::uint64_t irq = value[5];
        const std::uint64_t softirq = value[6];
        // Steal time (value[7]) is time a hypervisor gave to other guests: neither
        // this machine's work nor its idleness, so it stays out of both, as it
        // does on Windows, where a guest never sees it. Guest time (value[8], [9])
        // is already counted in user and nice.
        const std::uint64_t hz =
            ticks_per_second > 0 ? static_cast<std::uint64_t>(ticks_per_second) : 100;
        // Counts too large to be real make the line unusable, not a wrapped time.
        const auto idle_all = sum({idle, iowait});
        // Idle time goes into kernel time as well, as SystemTimes expects. With user 100, system
        // 50, idle 800, iowait 50 and the rest 0, idle is 850, kernel 900 and user 100 ticks, so
        // the busy share is (900 + 100 - 850) / 1000, or 15 percent.
        const auto kernel_all = idle_all ? sum({system, irq, softirq, *idle_all}) : std::nullopt;
        const auto user_all = sum({user, nice});
        const auto idle_time = idle_all ? to_100ns(*idle_all, hz) : std::nullopt;
        const auto kernel_time = kernel_all ? to_100ns(*kernel_all, hz) : std::nullopt;
        const auto user_time = user_all ? to_100ns(*user_all, hz) : std::nullopt;
        // One value out of range discards all three, because a busy share needs them from the same
        // reading.
        if (!idle_time || !kernel_time || !user_time) {
            return true;
        }
        SystemTimes t;
        t.idle = *idle_time;
        t.kernel = *kernel_time;
        t.user = *user_time;
        times = t;
        return true;
    });
    return times;
}

}  // namespace quilvane
