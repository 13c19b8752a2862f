#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quilvane {

// One ARM core design as its main ID register names it: the implementer (who made the
// design) and the part number (which design), as /proc/cpuinfo prints them on ARM.
struct ArmCoreId {
    std::uint32_t implementer = 0;
    std::uint32_t part = 0;
    friend bool operator==(const ArmCoreId&, const ArmCoreId&) = default;
};

// The designs of the table (arm_cpu_parts.cpp), with the vendor's name of each.
struct ArmCoreDesign {
    ArmCoreId id;
    std::string_view vendor;  // "Arm", "Apple", ...
    std::string_view core;    // "Cortex-A76", "M1 Firestorm", ...
    // Its place in a big.LITTLE design: 0 a small (efficiency) core, 1 a big core, 2 a
    // prime core above the big ones (Cortex-X).
    int tier;
};
std::optional<ArmCoreDesign> find_arm_core_design(ArmCoreId id);

// Each processor's implementer and part from /proc/cpuinfo, in the file's order; empty
// when the text has none (not an ARM machine) or a processor's numbers are unreadable.
std::vector<ArmCoreId> arm_cores_from_cpuinfo(std::string_view cpuinfo);

// The processor's name from its core designs: "Arm Neoverse N1", or for a mix of designs
// each one once, the fastest tier first: "Arm Cortex-X1 + Cortex-A78 + Cortex-A55". Designs
// the table lacks are named by their numbers ("ARM implementer 0x41 part 0xd99"), so a
// machine always gets the same name. Empty for no cores.
std::string arm_processor_name(const std::vector<ArmCoreId>& cores);

// A rating per processor for telling core classes apart (its design's tier; designs the
// table lacks count as big cores), where sysfs rates none.
std::vector<std::int64_t> arm_core_ratings(const std::vector<ArmCoreId>& cores);

}  // namespace quilvane
