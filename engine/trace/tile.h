#pragma once

#include <cstdint>

namespace quilvane {

// A rectangle of the image rendered as one unit; edge tiles may be smaller.
struct Tile {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;
    bool operator==(const Tile&) const = default;
};

}  // namespace quilvane
