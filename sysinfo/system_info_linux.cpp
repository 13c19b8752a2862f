/*
 * Gathers the Linux machine description from sysfs, procfs, os-release, CPUID and system calls.
 * Small readers turn a file into optional text or an optional number, parsers pick out the values,
 * and the read_ functions combine them. Several have a second source: the brand comes from CPUID
 * before /proc/cpuinfo, while cache sizes come from sysfs before CPUID. A file that cannot be
 * opened becomes an empty optional or empty text, so a failed source ends as a default value.
 */
#include <sys/utsname.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <algorithm>
#include <array>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "sysinfo/cpuid_cache.h"
#include "sysinfo/linux_text_parsers.h"
#include "sysinfo/system_info.h"
#include "sysinfo/system_info_platform.h"
#include "sysinfo/system_info_rules.h"

namespace quilvane {
namespace {

namespace fs = std::filesystem;

const char* const kCpuRoot = "/sys/devices/system/cpu";

std::optional<std::string> read_text_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // The text is streamed to its end and not sized beforehand, because files in /proc and /sys do
    // not report their true length. An empty file sets a failure flag on `text`, not on `in`, so
    // it gives an empty string and not nullopt.
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        return std::nullopt;
    }
    return std::move(text).str();
}

std::string read_text_or_empty(const fs::path& path) {
    return read_text_file(path).value_or(std::string());
}

std::optional<std::uint64_t> read_unsigned_file(const fs::path& path) {
    const auto text = read_text_file(path);
    return text ? parse_unsigned(*text) : std::nullopt;
}

// The number N of a directory named cpuN or indexN with the given prefix.
std::optional<int> numbered_name(const std::string& name, std::string_view prefix) {
    // A bare prefix is refused here, because no digits would be left to parse. Entries such as
    // "cpufreq" pass this test and leave "freq" for parse_unsigned to judge.
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) {
        return std::nullopt;
    }
    const auto number = parse_unsigned(std::string_view(name).substr(prefix.size()));
    if (!number || *number > INT_MAX) {
        return std::nullopt;
    }
    return static_cast<int>(*number);
}

// The numbered subdirectories of `dir` with the given prefix, in number order.
std::vector<fs::path> numbered_directories(const fs::path& dir, std::string_view prefix) {
    std::vector<std::pair<int, fs::path>> found;
    std::error_code error;
    // The error_code overloads keep a missing directory from throwing: the loop is skipped and the
    // result is empty. An error part-way ends the walk but keeps what was found so far.
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        if (const auto n = numbered_name(it->path().filename().string(), prefix)) {
            found.emplace_back(*n, it->path());
        }
    }
    // Directory order is unspecified. Sorting by number puts cpu2 before cpu10, which sorting by
    // name would not.
    std::sort(found.begin(), found.end());
    std::vector<fs::path> paths;
    for (auto& [n, path] : found) {
        paths.push_back(std::move(path));
    }
    return paths;
}

#if defined(__x86_64__) || defined(__i386__)

struct CpuidRegisters {
    std::uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// The registers of `leaf`, or nothing when the processor lacks that leaf.
std::optional<CpuidRegisters> cpuid(std::uint32_t leaf, std::uint32_t subleaf = 0) {
    // The mask keeps only the top bit, so the limit is asked for within the leaf's own range:
    // 0x80000006 is compared with the highest extended leaf, and 4 with the highest basic one.
    const std::uint32_t highest = __get_cpuid_max(leaf & 0x80000000u, nullptr);
    if (highest == 0 || leaf > highest) {
        return std::nullopt;
    }
    CpuidRegisters r;
    __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
    return r;
}

std::string brand_from_cpuid_instruction() {
    std::array<std::uint32_t, 12> registers{};
    for (std::uint32_t i = 0; i < 3; ++i) {
        // Each leaf carries 16 bytes of the text, and the three fill all 12 registers in order. If
        // one is missing the result is empty, which sends read_cpu_brand to /proc/cpuinfo.
        const auto r = cpuid(0x80000002u + i);
        if (!r) {
            return {};
        }
        registers[i * 4 + 0] = r->eax;
        registers[i * 4 + 1] = r->ebx;
        registers[i * 4 + 2] = r->ecx;
        registers[i * 4 + 3] = r->edx;
    }
    return brand_from_cpuid(registers);
}

std::vector<CacheRecord> deterministic_cache_records(std::uint32_t leaf) {
    constexpr std::uint32_t kMaxSubleaves = 16;
    std::vector<CacheRecord> records;
    // Each subleaf describes one cache, and the first that does not decode ends the list. The
    // limit bounds the loop on a processor whose subleaves keep decoding.
    for (std::uint32_t subleaf = 0; subleaf < kMaxSubleaves; ++subleaf) {
        const auto r = cpuid(leaf, subleaf);
        const auto record = r ? decode_cache_parameters(r->eax, r->ebx, r->ecx) : std::nullopt;
        if (!record) {
            break;
        }
        records.push_back(*record);
    }
    return records;
}

std::vector<CacheRecord> cache_records_from_cpuid() {
    // Intel's leaf 4 first; AMD reports the same format in 0x8000001D when it
    // has topology extensions, and otherwise only its summary leaves.
    auto records = deterministic_cache_records(4);
    const auto features = cpuid(0x80000001u);
    constexpr std::uint32_t kTopologyExtensions = 1u << 22;
    if (records.empty() && features && (features->ecx & kTopologyExtensions) != 0) {
        records = deterministic_cache_records(0x8000001Du);
    }
    if (records.empty()) {
        const auto l1 = cpuid(0x80000005u);
        const auto l2_l3 = cpuid(0x80000006u);
        if (l1 && l2_l3) {
            records = decode_amd_cache_leaves(l1->ecx, l2_l3->ecx, l2_l3->edx);
        }
    }
    return records;
}

#else

std::string brand_from_cpuid_instruction() {
    return {};
}
std::vector<CacheRecord> cache_records_from_cpuid() {
    return {};
}

#endif

std::vector<CacheRecord> cache_records_from_sysfs() {
    std::vector<CacheRecord> records;
    // Only cpu0 is read, so where cores differ the sizes are those of the first one. An entry
    // counts only when its level, type and size can all be read, and the bound on the level keeps
    // the cast to int in range.
    for (const fs::path& index :
         numbered_directories(fs::path(kCpuRoot) / "cpu0" / "cache", "index")) {
        const auto level = read_unsigned_file(index / "level");
        const auto kind = parse_cache_type(read_text_or_empty(index / "type"));
        const auto size = parse_cache_size(read_text_or_empty(index / "size"));
        if (level && kind && size && *level <= 8) {
            records.push_back({static_cast<int>(*level), *kind, *size});
        }
    }
    return records;
}

}  // namespace

