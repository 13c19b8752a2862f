/*
 * Identifies ARM processors from the text of /proc/cpuinfo. arm_cores_from_cpuinfo turns the text
 * into one id per processor, and that list feeds both arm_processor_name and arm_core_ratings.
 * Both look the ids up in one constant table, and an id it lacks still gets a name made of its
 * numbers and the tier of a big core. Nothing is modified between calls.
 */
#include "sysinfo/arm_cpu_parts.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

namespace quilvane {

namespace {

// Implementer codes and part numbers as the designers publish them: Arm's Technical
// Reference Manuals (the PartNum field of each core's MIDR_EL1), and for the other
// designers the numbers Linux matches them by (arch/arm64/include/asm/cputype.h), which
// their own engineers contributed. Ampere's Altra and Altra Max are Neoverse N1 designs
// and report Arm's numbers.
constexpr std::uint32_t kArm = 0x41;
constexpr std::uint32_t kCavium = 0x43;
constexpr std::uint32_t kFujitsu = 0x46;
constexpr std::uint32_t kHiSilicon = 0x48;
constexpr std::uint32_t kNvidia = 0x4e;
constexpr std::uint32_t kQualcomm = 0x51;
constexpr std::uint32_t kApple = 0x61;
constexpr std::uint32_t kMicrosoft = 0x6d;
constexpr std::uint32_t kAmpere = 0xc0;

// The key is the pair of implementer and part, since part numbers repeat between implementers:
// 0x001 is listed for Fujitsu and Qualcomm, 0xd49 for Arm and Microsoft. The search returns the
// first match, so a second entry with the same pair would never be found. The last number is the
// tier, which steers both the order within a processor name and the split into core classes.
constexpr ArmCoreDesign kDesigns[] = {
    {{kArm, 0xd03}, "Arm", "Cortex-A53", 0},
    {{kArm, 0xd04}, "Arm", "Cortex-A35", 0},
    {{kArm, 0xd05}, "Arm", "Cortex-A55", 0},
    {{kArm, 0xd07}, "Arm", "Cortex-A57", 1},
    {{kArm, 0xd08}, "Arm", "Cortex-A72", 1},
    {{kArm, 0xd09}, "Arm", "Cortex-A73", 1},
    {{kArm, 0xd0a}, "Arm", "Cortex-A75", 1},
    {{kArm, 0xd0b}, "Arm", "Cortex-A76", 1},
    {{kArm, 0xd0c}, "Arm", "Neoverse N1", 1},
    {{kArm, 0xd0d}, "Arm", "Cortex-A77", 1},
    {{kArm, 0xd40}, "Arm", "Neoverse V1", 1},
    {{kArm, 0xd41}, "Arm", "Cortex-A78", 1},
    {{kArm, 0xd44}, "Arm", "Cortex-X1", 2},
    {{kArm, 0xd46}, "Arm", "Cortex-A510", 0},
    {{kArm, 0xd47}, "Arm", "Cortex-A710", 1},
    {{kArm, 0xd48}, "Arm", "Cortex-X2", 2},
    {{kArm, 0xd49}, "Arm", "Neoverse N2", 1},
    {{kArm, 0xd4b}, "Arm", "Cortex-A78C", 1},
    {{kArm, 0xd4c}, "Arm", "Cortex-X1C", 2},
    {{kArm, 0xd4d}, "Arm", "Cortex-A715", 1},
    {{kArm, 0xd4e}, "Arm", "Cortex-X3", 2},
    {{kArm, 0xd4f}, "Arm", "Neoverse V2", 1},
    {{kArm, 0xd80}, "Arm", "Cortex-A520", 0},
    {{kArm, 0xd81}, "Arm", "Cortex-A720", 1},
    {{kArm, 0xd82}, "Arm", "Cortex-X4", 2},
    {{kArm, 0xd84}, "Arm", "Neoverse V3", 1},
    {{kArm, 0xd85}, "Arm", "Cortex-X925", 2},
    {{kArm, 0xd87}, "Arm", "Cortex-A725", 1},
    {{kArm, 0xd8e}, "Arm", "Neoverse N3", 1},
    {{kCavium, 0x0af}, "Cavium", "ThunderX2", 1},
    {{kFujitsu, 0x001}, "Fujitsu", "A64FX", 1},
    {{kHiSilicon, 0xd01}, "HiSilicon", "TaiShan v110", 1},
    {{kNvidia, 0x003}, "NVIDIA", "Denver", 1},
    {{kNvidia, 0x004}, "NVIDIA", "Carmel", 1},
    {{kQualcomm, 0x001}, "Qualcomm", "Oryon", 1},
    {{kQualcomm, 0x800}, "Qualcomm", "Kryo 2xx Gold", 1},
    {{kQualcomm, 0x801}, "Qualcomm", "Kryo 2xx Silver", 0},
    {{kQualcomm, 0x802}, "Qualcomm", "Kryo 3xx Gold", 1},
    {{kQualcomm, 0x803}, "Qualcomm", "Kryo 3xx Silver", 0},
    {{kQualcomm, 0x804}, "Qualcomm", "Kryo 4xx Gold", 1},
    {{kQualcomm, 0x805}, "Qualcomm", "Kryo 4xx Silver", 0},
    {{kQualcomm, 0xc00}, "Qualcomm", "Falkor", 1},
    {{kApple, 0x022}, "Apple", "M1 Icestorm", 0},
    {{kApple, 0x023}, "Apple", "M1 Firestorm", 1},
    {{kApple, 0x024}, "Apple", "M1 Pro Icestorm", 0},
    {{kApple, 0x025}, "Apple", "M1 Pro Firestorm", 1},
    {{kApple, 0x028}, "Apple", "M1 Max Icestorm", 0},
    {{kApple, 0x029}, "Apple", "M1 Max Firestorm", 1},
    {{kApple, 0x032}, "Apple", "M2 Blizzard", 0},
    {{kApple, 0x033}, "Apple", "M2 Avalanche", 1},
    {{kApple, 0x034}, "Apple", "M2 Pro Blizzard", 0},
    {{kApple, 0x035}, "Apple", "M2 Pro Avalanche", 1},
    {{kApple, 0x038}, "Apple", "M2 Max Blizzard", 0},
    {{kApple, 0x039}, "Apple", "M2 Max Avalanche", 1},
    {{kMicrosoft, 0xd49}, "Microsoft", "Azure Cobalt 100", 1},
    {{kAmpere, 0xac3}, "Ampere", "AmpereOne", 1},
    {{kAmpere, 0xac4}, "Ampere", "AmpereOne AC04", 1},
};

// Strips both ends, so that "CPU part\t" compares equal to "CPU part". The line feed is not in the
// set because the caller has already split the lines. Text of blanks alone gives an empty view.
std::string_view trim_blanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A designer's number as cpuinfo prints it ("0x41", "0xd0c"); nothing when malformed.
std::optional<std::uint32_t> parse_hex_number(std::string_view text) {
    text = trim_blanks(text);
    // Three characters are the least that hold the prefix and one digit, so "0x" alone is refused.
    // The prefix is cut off by hand because from_chars does not accept it in base 16.
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
        return std::nullopt;
    }
    text.remove_prefix(2);
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // The number must fill the whole text: "0xd0c 1" stops at the blank and is refused. A value
    // past 32 bits is refused through the error code.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Pads with zeros to at least the given digits: hex(0x1, 3) gives "0x001". The buffer holds the
// prefix, the eight digits a 32-bit value can need and the terminator.
std::string hex(std::uint32_t value, int digits) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "0x%0*x", digits, value);
    return text.data();
}

