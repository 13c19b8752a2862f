/*
 * Checks the pure rules that turn raw hardware and system facts into the fields of SystemInfo,
 * using literal inputs so that every platform's rules can be tested on any machine. Most tests
 * loop over a table of inputs and expected results. The functions that fill a SystemInfo are given
 * one to modify, so these tests look at which fields change and which keep their earlier values.
 * Sizes are in bytes on the way in and in whole larger units on the way out.
 */
#include "sysinfo/system_info_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace quilvane {
namespace {

// The CPUID registers that hold `text` (at most 48 bytes, zero-padded).
std::array<std::uint32_t, 12> registers_holding(std::string_view text) {
    // Zero-filling gives any text shorter than 48 bytes a terminator inside the registers.
    char bytes[48] = {};
    std::memcpy(bytes, text.data(), std::min<std::size_t>(text.size(), 48));
    std::array<std::uint32_t, 12> registers{};
    // The bytes are copied unchanged, so the text lies in the registers' memory in reading order.
    std::memcpy(registers.data(), bytes, 48);
    return registers;
}

struct TextCase {
    std::string input;
    std::string expected;
};

// Each input goes through both the plain trimmer and the CPUID path, which must agree. Tabs and
// trailing spaces stay, and a text of nothing but spaces is returned whole rather than emptied.
TEST(BrandText, TrimsOnlyLeadingSpaces) {
    const std::vector<TextCase> cases{
        {"        Intel(R) Core(TM) i9", "Intel(R) Core(TM) i9"},
        {"AMD Ryzen 9 7950X 16-Core Processor   ", "AMD Ryzen 9 7950X 16-Core Processor   "},
        {"  spaced both  ", "spaced both  "},
        {"\tTabbed", "\tTabbed"},
        {"", ""},
        {"     ", "     "},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(trim_leading_spaces(c.input), c.expected) << '"' << c.input << '"';
        EXPECT_EQ(brand_from_cpuid(registers_holding(c.input)), c.expected)
            << '"' << c.input << '"';
    }
}

// All twelve registers are full here, so no zero byte marks the end and the reader has to stop at
// 48 by itself.
TEST(BrandText, FullFortyEightBytesWithoutTerminatorAreKept) {
    const std::string full(48, 'x');
    EXPECT_EQ(brand_from_cpuid(registers_holding(full)), full);
}

TEST(BrandText, StopsAtTheFirstZeroByte) {
    // The zero byte is appended separately because a string built from a literal would end at it
    // and lose the rest.
    std::string text = "  Brand";
    text += '\0';
    text += "hidden";
    EXPECT_EQ(brand_from_cpuid(registers_holding(text)), "Brand");
}

// Division drops the remainder: 1310720 bytes are 1.25 MB and read as 1 MB, and 512 bytes read as
// 0 KB. Megabytes start at exactly 1048576; one byte less is still 1023 KB.
TEST(CacheSizeText, UsesWholeMegabytesElseWholeKilobytes) {
    const std::vector<std::pair<std::uint64_t, std::string>> cases{
        {49'152, "48 KB"},     {1'310'720, "1 MB"},
        {33'554'432, "32 MB"}, {512, "0 KB"},
        {0, "0 KB"},           {1'048'575, "1023 KB"},
        {1'048'576, "1 MB"},   {0xFFFF'FFFF'FFFF'FFFFull, "17592186044415 MB"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(format_cache_size(bytes), text) << bytes;
    }
}

struct CacheCase {
    const char* name;
    std::vector<CacheRecord> records;
    const char* l1;
    const char* l2;
    const char* l3;
};

// Level 1 counts data caches only, while level 2 accepts unified and data records alike. The last
// matching record wins whatever its size, so 524288 followed by 2097152 gives 2 MB. A size of zero
// leaves N/A, not 0 KB.
TEST(CacheRecords, PickOneCacheOfEachLevel) {
    const std::vector<CacheCase> cases{
        {"none", {}, "N/A", "N/A", "N/A"},
        {"typical",
         {{1, CacheKind::Data, 49'152},
          {1, CacheKind::Instruction, 32'768},
          {2, CacheKind::Unified, 1'310'720},
          {3, CacheKind::Unified, 33'554'432}},
         "48 KB",
         "1 MB",
         "32 MB"},
        {"level1_instruction_and_unified_do_not_count",
         {{1, CacheKind::Instruction, 32'768}, {1, CacheKind::Unified, 65'536}},
         "N/A",
         "N/A",
         "N/A"},
        {"later_record_of_the_same_kind_wins",
         {{2, CacheKind::Unified, 524'288},
          {2, CacheKind::Data, 2'097'152},
          {1, CacheKind::Data, 32'768},
          {1, CacheKind::Data, 49'152}},
         "48 KB",
         "2 MB",
         "N/A"},
        {"zero_size_reads_as_unknown", {{3, CacheKind::Unified, 0}}, "N/A", "N/A", "N/A"},
        {"other_levels_are_ignored", {{4, CacheKind::Unified, 1 << 30}}, "N/A", "N/A", "N/A"},
    };
    for (const CacheCase& c : cases) {
        SystemInfo info;
        apply_cache_records(c.records, info);
        EXPECT_EQ(info.l1_cache, c.l1) << c.name;
        EXPECT_EQ(info.l2_cache, c.l2) << c.name;
        EXPECT_EQ(info.l3_cache, c.l3) << c.name;
    }
}

// Reading stops at the first character that is not a digit, so 22621.1702 gives 22621, and text
// with no leading number gives 0. A value too large for the type is held at its maximum instead of
// wrapping.
TEST(LeadingNumber, ReadsLikeAtol) {
    const std::vector<std::pair<std::string, long long>> cases{
        {"22000", 22000},
        {"22621.1702", 22621},
        {"  19045", 19045},
        {"+7", 7},
        {"-12", -12},
        {"abc", 0},
        {"", 0},
        {"12abc", 12},
        {"99999999999999999999999", std::numeric_limits<long long>::max()},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(leading_number(text), value) << text;
    }
}

struct WindowsNameCase {
    const char* product;
    const char* display_version;
    const char* build;
    const char* expected;
};

// From build 22000 on, the first Windows 10 in the product name becomes Windows 11; 21999 leaves
// it alone. Only that exact wording is replaced, and only once, so Win 10 stays as it is. Empty
// parts are left out with their separators, except that an empty product name still leaves the
// space before the version.
TEST(WindowsName, AppliesTheWindows11RuleAndAddsVersionAndBuild) {
    const std::vector<WindowsNameCase> cases{
        {"Windows 10 Pro", "21H2", "22000", "Windows 11 Pro 21H2 (Build 22000)"},
        {"Windows 10 Pro", "21H2", "21999", "Windows 10 Pro 21H2 (Build 21999)"},
        {"Windows 10 Home", "23H2", "22631", "Windows 11 Home 23H2 (Build 22631)"},
        {"Windows 10 Pro", "", "", "Windows 10 Pro"},
        {"Windows 10 Pro", "", "22000", "Windows 11 Pro (Build 22000)"},
        {"Windows 10 Pro", "22H2", "", "Windows 10 Pro 22H2"},
        {"Windows 10", "", "26100", "Windows 11 (Build 26100)"},
        {"Server Windows 10 Windows 10", "", "22000", "Server Windows 11 Windows 10 (Build 22000)"},
        {"Windows Server 2022", "21H2", "20348", "Windows Server 2022 21H2 (Build 20348)"},
        {"Win 10", "", "22000", "Win 10 (Build 22000)"},
        {"", "", "", ""},
        {"", "21H2", "22000", " 21H2 (Build 22000)"},
    };
    for (const WindowsNameCase& c : cases) {
        EXPECT_EQ(compose_windows_os_name(c.product, c.display_version, c.build), c.expected)
            << c.product << " / " << c.display_version << " / " << c.build;
    }
}

// Either part may be missing: the space between them appears only when both are present.
TEST(LinuxName, JoinsPrettyNameAndKernel) {
    EXPECT_EQ(compose_linux_os_name("Debian GNU/Linux 12 (bookworm)", "6.1.0-18-amd64"),
              "Debian GNU/Linux 12 (bookworm) (Kernel 6.1.0-18-amd64)");
    EXPECT_EQ(compose_linux_os_name("", "6.1.0"), "(Kernel 6.1.0)");
    EXPECT_EQ(compose_linux_os_name("Alpine Linux v3.19", ""), "Alpine Linux v3.19");
    EXPECT_EQ(compose_linux_os_name("", ""), "");
}

struct GpuCase {
    const char* name;
    std::vector<GpuCandidate> candidates;
    // Index into candidates; no value means that none qualifies.
    std::optional<std::size_t> chosen;
};

// A candidate with zero memory is never chosen, even when it is the only one, while a single byte
// is enough to qualify. A later candidate must have strictly more memory to replace an earlier
// one.
TEST(GpuChoice, TakesStrictlyTheMostMemoryFirstOneWinningATie) {
    constexpr std::uint64_t kGiB = 1ull << 30;
    const std::vector<GpuCase> cases{
        {"none", {}, std::nullopt},
        {"software_adapter_only", {{"Basic Render Driver", 0}}, std::nullopt},
        {"tie_goes_to_the_first", {{"A", 8 * kGiB}, {"B", 8 * kGiB}}, 0},
        {"larger_later_wins", {{"iGPU", 512ull << 20}, {"dGPU", 16 * kGiB}}, 1},
        {"zero_before_real", {{"Basic", 0}, {"Real", 1}}, 1},
        {"largest_in_the_middle", {{"A", 2 * kGiB}, {"B", 12 * kGiB}, {"C", 4 * kGiB}}, 1},
    };
    for (const GpuCase& c : cases) {
        EXPECT_EQ(choose_gpu(c.candidates), c.chosen) << c.name;
    }
}

TEST(GpuChoice, FillsNameAndMebibytesOrLeavesTheFieldsAlone) {
    SystemInfo info;
    // Recognisable starting values show that a list with nothing to choose leaves both fields
    // untouched.
    info.gpu_name = "before";
    info.gpu_vram_mb = 7;
    apply_gpu_choice(std::vector<GpuCandidate>{{"Basic", 0}}, 127, info);
    EXPECT_EQ(info.gpu_name, "before");
    EXPECT_EQ(info.gpu_vram_mb, 7u);

    // The extra 1 << 19 bytes are half a mebibyte and are dropped: 8 GiB is 8192 MiB.
    apply_gpu_choice(std::vector<GpuCandidate>{{"Radeon", (8ull << 30) + (1ull << 19)}}, 127, info);
    EXPECT_EQ(info.gpu_name, "Radeon");
    EXPECT_EQ(info.gpu_vram_mb, 8192u);
}

TEST(GpuChoice, OverlongNamesAreCutAtACharacterBoundary) {
    SystemInfo info;
    const std::string name = std::string(126, 'a') + "\xC3\xA9" + "tail";  // é at bytes 126-127
    // A limit of 127 bytes would keep only the first half of the two-byte character, so the cut
    // moves back to 126.
    apply_gpu_choice(std::vector<GpuCandidate>{{name, 1ull << 30}}, 127, info);
    EXPECT_EQ(info.gpu_name, std::string(126, 'a'));
}

// The limit counts bytes, not characters. The letter a plus the euro sign takes 4 bytes, so a
// limit of 3 leaves just the letter; two euro signs take 6, so a limit of 5 keeps one.
TEST(TruncateUtf8, NeverSplitsACharacter) {
    const std::string euro = "\xE2\x82\xAC";  // three bytes
    const std::vector<std::tuple<std::string, std::size_t, std::string>> cases{
        {"short", 10, "short"}, {"exact", 5, "exact"},       {"abcdef", 3, "abc"},
        {"a" + euro, 3, "a"},   {"a" + euro, 4, "a" + euro}, {euro + euro, 5, euro},
        {"x", 0, ""},
    };
    for (const auto& [text, max, expected] : cases) {
        EXPECT_EQ(truncate_utf8(text, max), expected) << text << " " << max;
    }
}

}  // namespace
}  // namespace quilvane
