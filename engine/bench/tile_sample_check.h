#pragma once

#include <cstdint>
#include <vector>

#include "engine/bench/tile_digest.h"

namespace quilvane {

// One tile rendered alone and compared with its reference digest.
struct TileCheck {
    std::int32_t index = 0;  // row-major tile index
    std::uint64_t digest = 0;
    bool matches = false;
};

// Renders `count` tiles spread evenly over the reference image (the first and the
// last included), each alone with the seed of its place in the shuffled order, on
// the calling thread, and compares each with the reference. Any tile can be checked
// this way in a few milliseconds, so a platform's image can be sampled quickly.
std::vector<TileCheck> check_sample_tiles(const ReferenceDigests& reference, std::int32_t count);

}  // namespace quilvane
