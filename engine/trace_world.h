#pragma once

#include <cstdint>
#include <vector>

#include "engine/ray.h"
#include "engine/rng.h"

namespace quilvane {

class Bvh;

// A flattened, allocation-free form of a sphere hierarchy for the render's hot path:
// spheres and materials as plain records (no virtual call, no reference count) and
// the hierarchy's nodes in depth-first order, left child first. Traversal visits the
// nodes in exactly the order of the hierarchy's recursive test and applies the same
// comparisons, so every ray finds the same nearest hit, ties included.
class TraceWorld {
  public:
    enum class Kind : std::uint8_t { lambertian, metal, dielectric, emissive, checker };

    struct Material {
        Kind kind = Kind::lambertian;
        Vec3 a;          // albedo, emission or the checker's even colour
        Vec3 b;          // the checker's odd colour
        double s = 0.0;  // fuzz, refraction index or checker scale
    };

    struct Sphere {
        Vec3 center;
        double radius = 0.0;
        double radius_sq = 0.0;
        std::uint32_t material = 0;
    };

    struct alignas(64) Node {
        double lo[3];
        double hi[3];
        std::int32_t right = -1;   // inner node: index of the right child (left is next)
        std::int32_t sphere = -1;  // leaf: index into spheres
    };

    // Builds the flat form; valid() is false when the hierarchy holds anything but
    // spheres with the engine's own materials, and callers then trace the hierarchy.
    static TraceWorld flatten(const Bvh& bvh);

    bool valid() const { return valid_; }

    // Deepest path ray_color() supports; deeper configurations trace the hierarchy.
    static constexpr int max_depth = 64;

    // The colour carried back along one ray, as the generic recursive tracer computes it.
    // depth must not exceed max_depth.
    Vec3 ray_color(const Ray& ray, int depth, Rng& rng) const;

    const std::vector<Node>& nodes() const { return nodes_; }

  private:
    struct Hit {
        double t;
        std::int32_t sphere;
    };
    bool nearest_hit(const Ray& ray, double tmin, double tmax, Hit& hit) const;

    std::vector<Node> nodes_;
    std::vector<Sphere> spheres_;
    std::vector<Material> materials_;
    bool valid_ = false;
};

}  // namespace quilvane
