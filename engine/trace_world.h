#pragma once

#include <climits>
#include <cstdint>
#include <vector>

#include "engine/ray.h"
#include "engine/rng.h"

// The node test has wider forms for processors with AVX2 and FMA (and AVX-512), chosen
// at run time; the build itself stays portable.
#if defined(__GNUC__) && defined(__x86_64__)
#define QUILVANE_HAVE_AVX2_PATH 1
#define QUILVANE_AVX2 __attribute__((target("avx2,fma")))
#define QUILVANE_AVX512 __attribute__((target("avx2,fma,avx512f,avx512vl")))
#define QUILVANE_INLINE __attribute__((always_inline)) inline
#else
#define QUILVANE_HAVE_AVX2_PATH 0
#define QUILVANE_AVX2
#define QUILVANE_AVX512
#define QUILVANE_INLINE inline
#endif

namespace quilvane {

class Bvh;

// A flattened, allocation-free form of a sphere hierarchy for the render's hot path.
// Spheres and materials are plain records (no virtual call, no reference count). The
// hierarchy's binary tree is collapsed into a tree of eight-wide nodes whose children's
// boxes sit in the node as single-precision bounds, widened outwards so that they only
// ever accept more rays than the exact boxes; a node's boxes are tested four or eight at a
// time with vector instructions, and the spheres among the children a ray meets are tested
// there and then. A sphere's hit counts only if the ray also passes the exact
// double-precision slab test of the sphere's own box, the nearest hit is kept, and a hit at
// exactly the best distance wins only when its sphere comes earlier in the hierarchy's
// left-first leaf order. So every ray finds the hit that the hierarchy's recursive test
// finds, ties included, whatever order the children are visited in.
class TraceWorld {
  public:
    enum class Kind : std::uint8_t { lambertian, metal, dielectric, emissive, checker };

    struct Material {
        Kind kind = Kind::lambertian;
        Vec3 a;          // albedo, emission or the checker's even colour
        Vec3 b;          // the checker's odd colour
        double s = 0.0;  // fuzz, refraction index or checker scale
    };

    // Half a cache line, so that all spheres fit the first-level cache with the nodes.
    // The bounding box and the squared radius are recomputed from these with the
    // sphere's own arithmetic, which gives the same values bit for bit.
    struct Sphere {
        Vec3 center;
        double radius = 0.0;
    };

    struct Hit {
        double t;
        std::int32_t sphere;  // index in the hierarchy's left-first leaf order
    };

    // Builds the flat form; valid() is false when the hierarchy holds anything but
    // spheres with the engine's own materials, and callers then trace the hierarchy.
    static TraceWorld flatten(const Bvh& bvh);

    bool valid() const { return valid_; }

    // How a node's children are tested: four at a time with the baseline instructions,
    // or all eight at once with AVX2 and FMA; avx512 is the AVX2 test built for
    // AVX-512's 32 vector registers, where the whole traversal's state fits. All find
    // the same hits; flatten() picks the widest the processor has.
    enum class Lanes : std::uint8_t { sse2, avx2, avx512 };
    static bool supported(Lanes lanes);
    Lanes lanes() const { return lanes_; }
    // False, changing nothing, when the processor lacks what the lanes need.
    bool use_lanes(Lanes lanes);

    // Deepest path ray_color() supports; deeper configurations trace the hierarchy.
    static constexpr int max_depth = 64;

    // The colour carried back along one ray, as the generic recursive tracer computes it.
    // depth must not exceed max_depth.
    Vec3 ray_color(const Ray& ray, int depth, Rng& rng) const {
#if QUILVANE_HAVE_AVX2_PATH
        if (lanes_ == Lanes::avx512) {
            return ray_color_avx512(ray, depth, rng);
        }
        if (lanes_ == Lanes::avx2) {
            return ray_color_avx2(ray, depth, rng);
        }
#endif
        return ray_color_sse2(ray, depth, rng);
    }

    // The nearest sphere with tmin < t < tmax; hit is left unchanged on a miss.
    bool nearest_hit(const Ray& ray, double tmin, double tmax, Hit& hit) const;

    // A child >= 0 is a node index; a negative child c is the leaf of sphere ~c.
    static constexpr std::int32_t no_child = INT32_MIN;
    // Children per node: eight, tested as two groups of four lanes or as one of eight.
    static constexpr int width = 8;
    // Pending subtrees a traversal can hold; deeper hierarchies are traced as they are.
    static constexpr int stack_capacity = 256;
    struct alignas(64) Node {
        float bounds[2][3][width];  // [low, high][axis][child]
        std::int32_t child[width];
        std::uint32_t leaves;  // bit i: child i is a leaf
    };

    std::size_t node_count() const {
        return nodes_.size();
    }
    std::size_t hoisted_count() const {
        return hoisted_.size();
    }

  private:
    // tmin_f and tmax_f: the nearest floats at or below tmin and at or above tmax.
    template <class NodeLanes>
    QUILVANE_INLINE bool nearest_hit_with(const Ray& ray, double tmin, double tmax, float tmin_f,
                                          float tmax_f, Hit& hit) const;
    template <class NodeLanes>
    QUILVANE_INLINE Vec3 ray_color_with(const Ray& ray, int depth, Rng& rng) const;
    Vec3 ray_color_sse2(const Ray& ray, int depth, Rng& rng) const;
#if QUILVANE_HAVE_AVX2_PATH
    bool nearest_hit_avx2(const Ray& ray, double tmin, double tmax, Hit& hit) const;
    Vec3 ray_color_avx2(const Ray& ray, int depth, Rng& rng) const;
    bool nearest_hit_avx512(const Ray& ray, double tmin, double tmax, Hit& hit) const;
    Vec3 ray_color_avx512(const Ray& ray, int depth, Rng& rng) const;
#endif

    std::vector<Node> nodes_;
    std::vector<std::int32_t> hoisted_;  // spheres tested apart from the tree, after it
    std::int32_t root_ = no_child;
    std::vector<Sphere> spheres_;
    std::vector<std::uint32_t> sphere_materials_;
    std::vector<Material> materials_;
    bool valid_ = false;
    Lanes lanes_ = Lanes::sse2;
};

}  // namespace quilvane
