#pragma once

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/scene/ray.h"
#include "engine/trace/flat_scene.h"

// Which spheres a ray that rises steeply from low down can reach: most bounces off the
// ground pass over a few neighbours at most, which a short list finds faster than the
// tree.
//
// The x-z plane over the spheres is cut into square cells. Each cell has a floor: the
// lowest point of the ground's surface over the cell (the ground being the widest sphere
// kept out of the tree), less a margin. A ray starting at o above the floor f of its
// cell, with d.y > 0 and a slope |d_xz| / d.y of at most K, climbs by t x d.y while it
// moves sideways by t x |d_xz| <= K x t x d.y. To meet a box whose top is at y_max it
// must still be below that top, so it has moved sideways by at most
// K x (y_max - o.y) <= K x (y_max - f) by then. A sphere whose box lies further than
// that from the cell, side to side, is out of reach: the list of the cell for slope K
// holds every other sphere of the tree.
//
// Why this holds for the rays as computed: a sphere's hit counts only if the ray passes
// the exact slab test of the sphere's box, which holds only within rounding of the box;
// the slope is compared with a bound a millionth below K; and the cell of the origin is
// found with a rounding that the lists cover by building each cell a little larger.
// All three are covered by margins many orders of magnitude above the roundings.
namespace quilvane {

class ColumnLists {
  public:
    // Slopes of the lists: rays steeper than the first use it, and so on; flatter ones
    // trace the tree.
    static constexpr int kSlopeCount = 3;
    static constexpr double kSlopes[kSlopeCount] = {0.5, 1.0, 2.0};

    // tree: the spheres of the tree. ground: the hoisted sphere whose top is the floor,
    // or -1 for none (no lists then).
    static ColumnLists build(std::span<const FlatSphere> spheres,
                             std::span<const std::int32_t> tree, std::int32_t ground);

    // The spheres of the tree the ray may meet at any t >= 0, or false when the ray
    // does not qualify (not rising, too flat, or starting outside the cells or below
    // the floor).
    bool find(const Ray& ray, std::span<const std::int32_t>& out) const {
        if (!(ray.direction.y > 0.0 && ray.direction.y < INFINITY)) {
            return false;
        }
        const double fx = (ray.origin.x - x0_) * inverse_cell_;
        const double fz = (ray.origin.z - z0_) * inverse_cell_;
        if (!(fx >= 0.0 && fx < cells_x_ && fz >= 0.0 && fz < cells_z_)) {
            return false;  // also when there are no cells
        }
        const std::size_t cell =
            static_cast<std::size_t>(static_cast<int>(fz)) * static_cast<std::size_t>(cells_x_) +
            static_cast<std::size_t>(static_cast<int>(fx));
        const double side = ray.direction.x * ray.direction.x + ray.direction.z * ray.direction.z;
        const double rise = ray.direction.y * ray.direction.y;
        int slope = 0;  // a NaN side counts as too flat for every list
        for (int j = 0; j < kSlopeCount; ++j) {
            slope += side <= slope_limits_[j] * rise ? 0 : 1;
        }
        if (slope == kSlopeCount || !(ray.origin.y >= floors_[cell])) {
            return false;
        }
        const std::size_t list = cell * kSlopeCount + static_cast<std::size_t>(slope);
        out = std::span<const std::int32_t>(spheres_.data() + starts_[list],
                                            starts_[list + 1] - starts_[list]);
        return true;
    }

    bool empty() const { return cells_x_ == 0; }

  private:
    double x0_ = 0.0;
    double z0_ = 0.0;
    double inverse_cell_ = 0.0;
    int cells_x_ = 0;
    int cells_z_ = 0;
    double slope_limits_[kSlopeCount] = {};  // squared, a little below the lists' kSlopes
    std::vector<double> floors_;             // per cell; NaN where no list applies
    std::vector<std::uint32_t> starts_;      // per cell and slope, into spheres_; one more
    std::vector<std::int32_t> spheres_;
};

}  // namespace quilvane
