#pragma once

#include "engine/scene/vec3.h"

namespace quilvane {

// Background for rays that miss: white straight down, (0.5, 0.7, 1.0) straight up.
inline Vec3 sky_color(const Vec3& direction) {
    const double uy = direction.y / length(direction);
    const double a = 0.5 * (uy + 1.0);
    return {(1.0 - a) + 0.5 * a, (1.0 - a) + 0.7 * a, 1.0};
}

}  // namespace quilvane
