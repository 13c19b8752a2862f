#pragma once

#include <cstdint>
#include <vector>

#include "engine/check.h"
#include "engine/cpu_features.h"
#include "engine/scene/ray.h"
#include "engine/scene/rng.h"
#include "engine/trace/column_lists.h"
#include "engine/trace/flat_scene.h"
#include "engine/trace/primary_cone.h"
#include "engine/trace/tile.h"

namespace quilvane {

class Bvh;

// A flattened, allocation-free form of a sphere hierarchy for the render's hot path.
// Spheres and materials are plain records (flat_scene.h). The spheres are numbered in the
// hierarchy's left-first leaf order and put in a tree built for traversal by the
// surface-area heuristic (trace_world_build.cpp), collapsed twice: into eight-wide nodes
// and, for AVX-512, into sixteen-wide ones. A node holds its children's boxes as
// single-precision bounds widened outwards, tested four, eight or sixteen at a time with
// vector instructions, and the spheres among the children a ray meets are tested there
// and then.
//
// Why every ray finds the hit the hierarchy's recursive test finds, ties included, in
// whatever tree and order the spheres are visited:
// - a sphere's hit counts only if the ray also passes the exact double-precision slab
//   test of the sphere's own box, the last box the hierarchy tests before the sphere;
//   its ancestors' boxes contain that box, and a slab bound moves monotonically with the
//   box's corner under rounding, so the hierarchy reaches every sphere that test passes;
// - a node here is skipped only when the ray misses its widened single-precision box,
//   which contains every exact box below it with more room than the single-precision
//   test's rounding, so no sphere whose exact test would pass is skipped; the far end
//   of that test is a float at or above the best distance so far (float_bounds.h), so
//   a subtree that may hold a hit as near, a tie included, is never cut off;
// - the nearest hit is kept, and a hit at exactly the best distance wins only when its
//   sphere comes earlier in the left-first order, as the hierarchy's strict comparison
//   makes the first-visited sphere win.
class TraceWorld {
  public:
    struct Hit {
        double t;
        std::int32_t sphere;  // index in the hierarchy's left-first leaf order
    };

    // Builds the flat form; valid() is false when the hierarchy holds anything but
    // spheres with the engine's own materials, and callers then trace the hierarchy.
    static TraceWorld flatten(const Bvh& bvh);

    bool valid() const { return valid_; }

    // How a node's children are tested: four at a time with the baseline instructions,
    // all eight at once with AVX2 and FMA, or all sixteen of a wide node at once with
    // AVX-512. All find the same hits; flatten() picks the widest the processor has.
    // sse2 is the baseline everywhere: on ARM64 the same code runs on NEON (engine/sse2.h).
    enum class Lanes : std::uint8_t { sse2, avx2, avx512 };
    static bool supported(Lanes lanes);
    Lanes lanes() const { return lanes_; }
    // False, changing nothing, when the processor lacks what the lanes need.
    bool use_lanes(Lanes lanes);

    // Deepest path ray_color() supports; deeper configurations trace the hierarchy.
    static constexpr int kMaxDepth = 64;

    // The colour carried back along one ray, as the generic recursive tracer computes it.
    // depth must not exceed kMaxDepth.
    Vec3 ray_color(const Ray& ray, int depth, Rng& rng) const {
        return ray_color_on_lanes(ray, depth, rng, nullptr);
    }

    // The nearest sphere with tmin < t < tmax; hit is left unchanged on a miss.
    bool nearest_hit(const Ray& ray, double tmin, double tmax, Hit& hit) const;

    // Primary rays. The spheres of the tree that the camera's rays through a pixel may
    // reach are found once per pixel (primary_cone.h), first among all for the tile and
    // then among the tile's for each pixel, and the first hits of the pixel's samples
    // test only those: no tree. The hoisted spheres are tested as for every ray. A list
    // that would overflow is left out (count -1) and those rays trace the tree.
    static constexpr int kTileSphereCapacity = 256;
    static constexpr int kPixelSphereCapacity = 32;
    struct TileSpheres {
        int count = -1;
        std::int32_t sphere[kTileSphereCapacity];
        ConeBox box[kTileSphereCapacity];
    };
    struct PixelSpheres {
        int count = -1;
        std::int32_t sphere[kPixelSphereCapacity];
    };
    void find_tile_spheres(const PrimaryCone& cone, const Tile& tile, TileSpheres& out) const;
    static void find_pixel_spheres(const TileSpheres& tile, std::int32_t px, std::int32_t py,
                                   PixelSpheres& out);
    // ray_color() for a primary ray through the pixel whose spheres are given.
    Vec3 ray_color(const Ray& ray, int depth, Rng& rng, const PixelSpheres& first) const {
        return ray_color_on_lanes(ray, depth, rng, first.count >= 0 ? &first : nullptr);
    }
    // nearest_hit() over the path's range for a primary ray through that pixel.
    bool first_hit(const Ray& ray, const PixelSpheres& first, Hit& hit) const;

