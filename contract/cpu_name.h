#pragma once

#include <string>
#include <string_view>

namespace quilvane {

// A processor name as the leaderboard ranks it: white space trimmed from both ends and every
// run of white space inside reduced to one blank. Some processors report their brand string
// padded with blanks, so the raw texts of one model can differ only in spacing.
std::string normalized_cpu_name(std::string_view name);

// True when two processor names rank as the same processor.
bool same_cpu_name(std::string_view a, std::string_view b);

}  // namespace quilvane
