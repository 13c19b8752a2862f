#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace quilvane {

// Windows divides a machine of more than 64 logical processors into processor groups of
// at most 64 each, and a thread runs in one group at a time: a program that wants them
// all places its threads across the groups itself. Linux has one group of all of them.

// The logical processors of each group, in group order; never empty, none below 1.
std::vector<std::int32_t> processor_group_sizes();

// The logical processors of all groups together, at least 1.
std::int32_t total_of_groups(std::span<const std::int32_t> group_sizes);

// The group of worker `worker` (0, 1, ...) when the workers are dealt out round-robin over
// the groups, each taking at most its size, and the deal starts again once every
// processor has one: 64+64 alternates, 64+32 alternates until the smaller is full.
std::int32_t group_of_worker(std::span<const std::int32_t> group_sizes, std::int32_t worker);

// Moves the calling thread onto the active processors of `group` (Windows); elsewhere
// there is one group and nothing to do.
void place_current_thread_in_group(std::int32_t group);

// What a run's worker calls with its index as it starts, placing itself in its group;
// empty where the machine has one group.
std::function<void(std::int32_t)> worker_group_placement();

}  // namespace quilvane
