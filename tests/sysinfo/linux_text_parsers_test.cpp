/*
 * Hands literal texts in the formats of /proc, /sys and os-release to the parsers and compares
 * what comes back, so the results don't depend on the host. The tests share no changing state and
 * can run in any order. Failure has several forms that callers must tell apart: text lookups give
 * an empty string, the memory total gives 0, and the number, cache and processor time parsers give
 * an empty optional. Cache sizes come out in bytes and processor times in 100-ns ticks, and values
 * that don't fit 64 bits are rejected.
 */
#include "sysinfo/linux_text_parsers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quilvane {
namespace {

// The second block repeats two keys with other values, so taking the last match instead of the
// first would show. The tabs before the colons must not count as part of a key.
constexpr const char* kCpuinfo =
    "processor\t: 0\n"
    "vendor_id\t: AuthenticAMD\n"
    "model name\t: AMD EPYC 7763 64-Core Processor\n"
    "cpu MHz\t\t: 2445.406\n"
    "cache size\t: 512 KB\n"
    "\n"
    "processor\t: 1\n"
    "model name\t: Second Processor\n"
    "cpu MHz\t\t: 1500.000\n";

TEST(Cpuinfo, TakesTheFirstValueOfAKey) {
    EXPECT_EQ(cpuinfo_value(kCpuinfo, "model name"), "AMD EPYC 7763 64-Core Processor");
    EXPECT_EQ(cpuinfo_value(kCpuinfo, "cpu MHz"), "2445.406");
    EXPECT_EQ(cpuinfo_value(kCpuinfo, "model"), "") << "a key is matched whole";
    EXPECT_EQ(cpuinfo_value("", "model name"), "");
    // A key with nothing after its colon gives the same result as a missing key.
    EXPECT_EQ(cpuinfo_value("model name:\n", "model name"), "");
}

TEST(Numbers, ParseWholeTextsOnly) {
    EXPECT_EQ(parse_decimal(" 2445.406\n"), 2445.406);
    EXPECT_EQ(parse_decimal("3600"), 3600.0);
    EXPECT_EQ(parse_decimal("fast"), std::nullopt);
    EXPECT_EQ(parse_decimal(""), std::nullopt);
    EXPECT_EQ(parse_unsigned("3600000\n"), 3600000u);
    // The C library's strtoull accepts a minus sign and would turn this into the largest 64-bit
    // value, so the sign has to be refused.
    EXPECT_EQ(parse_unsigned("-1"), std::nullopt);
    EXPECT_EQ(parse_unsigned("12 KB"), std::nullopt);
    EXPECT_EQ(parse_unsigned("99999999999999999999999"), std::nullopt);
}

TEST(Meminfo, TotalInMebibytesTruncated) {
    // 24683548 / 1024 is 24105 with 28 left over, and the rest is dropped. A total below 1024 kB
    // therefore gives 0, the same value as a missing or unreadable line.
    EXPECT_EQ(meminfo_total_mb("MemTotal:       24683548 kB\nMemFree: 1 kB\n"), 24105u);
    EXPECT_EQ(meminfo_total_mb("MemFree: 5 kB\nMemTotal: 33420288 kB\n"), 32637u);
    EXPECT_EQ(meminfo_total_mb("MemTotal: 1023 kB\n"), 0u);
    EXPECT_EQ(meminfo_total_mb("MemFree: 5 kB\n"), 0u);
    EXPECT_EQ(meminfo_total_mb("MemTotal: lots kB\n"), 0u);
}

TEST(OsRelease, RemovesShellQuoting) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", "Debian GNU/Linux 12 (bookworm)"},
        {"PRETTY_NAME='Fedora Linux 40'\n", "Fedora Linux 40"},
        {"PRETTY_NAME=Gentoo\n", "Gentoo"},
        {"PRETTY_NAME=\"Say \\\"hi\\\" \\\\ \\$HOME\"", "Say \"hi\" \\ $HOME"},
        {"NAME=\"Other\"\n# PRETTY_NAME=\"commented\"\nPRETTY_NAME=\"Real\"\n", "Real"},
        {"PRETTY_NAME_EXTRA=\"no\"\n", ""},
        {"PRETTY_NAME=\"\"\n", ""},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(os_release_value(text, "PRETTY_NAME"), expected) << text;
    }
}