int tier_of(ArmCoreId id) {
    const auto design = find_arm_core_design(id);
    return design ? design->tier : 1;
}

}  // namespace

// The copy may outlive the call: its string views point at literals, which last as long as the
// program.
std::optional<ArmCoreDesign> find_arm_core_design(ArmCoreId id) {
    for (const ArmCoreDesign& design : kDesigns) {
        if (design.id == id) {
            return design;
        }
    }
    return std::nullopt;
}

std::vector<ArmCoreId> arm_cores_from_cpuinfo(std::string_view cpuinfo) {
    // One block per processor; within it the implementer line comes before the part.
    std::vector<ArmCoreId> cores;
    // The implementer of the processor being read; kNoImplementer before its line.
    constexpr std::uint32_t kNoImplementer = 0xFFFFFFFFu;
    // The marker cannot collide with a real implementer, because numbers above 0xFF are refused
    // below.
    std::uint32_t implementer = kNoImplementer;
    bool malformed = false;
    while (!cpuinfo.empty() && !malformed) {
        const auto end = cpuinfo.find('\n');
        const std::string_view line = cpuinfo.substr(0, end);
        // The last line may lack a line feed; the rest of the text is then used up and the loop
        // ends.
        cpuinfo.remove_prefix(end == std::string_view::npos ? cpuinfo.size() : end + 1);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const std::string_view key = trim_blanks(line.substr(0, colon));
        const std::string_view value = line.substr(colon + 1);
        // Each block starts without an implementer, so a processor whose implementer line is
        // missing cannot inherit the one before it; its part line then makes the text malformed.
        if (key == "processor") {
            implementer = kNoImplementer;
        } else if (key == "CPU implementer") {
            const auto number = parse_hex_number(value);
            // The implementer field of the main ID register is eight bits wide, so a larger number
            // cannot be one.
            malformed = !number || *number > 0xFF;
            implementer = number.value_or(kNoImplementer);
        } else if (key == "CPU part") {
            const auto part = parse_hex_number(value);
            malformed = implementer == kNoImplementer || !part;
            if (!malformed) {
                cores.push_back({implementer, *part});
            }
        }
    }
    // All or nothing: dropping just the unreadable processor would leave a list that miscounts the
    // cores of each class.
    if (malformed) {
        return {};
    }
    return cores;
}

