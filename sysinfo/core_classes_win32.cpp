#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <bit>
#include <cstddef>
#include <vector>

#include "sysinfo/core_classes.h"

namespace quilvane {

namespace {

// The byte after Flags is the efficiency class since Windows 10; older headers (as
// MinGW's) still call it the first reserved byte.
BYTE efficiency_class(const PROCESSOR_RELATIONSHIP& core) {
    static_assert(offsetof(PROCESSOR_RELATIONSHIP, Flags) + 1 ==
                  offsetof(PROCESSOR_RELATIONSHIP, Reserved));
    return core.Reserved[0];
}

}  // namespace

// Each core record carries its efficiency class (higher is faster) and the logical
// processors it holds in its group masks.
CoreClasses read_core_classes() {
    DWORD length = 0;
    GetLogicalProcessorInformationEx(RelationProcessorCore, nullptr, &length);
    if (length == 0) {
        return {};
    }
    std::vector<unsigned char> buffer(length);
    auto* first = reinterpret_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buffer.data());
    if (!GetLogicalProcessorInformationEx(RelationProcessorCore, first, &length)) {
        return {};
    }
    std::vector<std::int64_t> ratings;
    for (DWORD offset = 0; offset < length;) {
        const auto* record = reinterpret_cast<const SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(
            buffer.data() + offset);
        if (record->Size == 0) {
            break;
        }
        if (record->Relationship == RelationProcessorCore) {
            int logical = 0;
            for (WORD g = 0; g < record->Processor.GroupCount; ++g) {
                logical += std::popcount(
                    static_cast<unsigned long long>(record->Processor.GroupMask[g].Mask));
            }
            for (int i = 0; i < logical; ++i) {
                ratings.push_back(efficiency_class(record->Processor));
            }
        }
        offset += record->Size;
    }
    return classify_cores(ratings);
}

}  // namespace quilvane