std::string read_cpu_brand() {
    std::string brand = brand_from_cpuid_instruction();
    // Testing for an empty string would not be enough: trimming leaves a text of spaces only as it
    // is, and that too has to reach the fallback.
    if (brand.find_first_not_of(' ') != std::string::npos) {
        return brand;
    }
    return trim_leading_spaces(cpu_name_from_cpuinfo(read_text_or_empty("/proc/cpuinfo")));
}

std::int32_t read_physical_cores() {
    // Core ids can repeat from one package to the next, so a core is identified by the pair. Two
    // hardware threads of one core yield the same pair, which is why distinct pairs are counted
    // and not directories. A processor without readable topology files is left out.
    std::vector<std::pair<int, int>> package_core_pairs;
    for (const fs::path& cpu : numbered_directories(kCpuRoot, "cpu")) {
        const auto package = read_unsigned_file(cpu / "topology" / "physical_package_id");
        const auto core = read_unsigned_file(cpu / "topology" / "core_id");
        if (package && core && *package <= INT_MAX && *core <= INT_MAX) {
            package_core_pairs.emplace_back(static_cast<int>(*package), static_cast<int>(*core));
        }
    }
    return count_distinct_cores(package_core_pairs);
}

double read_cpu_ghz() {
    const fs::path cpufreq = fs::path(kCpuRoot) / "cpu0" / "cpufreq";
    // base_frequency is the nominal clock and is tried first; cpuinfo_max_freq may include boost.
    // Both are in kHz, so 3600000 becomes 3.6. The last resort, "cpu MHz", is in MHz and is scaled
    // by 0.001 instead.
    for (const char* name : {"base_frequency", "cpuinfo_max_freq"}) {
        if (const auto khz = read_unsigned_file(cpufreq / name); khz && *khz > 0) {
            return static_cast<double>(*khz) * 1e-6;
        }
    }
    const auto mhz = parse_decimal(cpuinfo_value(read_text_or_empty("/proc/cpuinfo"), "cpu MHz"));
    return mhz ? *mhz * 0.001 : 0.0;
}

void read_cache_sizes(SystemInfo& info) {
    // Even if both sources yield nothing, the empty list is still applied, because that is what
    // sets the three texts to "N/A".
    auto records = cache_records_from_sysfs();
    if (records.empty()) {
        // Some virtual machines publish no cache directory; the processor
        // itself still describes its caches.
        records = cache_records_from_cpuid();
    }
    apply_cache_records(records, info);
}

std::uint64_t read_ram_total_mb() {
    return meminfo_total_mb(read_text_or_empty("/proc/meminfo"));
}

std::string read_os_name() {
    const std::string pretty =
        os_release_value(read_text_or_empty("/etc/os-release"), "PRETTY_NAME");
    utsname system{};
    // If uname fails the release stays empty, and compose_linux_os_name then leaves out the kernel
    // part.
    const std::string release = ::uname(&system) == 0 ? system.release : "";
    return compose_linux_os_name(pretty, release);
}

// A Linux program runs on its own processor kind here: user-mode emulators (qemu, box64)
// present the emulated processor to it and say nothing of themselves.
bool read_running_emulated() {
    return false;
}

std::string read_computer_name() {
    // gethostname need not terminate a name it cuts short. Passing one byte less than the array
    // holds keeps the final zero in place.
    std::array<char, 256> name{};
    if (::gethostname(name.data(), name.size() - 1) != 0) {
        return {};
    }
    return name.data();
}

}  // namespace quilvane
