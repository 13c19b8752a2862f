#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <thread>

#include "sysinfo/processor_groups.h"

namespace quilvane {

namespace {

// Each active group's record (its processor count and mask), from one system call.
std::vector<PROCESSOR_GROUP_INFO> active_groups() {
    DWORD length = 0;
    GetLogicalProcessorInformationEx(RelationGroup, nullptr, &length);
    if (length == 0) {
        return {};
    }
    std::vector<unsigned char> buffer(length);
    auto* info = reinterpret_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buffer.data());
    if (!GetLogicalProcessorInformationEx(RelationGroup, info, &length) ||
        info->Relationship != RelationGroup) {
        return {};
    }
    const GROUP_RELATIONSHIP& relation = info->Group;
    return {relation.GroupInfo, relation.GroupInfo + relation.ActiveGroupCount};
}

}  // namespace

std::vector<std::int32_t> processor_group_sizes() {
    std::vector<std::int32_t> sizes;
    for (const PROCESSOR_GROUP_INFO& group : active_groups()) {
        sizes.push_back(std::max<std::int32_t>(group.ActiveProcessorCount, 1));
    }
    if (sizes.empty()) {
        sizes.push_back(
            static_cast<std::int32_t>(std::max(std::thread::hardware_concurrency(), 1u)));
    }
    return sizes;
}

void place_current_thread_in_group(std::int32_t group) {
    const std::vector<PROCESSOR_GROUP_INFO> groups = active_groups();
    if (group < 0 || static_cast<std::size_t>(group) >= groups.size()) {
        return;
    }
    GROUP_AFFINITY affinity{};
    affinity.Group = static_cast<WORD>(group);
    affinity.Mask = groups[static_cast<std::size_t>(group)].ActiveProcessorMask;
    // On failure the thread stays where the system put it: the run still runs, on fewer
    // processors, as it did before groups were placed.
    SetThreadGroupAffinity(GetCurrentThread(), &affinity, nullptr);
}

}  // namespace quilvane
