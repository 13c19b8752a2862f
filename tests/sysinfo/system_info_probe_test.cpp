/*
 * Runs the real probes and compares their results with each other and with the standard library,
 * because exact values differ between machines. The system probe must leave the graphics fields
 * empty, as a separate call fills them. Time counters are read twice to check their direction.
 */
#include <gtest/gtest.h>

#include <thread>

#include "probe_checks.h"
#include "sysinfo/cpu_times.h"
#include "sysinfo/system_info.h"

// Checks of the real probe on the machine running the tests: facts that hold on
// any machine, whatever its processor.

namespace quilvane {
namespace {

using testing::is_cache_text;

TEST(SystemInfoProbe, DescribesThisMachineConsistently) {
    const SystemInfo info = probe_system_info();
    EXPECT_EQ(info.logical_processors,
              static_cast<std::int32_t>(std::thread::hardware_concurrency()));
    EXPECT_GE(info.physical_cores, 0);
    EXPECT_LE(info.physical_cores, info.logical_processors);
    EXPECT_GT(info.ram_total_mb, 0u);
    EXPECT_GE(info.cpu_ghz, 0.0);
    for (const std::string& text : {info.l1_cache, info.l2_cache, info.l3_cache}) {
        EXPECT_TRUE(is_cache_text(text)) << text;
    }
    // An empty name has no first character to look at, and an all-blank one may remain untrimmed,
    // so both skip the check.
    if (info.cpu_name.find_first_not_of(' ') != std::string::npos) {
        EXPECT_NE(info.cpu_name.front(), ' ');
    }
#ifdef __linux__
    EXPECT_NE(info.os_name.find("(Kernel "), std::string::npos) << info.os_name;
#endif
    EXPECT_TRUE(info.gpu_name.empty()) << "left to probe_gpu";
    EXPECT_EQ(info.gpu_vram_mb, 0u);
}

TEST(SystemInfoProbe, GpuProbeFillsBothFieldsOrNeither) {
    SystemInfo info;
    probe_gpu(info);
    // A name without memory, or memory without a name, would mean a half-filled result.
    EXPECT_EQ(info.gpu_name.empty(), info.gpu_vram_mb == 0) << info.gpu_name;
}

TEST(SystemTimesSource, KernelTimeIncludesIdleAndCountersDoNotGoBack) {
    const auto first = read_system_times();
    ASSERT_TRUE(first.has_value());
    // Idle time is part of kernel time here, so busy time is kernel plus user minus idle.
    EXPECT_GE(first->kernel, first->idle);
    const double t0 = performance_counter_seconds();
    const auto second = read_system_times();
    const double t1 = performance_counter_seconds();
    ASSERT_TRUE(second.has_value());
    EXPECT_GE(second->kernel + second->user, first->kernel + first->user);
    EXPECT_GE(t1, t0);
}

}  // namespace
}  // namespace quilvane
