/*
 * Gathers the Windows machine description from processor-information calls, CPUID, the registry
 * and kernel32. The processor queries run twice, first to learn the buffer length and then to fill
 * the buffer. Registry values are read through RegistryKey, which holds its key open for the
 * duration of one read_ function. Brand, cache and system name values then pass through the shared
 * rules that format them. Sources that report failure give zero, empty text or false, and the
 * caches become "N/A".
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#ifdef _MSC_VER
#include <intrin.h>
#else
#include <cpuid.h>
#endif

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sysinfo/system_info.h"
#include "sysinfo/system_info_platform.h"
#include "sysinfo/system_info_rules.h"

namespace quilvane {
namespace {

using ProcessorRecords = std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION>;

// The logical-processor records of the calling thread's processor group.
ProcessorRecords processor_records() {
    DWORD length = 0;
    // This call is meant to fail: with no buffer it only reports the number of bytes needed.
    GetLogicalProcessorInformation(nullptr, &length);
    if (length == 0) {
        return {};
    }
    ProcessorRecords records(length / sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION));
    length = static_cast<DWORD>(records.size() * sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION));
    if (records.empty() || !GetLogicalProcessorInformation(records.data(), &length)) {
        return {};
    }
    // The second call sets length to the bytes it wrote. Trimming to that drops unfilled records,
    // which would otherwise be read as zeroed entries.
    records.resize(length / sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION));
    return records;
}

CacheKind cache_kind_of(PROCESSOR_CACHE_TYPE type) {
    switch (type) {
        case CacheData:
            return CacheKind::Data;
        case CacheInstruction:
            return CacheKind::Instruction;
        case CacheTrace:
            return CacheKind::Trace;
        // Covers CacheUnified and any value not listed above.
        default:
            return CacheKind::Unified;
    }
}

// Closes a registry key when it goes out of scope.
class RegistryKey {
  public:
    // A failed open leaves the key null and does not throw, so callers check is_open before they
    // read values.
    explicit RegistryKey(const char* sub_key) {
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, sub_key, 0, KEY_READ, &key_) != ERROR_SUCCESS) {
            key_ = nullptr;
        }
    }
    // A copy would hold the same handle, and both destructors would close it.
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    ~RegistryKey() {
        if (key_ != nullptr) {
            RegCloseKey(key_);
        }
    }

    bool is_open() const { return key_ != nullptr; }

    // A string value read into a zero-filled buffer of `buffer_size` bytes, of
    // which the last always stays zero; empty when it cannot be read.
    std::string string_value(const char* name, std::size_t buffer_size) const {
        std::vector<char> buffer(buffer_size, '\0');
        // Registry strings may be stored without a terminator, and this call does not add one; the
        // byte held back supplies it. buffer_size must be at least 1, or the subtraction wraps
        // around.
        DWORD size = static_cast<DWORD>(buffer_size - 1);
        RegQueryValueExA(key_, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(buffer.data()),
                         &size);
        return buffer.data();
    }

    DWORD dword_value(const char* name) const {
        DWORD value = 0;
        DWORD size = sizeof value;
        // A missing value and one longer than four bytes both fail here and give 0. The stored
        // type is not checked.
        if (RegQueryValueExA(key_, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(&value),
                             &size) != ERROR_SUCCESS) {
            return 0;
        }
        return value;
    }

  private:
    HKEY key_ = nullptr;
};

}  // namespace

std::string read_cpu_brand() {
    std::array<std::uint32_t, 12> registers{};
    for (unsigned i = 0; i < 3; ++i) {
        const unsigned leaf = 0x80000002u + i;
#ifdef _MSC_VER
        int values[4] = {};
        // The intrinsic takes a signed leaf, and the casts in both directions keep the bits. It
        // fills values in the order EAX, EBX, ECX, EDX, which is the order brand_from_cpuid
        // expects.
        __cpuidex(values, static_cast<int>(leaf), 0);
        for (int r = 0; r < 4; ++r) {
            registers[i * 4 + r] = static_cast<std::uint32_t>(values[r]);
        }
#else
        unsigned a = 0, b = 0, c = 0, d = 0;
        __cpuid_count(leaf, 0, a, b, c, d);
        registers[i * 4 + 0] = a;
        registers[i * 4 + 1] = b;
        registers[i * 4 + 2] = c;
        registers[i * 4 + 3] = d;
#endif
    }
    return brand_from_cpuid(registers);
}

std::int32_t read_physical_cores() {
    // The extended records cover every processor group; the plain ones only the calling
    // thread's, which halves the count of a 128-thread machine.
    DWORD length = 0;
    GetLogicalProcessorInformationEx(RelationProcessorCore, nullptr, &length);
    std::vector<unsigned char> buffer(length);
    if (length == 0 ||
        !GetLogicalProcessorInformationEx(
            RelationProcessorCore,
            reinterpret_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buffer.data()), &length)) {
        return 0;
    }
    std::int32_t cores = 0;
    // Records vary in length, so the walk advances by each record's own Size and cannot index an
    // array. The condition makes sure that Relationship and Size, the two leading fields used
    // here, lie within the data.
    for (DWORD offset = 0; offset + sizeof(DWORD) * 2 <= length;) {
        const auto* record = reinterpret_cast<const SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(
            buffer.data() + offset);
        // A zero Size would leave offset unchanged and the loop would never end.
        if (record->Size == 0) {
            break;
        }
        // There is one record per core however many threads it has, so 8 cores with 16 threads
        // count as 8.
        cores += record->Relationship == RelationProcessorCore ? 1 : 0;
        offset += record->Size;
    }
    return cores;
}

double read_cpu_ghz() {
    const RegistryKey key("HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0");
    // The registry holds whole MHz, so 3600 becomes 3.6; an unreadable key or value ends as 0.0.
    const DWORD mhz = key.is_open() ? key.dword_value("~MHz") : 0;
    return static_cast<double>(mhz) * 0.001;
}

void read_cache_sizes(SystemInfo& info) {
    std::vector<CacheRecord> caches;
    // Each cache has its own record, so a level can appear once per core. The sizes are not added
    // up: eight cores with 1 MB of L2 each show "1 MB", since apply_cache_records keeps the last
    // one.
    for (const auto& record : processor_records()) {
        if (record.Relationship == RelationCache) {
            caches.push_back(
                {record.Cache.Level, cache_kind_of(record.Cache.Type), record.Cache.Size});
        }
    }
    apply_cache_records(caches, info);
}

std::uint64_t read_ram_total_mb() {
    MEMORYSTATUSEX status{};
    // The call fails unless the structure's size is filled in first.
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) {
        return 0;
    }
    return status.ullTotalPhys >> 20;
}

std::string read_os_name() {
    const RegistryKey key("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
    // An unopened key gives an empty name. With the key open, a value that comes back empty is
    // simply left out of the composed text.
    if (!key.is_open()) {
        return {};
    }
    return compose_windows_os_name(key.string_value("ProductName", 256),
                                   key.string_value("DisplayVersion", 64),
                                   key.string_value("CurrentBuildNumber", 64));
}

bool read_running_emulated() {
    // IsWow64Process2 (Windows 10 1511 and later, looked up so that older systems still
    // start) names the machine's own processor kind. An x64 program on Windows on ARM is
    // not a WOW64 process, so the test is the native kind against this program's own.
    using IsWow64Process2Function = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
    // kernel32 is already loaded in a Windows process, and GetModuleHandleW takes no reference, so
    // there is nothing to release.
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const auto is_wow64_process2 =
        kernel ? reinterpret_cast<IsWow64Process2Function>(
                     reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process2")))
               : nullptr;
    USHORT process_machine = IMAGE_FILE_MACHINE_UNKNOWN;
    USHORT native_machine = IMAGE_FILE_MACHINE_UNKNOWN;
    // Without the function, or if it fails, the program counts as not emulated.
    if (!is_wow64_process2 ||
        !is_wow64_process2(GetCurrentProcess(), &process_machine, &native_machine)) {
        return false;
    }
#if defined(_M_ARM64) || defined(__aarch64__)
    constexpr USHORT kOwnMachine = IMAGE_FILE_MACHINE_ARM64;
#elif defined(_M_X64) || defined(__x86_64__)
    constexpr USHORT kOwnMachine = IMAGE_FILE_MACHINE_AMD64;
#else
    constexpr USHORT kOwnMachine = IMAGE_FILE_MACHINE_I386;
#endif
    // process_machine stays UNKNOWN unless the process is a WOW64 one. An x64 program on ARM64
    // gets UNKNOWN and ARM64, which differs from its own AMD64, so the result is true; on an x64
    // machine both tests fail and it is false.
    return process_machine != IMAGE_FILE_MACHINE_UNKNOWN || native_machine != kOwnMachine;
}

std::string read_computer_name() {
    // A NetBIOS computer name has at most 15 characters, which leaves room for the terminator.
    char name[16] = {};
    DWORD size = sizeof name;
    if (!GetComputerNameA(name, &size)) {
        return {};
    }
    return std::string(name, strnlen(name, sizeof name));
}

}  // namespace quilvane
