// Builds the lists of column_lists.h, once per scene before the clock starts.

#include "engine/trace/column_lists.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/check.h"

namespace quilvane {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Cells are at least this wide (about the spacing of small spheres on a floor: finer
// cells made the tables larger and the render no faster); the grid
// reaches this far beyond the spheres' boxes.
constexpr double kSmallestCell = 1.0;
constexpr int kMostCellsPerSide = 128;
constexpr double kGridPadding = 4.0;
// Relative size of the margins (column_lists.h): far above any rounding they cover.
constexpr double kMargin = 1e-6;
// How far a cell's floor lies below the ground's lowest point over it: the ground's
// hit points may be rounded below its surface, by far less than this.
constexpr double kFloorDrop = 1e-3;

struct Box {
    double lo[3];
    double hi[3];
};

// The distance side to side (x-z) between two boxes, 0 when they overlap.
double side_distance(const Box& a, const Box& b) {
    const double dx = std::max({0.0, b.lo[0] - a.hi[0], a.lo[0] - b.hi[0]});
    const double dz = std::max({0.0, b.lo[2] - a.hi[2], a.lo[2] - b.hi[2]});
    return std::sqrt(dx * dx + dz * dz);
}

// The lowest point of the ground's top surface over a cell (at the corner furthest
// from its centre), or NaN when the cell reaches beyond the ground's rim.
double ground_floor(const FlatSphere& ground, const Box& cell) {
    const double dx =
        std::max(std::fabs(cell.lo[0] - ground.center.x), std::fabs(cell.hi[0] - ground.center.x));
    const double dz =
        std::max(std::fabs(cell.lo[2] - ground.center.z), std::fabs(cell.hi[2] - ground.center.z));
    const double q = ground.radius * ground.radius - dx * dx - dz * dz;
    if (!(q > 0.0)) {
        return kNaN;
    }
    return ground.center.y + std::sqrt(q);
}

}  // namespace

ColumnLists ColumnLists::build(std::span<const FlatSphere> spheres,
                               std::span<const std::int32_t> tree, std::int32_t ground) {
    CHECK_LT(ground, static_cast<std::int64_t>(spheres.size()));
    if (ground < 0 || !std::isfinite(spheres[static_cast<std::size_t>(ground)].radius)) {
        return {};
    }
    std::vector<Box> boxes(spheres.size());
    std::vector<std::int32_t> members;
    Box bounds{{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}};
    double scale = 1.0;
    for (const std::int32_t sphere : tree) {
        CHECK_GE(sphere, 0);
        CHECK_LT(sphere, static_cast<std::int64_t>(spheres.size()));
        const auto k = static_cast<std::size_t>(sphere);
        const FlatSphere& s = spheres[k];
        if (std::isnan(s.radius) || std::isnan(s.center.x) || std::isnan(s.center.y) ||
            std::isnan(s.center.z)) {
            continue;  // never hit: its discriminant is NaN
        }
        const double c[3] = {s.center.x, s.center.y, s.center.z};
        const double extent = std::fabs(s.radius);
        for (int axis = 0; axis < 3; ++axis) {
            boxes[k].lo[axis] = c[axis] - extent;
            boxes[k].hi[axis] = c[axis] + extent;
            if (!std::isfinite(boxes[k].lo[axis]) || !std::isfinite(boxes[k].hi[axis])) {
                return {};  // it would be in every list: leave such scenes to the tree
            }
            bounds.lo[axis] = std::min(bounds.lo[axis], boxes[k].lo[axis]);
            bounds.hi[axis] = std::max(bounds.hi[axis], boxes[k].hi[axis]);
            scale = std::max({scale, std::fabs(boxes[k].lo[axis]), std::fabs(boxes[k].hi[axis])});
        }
        members.push_back(sphere);
    }
    if (members.empty()) {
        return {};
    }
    ColumnLists lists;
    const double x0 = bounds.lo[0] - kGridPadding;
    const double z0 = bounds.lo[2] - kGridPadding;
    const double width = bounds.hi[0] + kGridPadding - x0;
    const double depth = bounds.hi[2] + kGridPadding - z0;
    const double cell =
        std::max({kSmallestCell, width / kMostCellsPerSide, depth / kMostCellsPerSide});
    lists.x0_ = x0;
    lists.z0_ = z0;
    lists.inverse_cell_ = 1.0 / cell;
    lists.cells_x_ = static_cast<int>(std::ceil(width / cell));
    lists.cells_z_ = static_cast<int>(std::ceil(depth / cell));
    for (int j = 0; j < kSlopeCount; ++j) {
        lists.slope_limits_[j] = kSlopes[j] * kSlopes[j] * (1.0 - kMargin);
    }
    scale = std::max(
        {scale, std::fabs(x0), std::fabs(z0), std::fabs(x0 + width), std::fabs(z0 + depth)});
    const double slack = kMargin * scale;
    const FlatSphere& floor_sphere = spheres[static_cast<std::size_t>(ground)];

    const auto cell_count =
        static_cast<std::size_t>(lists.cells_x_) * static_cast<std::size_t>(lists.cells_z_);
    lists.floors_.assign(cell_count, kNaN);
    lists.starts_.reserve(cell_count * kSlopeCount + 1);
    for (int iz = 0; iz < lists.cells_z_; ++iz) {
        for (int ix = 0; ix < lists.cells_x_; ++ix) {
            // The cell as an origin's rounded position may find it: a little larger.
            const Box area{{x0 + ix * cell - slack, 0.0, z0 + iz * cell - slack},
                           {x0 + (ix + 1) * cell + slack, 0.0, z0 + (iz + 1) * cell + slack}};
            const double floor = ground_floor(floor_sphere, area) - kFloorDrop;
            lists.floors_[static_cast<std::size_t>(iz) * static_cast<std::size_t>(lists.cells_x_) +
                          static_cast<std::size_t>(ix)] = floor;
            for (int j = 0; j < kSlopeCount; ++j) {
                lists.starts_.push_back(static_cast<std::uint32_t>(lists.spheres_.size()));
                if (std::isnan(floor)) {
                    continue;
                }
                for (const std::int32_t k : members) {
                    const Box& box = boxes[static_cast<std::size_t>(k)];
                    const double climb = std::max(0.0, box.hi[1] + slack - floor);
                    if (side_distance(area, box) <= kSlopes[j] * climb + 2.0 * slack) {
                        lists.spheres_.push_back(k);
                    }
                }
            }
        }
    }
    lists.starts_.push_back(static_cast<std::uint32_t>(lists.spheres_.size()));
    return lists;
}

}  // namespace quilvane