    // Pending subtrees a traversal can hold; deeper hierarchies are traced as they are.
    static constexpr int kStackCapacity = 256;

    std::size_t node_count() const { return tree_.nodes.size(); }
    const ColumnLists& columns() const { return columns_; }
    std::size_t hoisted_count() const { return hoisted_.size(); }

  private:
    template <class Node>
    struct NodeTree {
        std::vector<Node> nodes;
        std::int32_t root = kFlatNoChild;
    };
    template <class Node>
    const NodeTree<Node>& tree() const {
        if constexpr (Node::kWidth == kFlatWideNodeWidth) {
            return wide_tree_;
        } else {
            return tree_;
        }
    }

    // The forms above, on the lanes chosen.
    Vec3 ray_color_on_lanes(const Ray& ray, int depth, Rng& rng, const PixelSpheres* listed) const {
        DCHECK(valid_);
        DCHECK_LE(depth, kMaxDepth);
#if QUILVANE_X86_DISPATCH
        if (lanes_ == Lanes::avx512) {
            return ray_color_avx512(ray, depth, rng, listed);
        }
        if (lanes_ == Lanes::avx2) {
            return ray_color_avx2(ray, depth, rng, listed);
        }
#endif
        return ray_color_sse2(ray, depth, rng, listed);
    }
    bool nearest_hit_on_lanes(const Ray& ray, double tmin, double tmax, const PixelSpheres* listed,
                              bool columns, Hit& hit) const;

    // tmin_f and tmax_f: the nearest floats at or below tmin and at or above tmax.
    // listed: test these spheres instead of the tree's (primary rays), or null.
    // columns: look for the ray's column list first (needs tmin >= 0).
    // skip: a sphere whose test is known to find nothing (leaving_sphere.h), or -1.
    template <class NodeLanes>
    QUILVANE_ALWAYS_INLINE bool nearest_hit_with(const Ray& ray, double tmin, double tmax,
                                                 float tmin_f, float tmax_f,
                                                 const PixelSpheres* listed, bool columns,
                                                 std::int32_t skip, Hit& hit) const;
    template <class NodeLanes>
    QUILVANE_ALWAYS_INLINE Vec3 ray_color_with(const Ray& ray, int depth, Rng& rng,
                                               const PixelSpheres* listed) const;
    Vec3 ray_color_sse2(const Ray& ray, int depth, Rng& rng, const PixelSpheres* listed) const;
#if QUILVANE_X86_DISPATCH
    bool nearest_hit_avx2(const Ray& ray, double tmin, double tmax, const PixelSpheres* listed,
                          bool columns, Hit& hit) const;
    Vec3 ray_color_avx2(const Ray& ray, int depth, Rng& rng, const PixelSpheres* listed) const;
    bool nearest_hit_avx512(const Ray& ray, double tmin, double tmax, const PixelSpheres* listed,
                            bool columns, Hit& hit) const;
    Vec3 ray_color_avx512(const Ray& ray, int depth, Rng& rng, const PixelSpheres* listed) const;
#endif

    NodeTree<FlatNode> tree_;                 // for the SSE2 and AVX2 node tests
    NodeTree<FlatWideNode> wide_tree_;        // the same spheres, for the AVX-512 node test
    std::vector<std::int32_t> hoisted_;       // spheres tested apart from the tree, after it
    std::vector<std::int32_t> tree_spheres_;  // the spheres in the tree
    ColumnLists columns_;                     // for rays rising steeply off the ground
    std::int32_t ground_ = -1;                // the hoisted sphere that floors the columns
    std::vector<FlatSphere> spheres_;         // in the hierarchy's left-first leaf order
    std::vector<std::uint32_t> sphere_materials_;
    std::vector<FlatMaterial> materials_;
    bool valid_ = false;
    Lanes lanes_ = Lanes::sse2;
};

}  // namespace quilvane
