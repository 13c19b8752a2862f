// Placing a run's workers across Windows processor groups: the arithmetic, on the group
// layouts of large machines (the system calls themselves are in processor_groups_win32).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

#include "sysinfo/logical_processors.h"
#include "sysinfo/processor_groups.h"

namespace quilvane {
namespace {

struct LayoutCase {
    const char* name;
    std::vector<std::int32_t> sizes;
    std::vector<std::int32_t> first_groups;  // of workers 0, 1, 2, ...
};

// How many of `workers` workers each group receives.
std::vector<std::int32_t> workers_per_group(const std::vector<std::int32_t>& sizes,
                                            std::int32_t workers) {
    std::vector<std::int32_t> counts(sizes.size(), 0);
    for (std::int32_t w = 0; w < workers; ++w) {
        const std::int32_t g = group_of_worker(sizes, w);
        EXPECT_GE(g, 0);
        EXPECT_LT(g, static_cast<std::int32_t>(sizes.size()));
        ++counts[static_cast<std::size_t>(g)];
    }
    return counts;
}

const LayoutCase kLayouts[] = {
    {"one group", {16}, {0, 0, 0, 0}},
    {"64+64 (128 threads)", {64, 64}, {0, 1, 0, 1}},
    {"48+48 (96 threads)", {48, 48}, {0, 1, 0, 1}},
    {"uneven 64+32", {64, 32}, {0, 1, 0, 1}},
    {"four groups of 36", {36, 36, 36, 36}, {0, 1, 2, 3, 0, 1}},
    {"four uneven groups", {64, 64, 64, 8}, {0, 1, 2, 3, 0, 1, 2, 3}},
};

TEST(ProcessorGroups, AWorkerPerProcessorFillsEveryGroupExactly) {
    for (const LayoutCase& c : kLayouts) {
        const std::int32_t total = total_of_groups(c.sizes);
        EXPECT_EQ(workers_per_group(c.sizes, total), c.sizes) << c.name;
        for (std::size_t w = 0; w < c.first_groups.size(); ++w) {
            EXPECT_EQ(group_of_worker(c.sizes, static_cast<std::int32_t>(w)), c.first_groups[w])
                << c.name << ", worker " << w;
        }
    }
}

TEST(ProcessorGroups, FewerWorkersAreSpreadAndMoreWrapAround) {
    // A scaling step of 8 threads on two groups uses both halves of the machine.
    EXPECT_EQ(workers_per_group({64, 64}, 8), (std::vector<std::int32_t>{4, 4}));
    // Once the smaller group is full, the rest go to the larger.
    EXPECT_EQ(workers_per_group({64, 32}, 80), (std::vector<std::int32_t>{48, 32}));
    EXPECT_EQ(workers_per_group({48, 48}, 50), (std::vector<std::int32_t>{25, 25}));
    // More workers than processors: the deal starts again.
    EXPECT_EQ(workers_per_group({64, 32}, 96 + 3), (std::vector<std::int32_t>{66, 33}));
}

TEST(ProcessorGroups, TheTotalCountsEveryGroup) {
    EXPECT_EQ(total_of_groups(std::vector<std::int32_t>{64, 64}), 128);
    EXPECT_EQ(total_of_groups(std::vector<std::int32_t>{48, 48, 48, 48}), 192);
    EXPECT_EQ(total_of_groups(std::vector<std::int32_t>(64, 64)), 4096);  // Windows' largest
    EXPECT_EQ(total_of_groups(std::vector<std::int32_t>{}), 1);
}

// The standard library counts the calling thread's group alone on Windows: the groups
// together hold at least that many.
TEST(ProcessorGroups, ThisMachinesGroupsHoldAtLeastTheStandardLibrarysCount) {
    const std::vector<std::int32_t> sizes = processor_group_sizes();
    ASSERT_FALSE(sizes.empty());
    for (const std::int32_t size : sizes) {
        EXPECT_GE(size, 1);
    }
    EXPECT_GE(total_of_groups(sizes),
              static_cast<std::int32_t>(std::max(1u, std::thread::hardware_concurrency())));
    EXPECT_EQ(logical_processor_count(), total_of_groups(sizes));
}

}  // namespace
}  // namespace quilvane
