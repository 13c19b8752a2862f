/*
 * Lets tests run once for each kind of node test that this processor supports, printing the ones
 * left out.
 */
#pragma once

#include <cstdio>
#include <vector>

#include "engine/trace/trace_world.h"

namespace quilvane::testing {

// Only the kinds listed here are tried, in this order; a new one also needs a name in lanes_name.
inline constexpr TraceWorld::Lanes all_lanes[] = {TraceWorld::Lanes::sse2, TraceWorld::Lanes::avx2,
                                                  TraceWorld::Lanes::avx512};

inline const char* lanes_name(TraceWorld::Lanes lanes) {
    switch (lanes) {
        case TraceWorld::Lanes::sse2:
            return "SSE2 lanes";
        case TraceWorld::Lanes::avx2:
            return "AVX2 lanes";
        case TraceWorld::Lanes::avx512:
            return "AVX-512 lanes, sixteen-wide nodes";
    }
    // Reached only by a value outside the cases above, so printf still gets a string.
    return "?";
}

// The node tests this processor can run; the others are named as skipped.
inline std::vector<TraceWorld::Lanes> runnable_lanes() {
    std::vector<TraceWorld::Lanes> lanes;
    for (const TraceWorld::Lanes l : all_lanes) {
        if (TraceWorld::supported(l)) {
            lanes.push_back(l);
        } else {
            std::printf("[   INFO   ] skipping %s: this processor lacks them\n", lanes_name(l));
        }
    }
    return lanes;
}

}  // namespace quilvane::testing