TEST(CacheFiles, SizeAndType) {
    EXPECT_EQ(parse_cache_size("48K\n"), 49'152u);
    EXPECT_EQ(parse_cache_size("2048K"), 2'097'152u);
    EXPECT_EQ(parse_cache_size("32M"), 33'554'432u);
    EXPECT_EQ(parse_cache_size("1G"), 1'073'741'824u);
    EXPECT_EQ(parse_cache_size("512"), 512u);
    EXPECT_EQ(parse_cache_size("K"), std::nullopt);
    EXPECT_EQ(parse_cache_size(""), std::nullopt);
    // Sizes beyond 64 bits are no sizes, not wrapped ones (found by fuzz_proc_text).
    EXPECT_EQ(parse_cache_size("18446744073709551615K"), std::nullopt);
    // 17179869184 is 2^34, and a G multiplies by 2^30, giving 2^64, one more than 64 bits can
    // hold. The count below it is the largest that fits.
    EXPECT_EQ(parse_cache_size("17179869184G"), std::nullopt);
    EXPECT_EQ(parse_cache_size("17179869183G"), 17'179'869'183ull << 30);
    EXPECT_EQ(parse_cache_type("Data\n"), CacheKind::Data);
    EXPECT_EQ(parse_cache_type("Instruction"), CacheKind::Instruction);
    EXPECT_EQ(parse_cache_type("Unified"), CacheKind::Unified);
    EXPECT_EQ(parse_cache_type("data"), std::nullopt);
}

TEST(Topology, CountsDistinctPackageCorePairs) {
    using Pairs = std::vector<std::pair<int, int>>;
    EXPECT_EQ(count_distinct_cores(Pairs{}), 0);
    EXPECT_EQ(count_distinct_cores(Pairs{{0, 0}, {0, 1}}), 2);
    // Two hyper-threads per core.
    EXPECT_EQ(count_distinct_cores(Pairs{{0, 0}, {0, 1}, {0, 0}, {0, 1}}), 2);
    // The same core number in two packages is two cores.
    EXPECT_EQ(count_distinct_cores(Pairs{{0, 0}, {1, 0}, {0, 4}, {1, 4}}), 4);
}

TEST(ProcStat, MapsTheAggregateLineSoThatKernelTimeIncludesIdle) {
    //           user nice system idle iowait irq softirq steal guest guest_nice
    const char* stat = "cpu  100 20 30 400 50 6 7 800 90 10\ncpu0 1 2 3 4 5 6 7 8 9 10\n";
    // The counts add up to idle 450, kernel 493 and user 120. Steal and the guest fields are left
    // out, and the cpu0 line must not be added to the aggregate.
    const auto times = parse_proc_stat(stat, 100);
    ASSERT_TRUE(times.has_value());
    constexpr std::uint64_t kTick = 100'000;  // 1/100 s in 100-ns ticks
    EXPECT_EQ(times->idle, (400u + 50u) * kTick);
    EXPECT_EQ(times->kernel, (30u + 6u + 7u + 400u + 50u) * kTick);
    EXPECT_EQ(times->user, (100u + 20u) * kTick);
}

TEST(ProcStat, OlderKernelsWithFourFieldsAndOddTickRates) {
    // Fields that the line lacks count as zero: idle is 4, kernel 3 + 4 = 7 and user 1 + 2 = 3,
    // each times 100000.
    const auto four = parse_proc_stat("cpu 1 2 3 4\n", 100);
    ASSERT_TRUE(four.has_value());
    EXPECT_EQ(four->idle, 400'000u);
    EXPECT_EQ(four->kernel, 700'000u);
    EXPECT_EQ(four->user, 300'000u);

    // Three counts at 3 per second are one second. Rounding the length of one count first would
    // give 3 * 3333333 = 9999999, so the division must not come before the multiplication.
    const auto odd = parse_proc_stat("cpu 3 0 0 0\n", 3);  // a third of a second each
    ASSERT_TRUE(odd.has_value());
    EXPECT_EQ(odd->user, 10'000'000u);

    const auto huge = parse_proc_stat("cpu 1000000000000 0 0 0\n", 100);
    ASSERT_TRUE(huge.has_value());
    EXPECT_EQ(huge->user, 1'000'000'000'000u * 100'000u);
}

TEST(ProcStat, RejectsWhatIsNotAnAggregateLine) {
    EXPECT_FALSE(parse_proc_stat("", 100));
    EXPECT_FALSE(parse_proc_stat("cpu0 1 2 3 4\n", 100));
    EXPECT_FALSE(parse_proc_stat("cpu 1 2 3\n", 100));
    EXPECT_FALSE(parse_proc_stat("cpu 1 two 3 4\n", 100));
    // The aggregate line need not come first or end in a newline.
    EXPECT_TRUE(parse_proc_stat("intr 5\ncpu 1 2 3 4", 100));
}

// Counts whose sums or times would wrap are no times (found by fuzz_proc_text): a wrapped
// kernel time came out below the idle time it includes.
TEST(ProcStat, RejectsCountsTooLargeForTheTimes) {
    const std::string max = "18446744073709551615";
    // In the last row, multiplying by 100000 in 64 bits would wrap to 84000, a believable small
    // time, so the range must be checked before the product is used.
    const std::vector<std::string> lines = {
        "cpu 0 0 0 " + max + " 1\n",       // idle + iowait wraps
        "cpu 0 0 " + max + " 1\n",         // system + idle wraps
        "cpu " + max + " 1 0 0\n",         // user + nice wraps
        "cpu 0 0 0 184467440737095517\n",  // idle fits, its time does not
    };
    for (const std::string& line : lines) {
        EXPECT_FALSE(parse_proc_stat(line, 100)) << line;
    }
    // The largest idle count whose time fits.
    const auto largest = parse_proc_stat("cpu 0 0 0 184467440737095\n", 100);
    ASSERT_TRUE(largest.has_value());
    // The result fits, but the count times 10000000 ticks per second doesn't, so the conversion
    // can't simply multiply in 64 bits and then divide by 100.
    EXPECT_EQ(largest->idle, 184'467'440'737'095ull * 100'000u);
}

}  // namespace
}  // namespace quilvane
