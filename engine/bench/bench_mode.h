#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quilvane {

// The two benchmark tests: one thread (single-core) or one thread per logical
// processor (multi-core). The program passes the enum around and turns it into
// text only where a mode leaves or enters it: JSON, the history file, command
// line options, the leaderboard's protocol.
enum class BenchMode { single, multi };

// Both modes in the order the benchmark runs them.
inline constexpr BenchMode kBenchModes[] = {BenchMode::single, BenchMode::multi};

// "single" or "multi".
constexpr const char* to_text(BenchMode mode) {
    switch (mode) {
        case BenchMode::single:
            return "single";
        case BenchMode::multi:
            break;
    }
    return "multi";
}

// The mode named by exactly its text; nothing for any other text.
constexpr std::optional<BenchMode> parse_bench_mode(std::string_view text) {
    for (const BenchMode mode : kBenchModes) {
        if (text == to_text(mode)) {
            return mode;
        }
    }
    return std::nullopt;
}

// Single exactly when one thread renders.
constexpr BenchMode bench_mode_for(std::int32_t threads) {
    return threads == 1 ? BenchMode::single : BenchMode::multi;
}

}  // namespace quilvane
