// The spheres the camera's rays through a tile, and through each of its pixels, may
// reach: found once per tile and per pixel, so that a pixel's samples find their first
// hits without the tree.

#include <cmath>

#include "engine/trace/trace_world.h"

namespace quilvane {

void TraceWorld::find_tile_spheres(const PrimaryCone& cone, const Tile& tile,
                                   TileSpheres& out) const {
    out.count = -1;
    if (!valid_ || !cone.usable()) {
        return;
    }
    // A sample's column is px + (u - 0.5) with 0 <= u < 1: within [px - 0.5, px + 0.5].
    const double sx0 = tile.x - 0.5;
    const double sx1 = tile.x + tile.w - 0.5;
    const double sy0 = tile.y - 0.5;
    const double sy1 = tile.y + tile.h - 0.5;
    int count = 0;
    // The hoisted spheres are tested for every ray anyway, and the empty slots' sphere
    // is never hit: only the tree's own spheres are candidates.
    for (const std::int32_t sphere : tree_spheres_) {
        const FlatSphere& s = spheres_[static_cast<std::size_t>(sphere)];
        const ConeBox box = cone.project(s.center, std::fabs(s.radius));
        if (!PrimaryCone::ahead(box) || !PrimaryCone::may_meet(box, sx0, sx1, sy0, sy1)) {
            continue;
        }
        if (count == kTileSphereCapacity) {
            return;  // too many: the tile's rays trace the tree
        }
        out.sphere[count] = sphere;
        out.box[count] = box;
        ++count;
    }
    out.count = count;
}

void TraceWorld::find_pixel_spheres(const TileSpheres& tile, std::int32_t px, std::int32_t py,
                                    PixelSpheres& out) {
    out.count = -1;
    if (tile.count < 0) {
        return;
    }
    const double sx0 = px - 0.5;
    const double sx1 = px + 0.5;
    const double sy0 = py - 0.5;
    const double sy1 = py + 0.5;
    int count = 0;
    for (int i = 0; i < tile.count; ++i) {
        if (!PrimaryCone::may_meet(tile.box[i], sx0, sx1, sy0, sy1)) {
            continue;
        }
        if (count == kPixelSphereCapacity) {
            return;
        }
        out.sphere[count++] = tile.sphere[i];
    }
    out.count = count;
}

}  // namespace quilvane
