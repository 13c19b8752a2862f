/*
 * Turns the raw values collected by the platform sources into the texts and choices of the machine
 * description, without asking the system for anything. Callers gather a whole list of cache
 * records or adapters first and hand it over in one call, since the result depends on comparing
 * entries or on their order. The functions share no state; the apply_ ones write their results
 * into the caller's SystemInfo.
 */
#include "sysinfo/system_info_rules.h"

#include <cctype>
#include <cstring>
#include <limits>

namespace quilvane {

std::string trim_leading_spaces(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return std::string(text);
    }
    return std::string(text.substr(first));
}

std::string brand_from_cpuid(const std::array<std::uint32_t, 12>& registers) {
    char bytes[49] = {};  // 48 bytes of text and a terminator
    // CPUID packs the text with its first character in the lowest byte of each register, so a
    // plain copy gives the right order on little-endian processors.
    std::memcpy(bytes, registers.data(), 48);
    return trim_leading_spaces(std::string_view(bytes, std::strlen(bytes)));
}

std::string format_cache_size(std::uint64_t bytes) {
    // 49152 bytes give "48 KB", and 1310720 bytes (1.25 MiB) give "1 MB".
    const std::uint64_t mib = bytes / (1024 * 1024);
    if (mib >= 1) {
        return std::to_string(mib) + " MB";
    }
    return std::to_string(bytes / 1024) + " KB";
}

void apply_cache_records(std::span<const CacheRecord> records, SystemInfo& info) {
    std::uint64_t l1 = 0;
    std::uint64_t l2 = 0;
    std::uint64_t l3 = 0;
    for (const CacheRecord& r : records) {
        if (r.level == 1 && r.kind == CacheKind::Data) {
            l1 = r.size_bytes;
        } else if (r.level == 2) {
            l2 = r.size_bytes;
        } else if (r.level == 3) {
            l3 = r.size_bytes;
        }
    }
    const auto text = [](std::uint64_t size) {
        return size != 0 ? format_cache_size(size) : std::string("N/A");
    };
    info.l1_cache = text(l1);
    info.l2_cache = text(l2);
    info.l3_cache = text(l3);
}

long long leading_number(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    constexpr long long kLimit = std::numeric_limits<long long>::max();
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        // The test comes before the multiplication because signed overflow is undefined. With
        // value 922337203685477580, a digit 7 just reaches the maximum and is accepted, while an 8
        // saturates and ends the scan. Negating the saturated value is also in range.
        if (value > (kLimit - digit) / 10) {
            value = kLimit;
            break;
        }
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

std::string compose_windows_os_name(std::string_view product_name, std::string_view display_version,
                                    std::string_view build_number) {
    constexpr long long kFirstWindows11Build = 22000;
    constexpr std::string_view kOld = "Windows 10";
    std::string name(product_name);
    // Builds are compared as numbers, because as text "9600" would sort after "22000". Only the
    // matched words are replaced, so the edition survives: "Windows 10 Pro" with "23H2" and
    // "22631" becomes "Windows 11 Pro 23H2 (Build 22631)".
    if (!build_number.empty() && leading_number(build_number) >= kFirstWindows11Build &&
        name.size() >= kOld.size()) {
        // The registry still calls Windows 11 "Windows 10" in ProductName.
        const auto at = name.find(kOld);
        if (at != std::string::npos) {
            name.replace(at, kOld.size(), "Windows 11");
        }
    }
    if (!display_version.empty()) {
        name += ' ';
        name += display_version;
    }
    if (!build_number.empty()) {
        name += " (Build ";
        name += build_number;
        name += ')';
    }
    return name;
}

std::string compose_linux_os_name(std::string_view pretty_name, std::string_view kernel_release) {
    std::string name(pretty_name);
    if (!kernel_release.empty()) {
        if (!name.empty()) {
            name += ' ';
        }
        name += "(Kernel ";
        name += kernel_release;
        name += ')';
    }
    return name;
}

std::optional<std::size_t> choose_gpu(std::span<const GpuCandidate> candidates) {
    std::optional<std::size_t> chosen;
    std::uint64_t most = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        // Starting from 0 with a strict comparison passes over adapters without memory and keeps
        // the earlier of two equals.
        if (candidates[i].memory_bytes > most) {
            most = candidates[i].memory_bytes;
            chosen = i;
        }
    }
    return chosen;
}

void apply_gpu_choice(std::span<const GpuCandidate> candidates, std::size_t max_name_bytes,
                      SystemInfo& info) {
    const auto chosen = choose_gpu(candidates);
    if (!chosen) {
        return;
    }
    const GpuCandidate& gpu = candidates[*chosen];
    info.gpu_name = truncate_utf8(gpu.name, max_name_bytes);
    // Shifting by 20 converts bytes to whole MiB, rounding down.
    info.gpu_vram_mb = gpu.memory_bytes >> 20;
}

std::string truncate_utf8(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) {
        return std::string(text);
    }
    // text[end] is the first byte to be dropped, and it exists because the text is longer than
    // max_bytes. For bytes 61 C3 A9 and a limit of 2, text[2] is a continuation byte, so end moves
    // to 1, where C3 starts a character, and only the 61 is kept.
    std::size_t end = max_bytes;
    // Step back over continuation bytes (10xxxxxx) to the start of the
    // character that would be cut.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return std::string(text.substr(0, end));
}

}  // namespace quilvane
