#include "sysinfo/local_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>

#include "sysinfo/system_run_clocks.h"

namespace quilvane {
namespace {

// The same instant by the C library's own (not thread-safe) local calendar.
std::string library_local_date(std::time_t t) {
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", std::localtime(&t));
    return std::string(text, n);
}

TEST(LocalTime, FormatsWholeSecondsInTheLocalZone) {
    // The epoch, a leap day, the last second of a year and a time of this year; the
    // fraction of a second is dropped.
    for (const std::time_t t : {std::time_t{0}, std::time_t{951782400}, std::time_t{1798761599},
                                std::time_t{1776607402}}) {
        const auto instant =
            std::chrono::system_clock::from_time_t(t) + std::chrono::milliseconds(999);
        EXPECT_EQ(format_local_time(instant), library_local_date(t)) << t;
    }
}

TEST(LocalTime, TheSystemRunClocksDateARunNow) {
    const RunClocks clocks = system_run_clocks();
    ASSERT_TRUE(clocks.local_date);
    const std::time_t before = std::time(nullptr);
    const std::string date = clocks.local_date();
    const std::time_t after = std::time(nullptr);
    EXPECT_GE(date, library_local_date(before));
    EXPECT_LE(date, library_local_date(after));
}

}  // namespace
}  // namespace quilvane
