// Processor names of ARM machines from /proc/cpuinfo as their kernels print it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sysinfo/arm_cpu_parts.h"
#include "sysinfo/linux_text_parsers.h"

namespace quilvane {
namespace {

// One processor's block as a 64-bit ARM kernel prints it.
std::string arm64_block(int processor, const char* implementer, const char* part) {
    // The block ends with an empty line, so blocks can be joined into one text without their
    // fields running together. The implementer line stands above the part line, and that order
    // matters: the case "a part before any implementer" expects no name when a part has no
    // implementer ahead of it.
    return "processor\t: " + std::to_string(processor) +
           "\nBogoMIPS\t: 48.00\nFeatures\t: fp asimd evtstrm aes pmull sha1 sha2 crc32 atomics "
           "fphp asimdhp cpuid asimdrdm lrcpc dcpop asimddp\nCPU implementer\t: " +
           implementer + "\nCPU architecture: 8\nCPU variant\t: 0x1\nCPU part\t: " + part +
           "\nCPU revision\t: 0\n\n";
}

// `count` processors of one design, numbered from `first`.
std::string arm64_blocks(int first, int count, const char* implementer, const char* part) {
    std::string text;
    // With first = 4 and count = 3 this writes processors 4, 5 and 6. A machine with mixed designs
    // is built by joining runs whose numbers continue, and a count of 0 gives an empty text.
    for (int i = first; i < first + count; ++i) {
        text += arm64_block(i, implementer, part);
    }
    return text;
}

// A Raspberry Pi 4 on a 64-bit kernel: the board's own lines follow the processors.
const std::string kRaspberryPi4 = arm64_blocks(0, 4, "0x41", "0xd08") +
                                  "Hardware\t: BCM2835\nRevision\t: c03114\n"
                                  "Serial\t\t: 100000004c3b9bfa\n"
                                  "Model\t\t: Raspberry Pi 4 Model B Rev 1.4\n";

// The same board on a 32-bit kernel, which adds a "model name" naming the architecture.
const std::string kRaspberryPi4Armv7 =
    "processor\t: 0\nmodel name\t: ARMv7 Processor rev 3 (v7l)\nBogoMIPS\t: 108.00\n"
    "Features\t: half thumb fastmult vfp edsp neon vfpv3 tls vfpv4 idiva idivt vfpd32 lpae "
    "evtstrm crc32\nCPU implementer\t: 0x41\nCPU architecture: 7\nCPU variant\t: 0x0\n"
    "CPU part\t: 0xd08\nCPU revision\t: 3\n\n"
    "Hardware\t: BCM2711\nRevision\t: c03114\nModel\t\t: Raspberry Pi 4 Model B Rev 1.4\n";

// The cpuinfo text is an owning string because most rows are joined at run time, while the other
// two members point to literals that outlive the table.
struct NameCase {
    const char* machine;
    std::string cpuinfo;
    const char* name;
};

// Designs come before "model name": the 32-bit Raspberry Pi row has both and must still give
// Cortex-A72. A text without ARM fields falls back to "model name", a well-formed but unlisted
// pair is spelled out in hexadecimal, and an ARM text that yields no pair gives an empty name.
TEST(ArmCpuParts, NamesTheProcessorFromItsCoreDesigns) {
    // Mixed machines name each design once, highest tier first, with the maker written once at the
    // front. The Snapdragon 888 row lists 0xd05 four times, 0xd41 three times and 0xd44 once, in
    // tiers 0, 1 and 2, so its name runs in the reverse of the listing order. Part 0xd49 appears
    // under 0x41 and 0x6d with different names, which shows that a part number identifies a design
    // only together with its implementer.
    const NameCase cases[] = {
        {"Raspberry Pi 4", kRaspberryPi4, "Arm Cortex-A72"},
        {"Raspberry Pi 4, 32-bit kernel", kRaspberryPi4Armv7, "Arm Cortex-A72"},
        {"Raspberry Pi 3", arm64_blocks(0, 4, "0x41", "0xd03"), "Arm Cortex-A53"},
        {"Graviton2 / Ampere Altra", arm64_blocks(0, 64, "0x41", "0xd0c"), "Arm Neoverse N1"},
        {"Graviton3", arm64_blocks(0, 64, "0x41", "0xd40"), "Arm Neoverse V1"},
        {"Graviton4", arm64_blocks(0, 96, "0x41", "0xd4f"), "Arm Neoverse V2"},
        {"Azure Cobalt 100", arm64_blocks(0, 8, "0x6d", "0xd49"), "Microsoft Azure Cobalt 100"},
        {"Neoverse N2", arm64_blocks(0, 8, "0x41", "0xd49"), "Arm Neoverse N2"},
        {"AmpereOne", arm64_blocks(0, 192, "0xc0", "0xac3"), "AmpereOne"},
        {"Snapdragon X Elite", arm64_blocks(0, 12, "0x51", "0x001"), "Qualcomm Oryon"},
        {"Snapdragon 888: four A55, three A78, one X1",
         arm64_blocks(0, 4, "0x41", "0xd05") + arm64_blocks(4, 3, "0x41", "0xd41") +
             arm64_blocks(7, 1, "0x41", "0xd44"),
         "Arm Cortex-X1 + Cortex-A78 + Cortex-A55"},
        {"RK3588: four A55, four A76",
         arm64_blocks(0, 4, "0x41", "0xd05") + arm64_blocks(4, 4, "0x41", "0xd0b"),
         "Arm Cortex-A76 + Cortex-A55"},
        {"Apple M1 under Asahi Linux",
         arm64_blocks(0, 4, "0x61", "0x022") + arm64_blocks(4, 4, "0x61", "0x023"),
         "Apple M1 Firestorm + M1 Icestorm"},
        {"a design the table lacks", arm64_blocks(0, 2, "0x41", "0xd99"),
         "ARM implementer 0x41 part 0xd99"},
        {"an x86 processor",
         "processor\t: 0\nvendor_id\t: AuthenticAMD\nmodel name\t: AMD EPYC 7763\n",
         "AMD EPYC 7763"},
        {"an unreadable part number", "processor\t: 0\nCPU implementer\t: 0x41\nCPU part\t: d08\n",
         ""},
        {"a part before any implementer", "processor\t: 0\nCPU part\t: 0xd08\n", ""},
        {"nothing", "", ""},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(cpu_name_from_cpuinfo(c.cpuinfo), c.name) << c.machine;
    }
}

// The service ranks by this name: it must not depend on which processors the kernel
// lists first (or at all, when some are offline).
TEST(ArmCpuParts, TheNameDoesNotDependOnTheOrderOrCountOfProcessors) {
    const std::string little_first =
        arm64_blocks(0, 4, "0x41", "0xd05") + arm64_blocks(4, 4, "0x41", "0xd0b");
    // Three processors instead of eight, with the designs swapped: both texts must reduce to the
    // same pair, 0xd0b and 0xd05.
    const std::string big_first =
        arm64_blocks(0, 2, "0x41", "0xd0b") + arm64_blocks(2, 1, "0x41", "0xd05");
    // This compares the two results with each other; the text they should hold is fixed by the
    // RK3588 row above.
    EXPECT_EQ(cpu_name_from_cpuinfo(little_first), cpu_name_from_cpuinfo(big_first));
}

TEST(ArmCpuParts, ReadsEachProcessorsImplementerAndPart) {
    const std::vector<ArmCoreId> cores = arm_cores_from_cpuinfo(
        arm64_blocks(0, 2, "0x41", "0xd05") + arm64_blocks(2, 1, "0x61", "0x023"));
    // One entry per processor, in listing order and with repeats kept. Merging equal designs
    // belongs to the naming step, so a caller can still count processors from this list.
    const std::vector<ArmCoreId> expected = {{0x41, 0xd05}, {0x41, 0xd05}, {0x61, 0x023}};
    EXPECT_EQ(cores, expected);
    // The board's Hardware, Revision, Serial and Model lines after the last processor must not add
    // a fifth entry.
    EXPECT_EQ(arm_cores_from_cpuinfo(kRaspberryPi4).size(), 4u);
}

// The designs the comparisons people make need: every one named, in its tier.
TEST(ArmCpuParts, TheTableHoldsTheCommonDesignsInTheirTiers) {
    struct Expected {
        ArmCoreId id;
        const char* core;
        int tier;
    };
    // A higher tier means a faster class of core and comes earlier in a mixed name. Cortex-X1 has
    // tier 2 because it must precede the tier 1 Cortex-A78 beside it. The core names carry no
    // maker, since a joined name writes that once.
    const Expected designs[] = {
        {{0x41, 0xd0c}, "Neoverse N1", 1}, {{0x41, 0xd49}, "Neoverse N2", 1},
        {{0x41, 0xd40}, "Neoverse V1", 1}, {{0x41, 0xd4f}, "Neoverse V2", 1},
        {{0x41, 0xd03}, "Cortex-A53", 0},  {{0x41, 0xd05}, "Cortex-A55", 0},
        {{0x41, 0xd08}, "Cortex-A72", 1},  {{0x41, 0xd0b}, "Cortex-A76", 1},
        {{0x41, 0xd41}, "Cortex-A78", 1},  {{0x41, 0xd44}, "Cortex-X1", 2},
        {{0xc0, 0xac3}, "AmpereOne", 1},   {{0x61, 0x023}, "M1 Firestorm", 1},
        {{0x61, 0x022}, "M1 Icestorm", 0}, {{0x51, 0x001}, "Oryon", 1},
    };
    for (const Expected& e : designs) {
        const auto design = find_arm_core_design(e.id);
        // An assertion, because the lines below dereference the optional. It leaves the test at
        // the first missing design, so later rows are not checked in that run.
        ASSERT_TRUE(design.has_value()) << e.core;
        EXPECT_EQ(design->core, e.core);
        EXPECT_EQ(design->tier, e.tier) << e.core;
    }
}

}  // namespace
}  // namespace quilvane
