/*
 * Spreads worker threads over processor groups so that a run can use processors beyond a single
 * group. worker_group_placement reads the group sizes once and returns a callable that maps a
 * worker index to its group and moves the calling thread there, so it has to run on the worker's
 * own thread.
 */
#include "sysinfo/processor_groups.h"

#include <algorithm>
#include <limits>

namespace quilvane {

std::int32_t total_of_groups(std::span<const std::int32_t> group_sizes) {
    std::int64_t total = 0;
    for (const std::int32_t size : group_sizes) {
        total += std::max(size, 0);
    }
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(total, 1, std::numeric_limits<std::int32_t>::max()));
}

std::int32_t group_of_worker(std::span<const std::int32_t> group_sizes, std::int32_t worker) {
    if (group_sizes.size() <= 1 || worker < 0) {
        return 0;
    }
    // Round r of the deal gives one worker to each group that has more than r processors.
    std::int32_t place = worker % total_of_groups(group_sizes);
    // Groups already full in this round do not use up a place. Sizes {4, 2} send workers 0 to 5 to
    // groups 0, 1, 0, 1, 0, 0, and worker 6 starts again at group 0.
    for (std::int32_t round = 0;; ++round) {
        for (std::size_t g = 0; g < group_sizes.size(); ++g) {
            if (group_sizes[g] > round && place-- == 0) {
                return static_cast<std::int32_t>(g);
            }
        }
    }
}

std::function<void(std::int32_t)> worker_group_placement() {
    std::vector<std::int32_t> sizes = processor_group_sizes();
    if (sizes.size() <= 1) {
        return {};
    }
    return [sizes = std::move(sizes)](std::int32_t worker) {
        place_current_thread_in_group(group_of_worker(sizes, worker));
    };
}

}  // namespace quilvane
