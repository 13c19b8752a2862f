#pragma once

#include <cmath>

#include "engine/scene/vec3.h"

namespace quilvane {

struct Ray {
    Vec3 origin;
    Vec3 direction;  // not normalised

    Vec3 at(double t) const { return origin + t * direction; }
};

// Open range of accepted ray parameters: min < t < max. As a box span it is closed.
struct Interval {
    double min = 0.0;
    double max = 0.0;
};

// Axis-aligned box; the default box is empty.
struct Aabb {
    Interval x{1e30, -1e30};
    Interval y{1e30, -1e30};
    Interval z{1e30, -1e30};

    Aabb() = default;
    Aabb(Interval x_, Interval y_, Interval z_) : x(x_), y(y_), z(z_) {}
    // The box spanned by two corners given in any order.
    Aabb(const Vec3& a, const Vec3& b)
        : x{std::fmin(a.x, b.x), std::fmax(a.x, b.x)},
          y{std::fmin(a.y, b.y), std::fmax(a.y, b.y)},
          z{std::fmin(a.z, b.z), std::fmax(a.z, b.z)} {}

    const Interval& axis(int n) const { return n == 0 ? x : (n == 1 ? y : z); }
};

inline Interval span_union(const Interval& a, const Interval& b) {
    return {std::fmin(a.min, b.min), std::fmax(a.max, b.max)};
}

inline Aabb box_union(const Aabb& a, const Aabb& b) {
    return {span_union(a.x, b.x), span_union(a.y, b.y), span_union(a.z, b.z)};
}

}  // namespace quilvane