std::string arm_processor_name(const std::vector<ArmCoreId>& cores) {
    std::vector<ArmCoreId> designs = cores;
    // Fastest tier first; within a tier by number, so the order never depends on which
    // processor the file lists first.
    std::sort(designs.begin(), designs.end(), [](ArmCoreId a, ArmCoreId b) {
        const int ta = tier_of(a);
        const int tb = tier_of(b);
        if (ta != tb) {
            return ta > tb;
        }
        // Within one implementer the higher part number comes first: Cortex-A710 (0xd47) precedes
        // Cortex-A78 (0xd41), both of tier 1. Ids tie only when both fields are equal, which puts
        // repeats next to each other.
        return a.implementer != b.implementer ? a.implementer < b.implementer : a.part > b.part;
    });
    // unique drops only neighbouring repeats, so it depends on the sort above. Four processors of
    // 0xd05 and four of 0xd0b leave two ids and give "Arm Cortex-A76 + Cortex-A55".
    designs.erase(std::unique(designs.begin(), designs.end()), designs.end());

    std::string name;
    std::string_view first_vendor;
    for (const ArmCoreId id : designs) {
        if (!name.empty()) {
            name += " + ";
        }
        const auto design = find_arm_core_design(id);
        // An unlisted design leaves first_vendor alone, so a listed one after it still gets its
        // vendor written.
        if (!design) {
            name += "ARM implementer " + hex(id.implementer, 2) + " part " + hex(id.part, 3);
            continue;
        }
        // The vendor once, unless the core's own name starts with it ("AmpereOne").
        const bool named_by_core = design->core.starts_with(design->vendor);
        // Cortex-X1 with Cortex-A55 writes "Arm" once, while a design whose vendor differs from
        // the first one gets its own vendor in front.
        if (!named_by_core && (name.empty() || design->vendor != first_vendor)) {
            name += std::string(design->vendor) + " ";
        }
        if (first_vendor.empty()) {
            first_vendor = design->vendor;
        }
        name += design->core;
    }
    return name;
}

std::vector<std::int64_t> arm_core_ratings(const std::vector<ArmCoreId>& cores) {
    std::vector<std::int64_t> ratings;
    ratings.reserve(cores.size());
    for (const ArmCoreId id : cores) {
        // Repeats and order are kept, one rating per processor, because classify_cores counts
        // processors and not designs.
        ratings.push_back(tier_of(id));
    }
    return ratings;
}

}  // namespace quilvane
