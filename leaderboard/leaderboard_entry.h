#pragma once

#include <cstdint>
#include <string>

namespace quilvane {

// One ranking row as the server sent it.
struct LeaderboardEntry {
    std::string cpu;
    std::int32_t avg_score = 0;
    std::int32_t runs = 0;

    bool operator==(const LeaderboardEntry&) const = default;
};

}  // namespace quilvane
