// The machine probe's readers of /proc and /sys text, fed any bytes. The first byte picks
// the file the rest stands for: /proc/cpuinfo, /proc/stat, /proc/meminfo, os-release, a
// cache's size or type in sysfs.
//
// Properties: a value read from a "key: value" line is part of the text, without blanks
// around it; a cache size is the number times its unit, never wrapped; the system times are
// consistent (kernel time includes idle time) and never wrapped.

#include <string>

#include "fuzz_check.h"
#include "sysinfo/linux_text_parsers.h"

namespace quilvane {
namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

void check_cpuinfo(std::string_view text) {
    for (const std::string_view key : {"model name", "vendor_id", "flags", "cpu MHz"}) {
        const std::string value = cpuinfo_value(text, key);
        if (!value.empty()) {
            FUZZ_CHECK(!is_blank(value.front()) && !is_blank(value.back()), "blanks kept");
            FUZZ_CHECK(text.find(value) != std::string_view::npos, "a value not in the text");
            FUZZ_CHECK(value.find('\n') == std::string::npos, "a value of several lines");
        }
    }
    if (const auto mhz = parse_decimal(cpuinfo_value(text, "cpu MHz"))) {
        (void)*mhz;
    }
}

void check_stat(std::string_view text) {
    for (const long hz : {100L, 1000L, 0L, 3L}) {
        if (const auto times = parse_proc_stat(text, hz)) {
            FUZZ_CHECK(times->kernel >= times->idle, "kernel time without its idle time");
        }
    }
}

void check_cache_size(std::string_view text) {
    const auto size = parse_cache_size(text);
    if (!size) {
        return;
    }
    // The same size written plainly in its unit reads back the same.
    const std::string bytes = std::to_string(*size);
    FUZZ_CHECK(parse_cache_size(bytes) == size, "a size that does not read back");
    if (*size % 1024 == 0 && *size > 0) {
        FUZZ_CHECK(parse_cache_size(std::to_string(*size / 1024) + "K") == size,
                   "a size in K that does not read back");
    }
    // The number before its unit, if any: the size is never below it.
    std::string_view number_text = text.substr(0, text.find_last_not_of(" \t\r\n") + 1);
    if (!number_text.empty() &&
        std::string_view("KMG").find(number_text.back()) != std::string_view::npos) {
        number_text.remove_suffix(1);
    }
    if (const auto number = parse_unsigned(number_text)) {
        FUZZ_CHECK(*size >= *number, "a size that wrapped");
    }
}

}  // namespace
}  // namespace quilvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quilvane;
    if (size == 0) {
        return 0;
    }
    const std::string_view text = fuzz::as_text(data + 1, size - 1);
    switch (data[0] % 6) {
        case 0:
            check_cpuinfo(text);
            break;
        case 1:
            check_stat(text);
            break;
        case 2:
            (void)meminfo_total_mb(text);
            break;
        case 3:
            for (const std::string_view key : {"PRETTY_NAME", "NAME", "VERSION_ID"}) {
                FUZZ_CHECK(os_release_value(text, key).size() <= text.size(), "a value too long");
            }
            break;
        case 4:
            check_cache_size(text);
            break;
        default:
            if (const auto kind = parse_cache_type(text)) {
                (void)*kind;
            }
            break;
    }
    return 0;
}
