/*
 * Finds the active Windows power scheme, looks up its display name and compares its GUID with the
 * two performance schemes. The verdict rests on the GUID alone, so a renamed or translated scheme
 * is judged the same.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first: the power header relies on its types.
#include <powrprof.h>

#include <string>
#include <vector>

#include "sysinfo/power_policy.h"

namespace quilvane {

namespace {

// The schemes that run the processor at full speed: High performance and
// Ultimate Performance.
constexpr GUID kHighPerformance = {
    0x8c5e7fda, 0xe8bf, 0x4a96, {0x9a, 0x85, 0xa6, 0xe2, 0x3a, 0x8c, 0x63, 0x5c}};
constexpr GUID kUltimatePerformance = {
    0xe9a42b02, 0xd5df, 0x448d, {0xaa, 0x00, 0x03, 0xf1, 0x47, 0x49, 0xeb, 0x61}};

std::string utf8_of(const wchar_t* text) {
    // The length -1 counts the terminator too, so 1 means an empty text and 0 a failure.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) {
        return {};
    }
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.pop_back();  // the terminator
    return out;
}

std::string scheme_name(const GUID& scheme) {
    DWORD size = 0;
    if (PowerReadFriendlyName(nullptr, &scheme, nullptr, nullptr, nullptr, &size) !=
            ERROR_SUCCESS ||
        size == 0) {
        return {};
    }
    // The spare zeroed character keeps the name terminated whatever the call writes within `size`.
    std::vector<UCHAR> buffer(size + sizeof(wchar_t), 0);
    if (PowerReadFriendlyName(nullptr, &scheme, nullptr, nullptr, buffer.data(), &size) !=
        ERROR_SUCCESS) {
        return {};
    }
    return utf8_of(reinterpret_cast<const wchar_t*>(buffer.data()));
}

}  // namespace

PowerPolicy read_power_policy() {
    PowerPolicy policy;
    GUID* active = nullptr;
    if (PowerGetActiveScheme(nullptr, &active) != ERROR_SUCCESS || active == nullptr) {
        // The defaults stand here: no scheme name, and performance true, so an unknown policy
        // raises no note.
        return policy;
    }
    // Copied first, as the system's allocation is freed on the next line.
    const GUID scheme = *active;
    LocalFree(active);
    policy.scheme = scheme_name(scheme);
    if (policy.scheme.empty()) {
        // Keeps a known scheme without a readable name from being listed as "unknown".
        policy.scheme = "unnamed";
    }
    policy.performance =
        IsEqualGUID(scheme, kHighPerformance) || IsEqualGUID(scheme, kUltimatePerformance);
    return policy;
}

}  // namespace quilvane
