#pragma once

#include <string>
#include <vector>

#include "sysinfo/system_info.h"

namespace quilvane {

// The machine description as the system information panel lists it: labelled
// rows in a fixed order, with a gap before the adapter and the system groups.
struct SystemInfoRow {
    std::string label;
    std::string value;
    bool gap_before = false;
};

std::vector<SystemInfoRow> system_info_rows(const SystemInfo& info);

// "8C / 16T"
std::string format_core_counts(const SystemInfo& info);
// "3.60 GHz"
std::string format_clock(double ghz);
// "32637 MB"
std::string format_megabytes(unsigned long long megabytes);

}  // namespace quilvane
