// The render's hot path: the nearest hit of a ray among the flat scene's spheres, and the
// colour a path carries back. The flat scene is built in trace_world_build.cpp, the
// primary rays' sphere lists in trace_world_primary.cpp; why every answer is the
// hierarchy's is at the top of trace_world.h.
//
// Index of this file
// [SECTION] Constants and packed division
// [SECTION] Lanes the processor runs
// [SECTION] Node tests: SseLanes, Avx2Lanes, Avx512Lanes
// [SECTION] Sphere test: SphereRay, BestHit, test_sphere()
// [SECTION] Nearest hit: set-up, then pixel list, column list or tree, then hoisted spheres
// [SECTION] Entry points, per instruction set
// [SECTION] Path colour: ray_color_with()

#include "engine/trace/trace_world.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <span>

#if QUILVANE_X86_DISPATCH
#include <immintrin.h>
#endif

#include "engine/scene/bvh.h"
#include "engine/scene/material.h"
#include "engine/scene/sky.h"
#include "engine/sse2.h"
#include "engine/trace/float_bounds.h"
#include "engine/trace/leaving_sphere.h"
#include "engine/trace/sphere_terms.h"

namespace quilvane {

// [SECTION] Constants and packed division

namespace {

// The parameter range of the rays ray_color() traces.
constexpr double kPathTmin = 0.001;
constexpr double kPathTmax = 1e30;
static_assert(kPathTmin >= kLeavingSphereTmin);  // and kPathTmax is finite

// Per sign pattern of the ray's direction (bit a set: axis a negative or NaN), the byte
// offsets in a node of the bounds a ray meets first and last on each axis.
struct SlabOffsets {
    std::uint32_t near_at[3];
    std::uint32_t far_at[3];
};
template <class Node>
constexpr auto kSlabOffsets = [] {
    constexpr std::uint32_t kSideBytes = sizeof(Node::bounds[0]);
    constexpr std::uint32_t kAxisBytes = sizeof(Node::bounds[0][0]);
    std::array<SlabOffsets, 8> table{};
    for (std::uint32_t signs = 0; signs < 8; ++signs) {
        for (std::uint32_t axis = 0; axis < 3; ++axis) {
            const bool negative = ((signs >> axis) & 1u) != 0;
            table[signs].near_at[axis] = (negative ? kSideBytes : 0) + axis * kAxisBytes;
            table[signs].far_at[axis] = (negative ? 0 : kSideBytes) + axis * kAxisBytes;
        }
    }
    return table;
}();

// Three quotients as one packed division where the compiler has vector types: each lane
// is rounded as the scalar division rounds it, and the divider is busy once, not three
// times in a row (a bounce waits on these).
#if defined(__GNUC__)
using Quotients = double __attribute__((vector_size(32)));
QUILVANE_ALWAYS_INLINE Vec3 divided(const Vec3& v, double d) {
    const Quotients q = Quotients{v.x, v.y, v.z, 1.0} / Quotients{d, d, d, 1.0};
    return {q[0], q[1], q[2]};
}
QUILVANE_ALWAYS_INLINE Vec3 inverse(const Vec3& v) {
    const Quotients q = Quotients{1.0, 1.0, 1.0, 1.0} / Quotients{v.x, v.y, v.z, 1.0};
    return {q[0], q[1], q[2]};
}
#else
inline Vec3 divided(const Vec3& v, double d) {
    return v / d;
}
inline Vec3 inverse(const Vec3& v) {
    return {1.0 / v.x, 1.0 / v.y, 1.0 / v.z};
}
#endif

}  // namespace

// [SECTION] Lanes the processor runs

bool TraceWorld::supported(Lanes lanes) {
#if QUILVANE_X86_DISPATCH
    const CpuFeatures& cpu = cpu_features();
    const bool avx2 = cpu.avx2 && cpu.fma;
    switch (lanes) {
        case Lanes::sse2:
            return true;
        case Lanes::avx2:
            return avx2;
        case Lanes::avx512:
            return avx2 && cpu.avx512f && cpu.avx512vl;
    }
    return false;
#else
    return lanes == Lanes::sse2;
#endif
}

bool TraceWorld::use_lanes(Lanes lanes) {
    if (!supported(lanes)) {
        return false;
    }
    lanes_ = lanes;
    return true;
}

// [SECTION] Node tests: SseLanes, Avx2Lanes, Avx512Lanes

// The slab test of a node's children: bit i of the mask is set when child i's box meets
// the ray within [tmin, closest]; entry[i] is then where the ray enters it. max and min
// return their second operand when either is NaN, and the second operand of the outer
// max and min is never NaN: a NaN bound only ever widens the span, never rejects a
// child. The axes are combined pairwise, a shorter chain of dependent instructions.
namespace {

// Four children at a time, with the instructions every x86-64 processor has (and their
// exact translation to NEON on ARM64).
class SseLanes {
  public:
    using Node = FlatNode;

    SseLanes(const Ray& ray, const double inv[3], const SlabOffsets& slabs, float tmin)
        : org_{_mm_set1_ps(static_cast<float>(ray.origin.x)),
               _mm_set1_ps(static_cast<float>(ray.origin.y)),
               _mm_set1_ps(static_cast<float>(ray.origin.z))},
          inv_{_mm_set1_ps(static_cast<float>(inv[0])), _mm_set1_ps(static_cast<float>(inv[1])),
               _mm_set1_ps(static_cast<float>(inv[2]))},
          tmin_(_mm_set1_ps(tmin)),
          near_at_{slabs.near_at[0], slabs.near_at[1], slabs.near_at[2]},
          far_at_{slabs.far_at[0], slabs.far_at[1], slabs.far_at[2]} {}

    int met(const FlatNode& node, float closest, float* entry) const {
        const __m128 closest_v = _mm_set1_ps(closest);
        int mask = 0;
        for (std::size_t h = 0; h < kFlatNodeWidth / 4; ++h) {
            const std::size_t o = 16 * h;
            const __m128 x0 = slab(node, near_at_[0] + o, 0);
            const __m128 x1 = slab(node, far_at_[0] + o, 0);
            const __m128 y0 = slab(node, near_at_[1] + o, 1);
            const __m128 y1 = slab(node, far_at_[1] + o, 1);
            const __m128 z0 = slab(node, near_at_[2] + o, 2);
            const __m128 z1 = slab(node, far_at_[2] + o, 2);
            const __m128 lo = _mm_max_ps(_mm_max_ps(x0, y0), _mm_max_ps(z0, tmin_));
            const __m128 hi = _mm_min_ps(_mm_min_ps(x1, y1), _mm_min_ps(z1, closest_v));
            _mm_store_ps(entry + 4 * h, lo);
            mask |= _mm_movemask_ps(_mm_cmpge_ps(hi, lo)) << (4 * h);
        }
        return mask;
    }

  private:
    __m128 slab(const FlatNode& node, std::size_t offset, int axis) const {
        const __m128 bound = _mm_load_ps(
            reinterpret_cast<const float*>(reinterpret_cast<const char*>(node.bounds) + offset));
        return _mm_mul_ps(_mm_sub_ps(bound, org_[axis]), inv_[axis]);
    }

    __m128 org_[3];
    __m128 inv_[3];
    __m128 tmin_;
    std::size_t near_at_[3];
    std::size_t far_at_[3];
};

#if QUILVANE_X86_DISPATCH
// All eight children at once, on processors with AVX2 and FMA. Each slab bound is one
// fused multiply-subtract, bound x inverse - origin x inverse: a rounding different from
// SseLanes's, inside the bounds' widening all the same. The max/min pairing is SseLanes's.
class Avx2Lanes {
  public:
    using Node = FlatNode;

    QUILVANE_TARGET_AVX2_FMA Avx2Lanes(const Ray& ray, const double inv[3],
                                       const SlabOffsets& slabs, float tmin)
        : oinv_{_mm256_set1_ps(static_cast<float>(inv[0]) * static_cast<float>(ray.origin.x)),
                _mm256_set1_ps(static_cast<float>(inv[1]) * static_cast<float>(ray.origin.y)),
                _mm256_set1_ps(static_cast<float>(inv[2]) * static_cast<float>(ray.origin.z))},
          inv_{_mm256_set1_ps(static_cast<float>(inv[0])),
               _mm256_set1_ps(static_cast<float>(inv[1])),
               _mm256_set1_ps(static_cast<float>(inv[2]))},
          tmin_(_mm256_set1_ps(tmin)),
          near_at_{slabs.near_at[0], slabs.near_at[1], slabs.near_at[2]},
          far_at_{slabs.far_at[0], slabs.far_at[1], slabs.far_at[2]} {}

    QUILVANE_TARGET_AVX2_FMA int met(const FlatNode& node, float closest, float* entry) const {
        const __m256 x0 = slab(node, near_at_[0], 0);
        const __m256 x1 = slab(node, far_at_[0], 0);
        const __m256 y0 = slab(node, near_at_[1], 1);
        const __m256 y1 = slab(node, far_at_[1], 1);
        const __m256 z0 = slab(node, near_at_[2], 2);
        const __m256 z1 = slab(node, far_at_[2], 2);
        const __m256 lo = _mm256_max_ps(_mm256_max_ps(x0, y0), _mm256_max_ps(z0, tmin_));
        const __m256 hi =
            _mm256_min_ps(_mm256_min_ps(x1, y1), _mm256_min_ps(z1, _mm256_set1_ps(closest)));
        _mm256_store_ps(entry, lo);
        return _mm256_movemask_ps(_mm256_cmp_ps(hi, lo, _CMP_GE_OS));
    }

  private:
    QUILVANE_TARGET_AVX2_FMA __m256 slab(const FlatNode& node, std::size_t offset, int axis) const {
        const __m256 bound = _mm256_load_ps(
            reinterpret_cast<const float*>(reinterpret_cast<const char*>(node.bounds) + offset));
        return _mm256_fmsub_ps(bound, inv_[axis], oinv_[axis]);
    }

    __m256 oinv_[3];  // origin x inverse, per axis
    __m256 inv_[3];
    __m256 tmin_;
    std::size_t near_at_[3];
    std::size_t far_at_[3];
};

// _mm512_max_ps and _mm512_min_ps with every lane selected: the same instructions,
// without GCC 12's false warning about the unselected lanes' undefined source.
QUILVANE_TARGET_AVX512 QUILVANE_ALWAYS_INLINE __m512 max16(__m512 a, __m512 b) {
    return _mm512_maskz_max_ps(0xFFFF, a, b);
}
QUILVANE_TARGET_AVX512 QUILVANE_ALWAYS_INLINE __m512 min16(__m512 a, __m512 b) {
    return _mm512_maskz_min_ps(0xFFFF, a, b);
}

// All sixteen children of a wide node at once, with AVX-512. The arithmetic is
// Avx2Lanes's, lane for lane: the same fused rounding, the same max/min pairing and NaN
// rule.
class Avx512Lanes {
  public:
    using Node = FlatWideNode;

    QUILVANE_TARGET_AVX512 Avx512Lanes(const Ray& ray, const double inv[3],
                                       const SlabOffsets& slabs, float tmin)
        : oinv_{_mm512_set1_ps(static_cast<float>(inv[0]) * static_cast<float>(ray.origin.x)),
                _mm512_set1_ps(static_cast<float>(inv[1]) * static_cast<float>(ray.origin.y)),
                _mm512_set1_ps(static_cast<float>(inv[2]) * static_cast<float>(ray.origin.z))},
          inv_{_mm512_set1_ps(static_cast<float>(inv[0])),
               _mm512_set1_ps(static_cast<float>(inv[1])),
               _mm512_set1_ps(static_cast<float>(inv[2]))},
          tmin_(_mm512_set1_ps(tmin)),
          near_at_{slabs.near_at[0], slabs.near_at[1], slabs.near_at[2]},
          far_at_{slabs.far_at[0], slabs.far_at[1], slabs.far_at[2]} {}

    QUILVANE_TARGET_AVX512 int met(const Node& node, float closest, float* entry) const {
        const __m512 x0 = slab(node, near_at_[0], 0);
        const __m512 x1 = slab(node, far_at_[0], 0);
        const __m512 y0 = slab(node, near_at_[1], 1);
        const __m512 y1 = slab(node, far_at_[1], 1);
        const __m512 z0 = slab(node, near_at_[2], 2);
        const __m512 z1 = slab(node, far_at_[2], 2);
        const __m512 lo = max16(max16(x0, y0), max16(z0, tmin_));
        const __m512 hi = min16(min16(x1, y1), min16(z1, _mm512_set1_ps(closest)));
        _mm512_store_ps(entry, lo);
        return static_cast<int>(_mm512_cmp_ps_mask(hi, lo, _CMP_GE_OS));
    }

  private:
    QUILVANE_TARGET_AVX512 __m512 slab(const Node& node, std::size_t offset, int axis) const {
        const __m512 bound = _mm512_load_ps(
            reinterpret_cast<const float*>(reinterpret_cast<const char*>(node.bounds) + offset));
        return _mm512_fmsub_ps(bound, inv_[axis], oinv_[axis]);
    }

    __m512 oinv_[3];  // origin x inverse, per axis
    __m512 inv_[3];
    __m512 tmin_;
    std::size_t near_at_[3];
    std::size_t far_at_[3];
};
#endif

// [SECTION] Sphere test: SphereRay, BestHit, test_sphere()

// What every sphere test of one ray shares, worked out once per ray by
// nearest_hit_with(); the per-axis terms are its arrays, which the node tests read too.
struct SphereRay {
    double a;  // d . d, the quadratic's first term (sphere_terms.h has the others)
    double tmin;
    std::int32_t skip;        // a sphere whose test is known to find nothing, or -1
    const double* origin;     // per axis
    const double* inverse;    // 1 / d, per axis
    const bool* negative;     // per axis: the inverse is negative or NaN
    const double* near_sign;  // per axis, see nearest_hit_with()
};

// The nearest hit found so far.
struct BestHit {
    double t;                  // tmax until a sphere is hit
    float t_bound;             // a float at or above t, for the node tests
    std::int32_t sphere = -1;  // in the hierarchy's left-first order; -1 before the first
};

// Tests sphere k and makes it the best hit if the ray meets it within (tmin, best.t]. At
// exactly the best distance a sphere wins only if it comes earlier in the hierarchy's
// left-first order, as the hierarchy's strict comparison lets the first visited win.
QUILVANE_ALWAYS_INLINE void test_sphere(const FlatSphere* spheres, std::int32_t k, const Ray& ray,
                                        const SphereRay& r, BestHit& best) {
    if (k == r.skip) {
        return;  // the ray leaves this sphere: its test finds nothing (leaving_sphere.h)
    }
    const auto rejected = [&](double root) {
        return root <= r.tmin || root > best.t || (root == best.t && k > best.sphere);
    };
    const FlatSphere& s = spheres[k];
    const auto [h, c] = sphere_terms(s, ray.origin, ray.direction);
    const double discriminant = h * h - r.a * c;
    if (!(discriminant >= 0.0)) {
        return;
    }
    const double sq = std::sqrt(discriminant);
    double root = (h - sq) / r.a;
    if (rejected(root)) {
        root = (h + sq) / r.a;
        if (rejected(root)) {
            return;
        }
    }
    // The hierarchy reaches a sphere only through the exact slab test of its own
    // box. That test only decides anything for a hit, so it runs after one.
    // The sphere's box has the corners centre -/+ radius, the lower one first, which
    // for either sign of the radius is centre -/+ |radius|. The near corner is
    // centre + near_sign x |radius|, the far one centre - near_sign x |radius|: the
    // same values, as x - y is x + (-y) exactly, picked without a branch.
    // lo only grows and hi only shrinks, neither ever NaN (a NaN slab bound loses
    // both comparisons), so one check after the three axes decides as a check after
    // each would.
    const double c_d[3] = {s.center.x, s.center.y, s.center.z};
    const double extent = std::fabs(s.radius);
    double lo = r.tmin;
    double hi = best.t;
    for (int axis = 0; axis < 3; ++axis) {
        const double reach = r.near_sign[axis] * extent;
        const double near = (c_d[axis] + reach - r.origin[axis]) * r.inverse[axis];
        const double far = (c_d[axis] - reach - r.origin[axis]) * r.inverse[axis];
        lo = near > lo ? near : lo;
        hi = far < hi ? far : hi;
    }
    if (!(hi > lo)) {
        return;
    }
    best.t = root;
    best.t_bound = bounded_above(root);
    best.sphere = k;
}

}  // namespace

// [SECTION] Nearest hit: set-up, then pixel list, column list or tree, then hoisted spheres

template <class NodeLanes>
QUILVANE_ALWAYS_INLINE bool TraceWorld::nearest_hit_with(const Ray& ray, double tmin, double tmax,
                                                         float tmin_f, float tmax_f,
                                                         const PixelSpheres* listed, bool columns,
                                                         std::int32_t skip, Hit& hit) const {
    const double origin[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
    const Vec3 inv = inverse(ray.direction);
    const double inverse_d[3] = {inv.x, inv.y, inv.z};
    const bool negative[3] = {!(inverse_d[0] >= 0.0), !(inverse_d[1] >= 0.0),
                              !(inverse_d[2] >= 0.0)};
    // Per axis, the sign of the box corner a ray meets first: +1 when it runs towards
    // lower values (or its inverse is NaN), -1 otherwise. Looked up, not branched on:
    // the direction's signs are a coin toss from one ray to the next.
    constexpr double kCornerSign[2] = {-1.0, 1.0};
    const double near_sign[3] = {kCornerSign[negative[0]], kCornerSign[negative[1]],
                                 kCornerSign[negative[2]]};
    const SphereRay r{
        dot(ray.direction, ray.direction), tmin, skip, origin, inverse_d, negative, near_sign};
    BestHit best{tmax, tmax_f, -1};
    const FlatSphere* spheres = spheres_.data();
    using Node = typename NodeLanes::Node;
    const NodeTree<Node>& tree = this->tree<Node>();
    if (listed != nullptr) {
        // Every sphere of the tree this ray may hit is listed; which is the nearest does
        // not depend on the order they are tested in.
        for (int i = 0; i < listed->count; ++i) {
            test_sphere(spheres, listed->sphere[i], ray, r, best);
        }
    } else if (std::span<const std::int32_t> column; columns && columns_.find(ray, column)) {
        // The same for a ray rising steeply from low down (its hits lie at t > tmin >= 0).
        for (const std::int32_t k : column) {
            test_sphere(spheres, k, ray, r, best);
        }
    } else if (tree.root != kFlatNoChild) {
        // The tree, nearest subtrees first; subtrees that cannot hold a hit as near as
        // the best are cut off.
        const unsigned signs =
            (r.negative[0] ? 1u : 0u) | (r.negative[1] ? 2u : 0u) | (r.negative[2] ? 4u : 0u);
        const NodeLanes lanes(ray, r.inverse, kSlabOffsets<Node>[signs], tmin_f);
        struct Pending {
            std::int32_t child;
            float entry;
        };
        Pending stack[TraceWorld::kStackCapacity];
        int sp = 0;
        std::int32_t current = tree.root;
        if (current < 0) {
            test_sphere(spheres, ~current, ray, r, best);  // a hierarchy of one sphere
            current = kFlatNoChild;
        }
        const Node* nodes = tree.nodes.data();
        while (current != kFlatNoChild) {
            const Node& node = nodes[current];
            alignas(64) float entry[Node::kWidth];
            const int met = lanes.met(node, best.t_bound, entry);
            // The spheres met are tested at once, in slot order: which hit is the
            // nearest does not depend on the order, and no push or pop is spent on them.
            for (auto leaves = static_cast<unsigned>(met) & node.leaves; leaves != 0;
                 leaves &= leaves - 1) {
                test_sphere(spheres, ~node.child[std::countr_zero(leaves)], ray, r, best);
            }
            auto inner = static_cast<unsigned>(met) & ~node.leaves;
            if (inner != 0) {
                const int first = std::countr_zero(inner);
                inner &= inner - 1;
                if (inner == 0) {
                    current = node.child[first];  // one inner child met: no ordering needed
                    continue;
                }
                // Several inner children met: visit the nearest next, the rest later.
                int nearest = first;
                do {
                    const int i = std::countr_zero(inner);
                    inner &= inner - 1;
                    // Selects, not branches: which child is nearer is a coin toss.
                    const bool nearer = entry[i] < entry[nearest];
                    const int later = nearer ? nearest : i;
                    stack[sp++] = Pending{node.child[later], entry[later]};
                    nearest = nearer ? i : nearest;
                } while (inner != 0);
                DCHECK_LE(sp, TraceWorld::kStackCapacity);  // flatten() checked the tree's depth
                current = node.child[nearest];
                continue;
            }
            // The next pending subtree that may still hold something as near.
            current = kFlatNoChild;
            while (sp != 0) {
                const Pending& p = stack[--sp];
                if (p.entry <= best.t_bound) {
                    current = p.child;
                    break;
                }
            }
        }
    }
    // The hoisted spheres come last: a hit on them waits on a square root and a
    // division, which the tree's tests need not wait for; below the ground, where its
    // hit would have cut the traversal short, the tree holds next to nothing.
    for (const std::int32_t k : hoisted_) {
        test_sphere(spheres, k, ray, r, best);
    }
    if (best.sphere < 0) {
        return false;
    }
    hit = Hit{best.t, best.sphere};
    return true;
}

// [SECTION] Entry points, per instruction set

bool TraceWorld::nearest_hit(const Ray& ray, double tmin, double tmax, Hit& hit) const {
    return nearest_hit_on_lanes(ray, tmin, tmax, nullptr, tmin >= 0.0, hit);
}

bool TraceWorld::first_hit(const Ray& ray, const PixelSpheres& first, Hit& hit) const {
    return nearest_hit_on_lanes(ray, kPathTmin, kPathTmax, first.count >= 0 ? &first : nullptr,
                                false, hit);
}

bool TraceWorld::nearest_hit_on_lanes(const Ray& ray, double tmin, double tmax,
                                      const PixelSpheres* listed, bool columns, Hit& hit) const {
#if QUILVANE_X86_DISPATCH
    if (lanes_ == Lanes::avx512) {
        return nearest_hit_avx512(ray, tmin, tmax, listed, columns, hit);
    }
    if (lanes_ == Lanes::avx2) {
        return nearest_hit_avx2(ray, tmin, tmax, listed, columns, hit);
    }
#endif
    return nearest_hit_with<SseLanes>(ray, tmin, tmax, rounded_down(tmin), rounded_up(tmax), listed,
                                      columns, -1, hit);
}

Vec3 TraceWorld::ray_color_sse2(const Ray& ray, int depth, Rng& rng,
                                const PixelSpheres* listed) const {
    return ray_color_with<SseLanes>(ray, depth, rng, listed);
}

#if QUILVANE_X86_DISPATCH
QUILVANE_TARGET_AVX2_FMA bool TraceWorld::nearest_hit_avx2(const Ray& ray, double tmin, double tmax,
                                                           const PixelSpheres* listed, bool columns,
                                                           Hit& hit) const {
    return nearest_hit_with<Avx2Lanes>(ray, tmin, tmax, rounded_down(tmin), rounded_up(tmax),
                                       listed, columns, -1, hit);
}

QUILVANE_TARGET_AVX2_FMA Vec3 TraceWorld::ray_color_avx2(const Ray& ray, int depth, Rng& rng,
                                                         const PixelSpheres* listed) const {
    return ray_color_with<Avx2Lanes>(ray, depth, rng, listed);
}

QUILVANE_TARGET_AVX512 bool TraceWorld::nearest_hit_avx512(const Ray& ray, double tmin, double tmax,
                                                           const PixelSpheres* listed, bool columns,
                                                           Hit& hit) const {
    return nearest_hit_with<Avx512Lanes>(ray, tmin, tmax, rounded_down(tmin), rounded_up(tmax),
                                         listed, columns, -1, hit);
}

QUILVANE_TARGET_AVX512 Vec3 TraceWorld::ray_color_avx512(const Ray& ray, int depth, Rng& rng,
                                                         const PixelSpheres* listed) const {
    return ray_color_with<Avx512Lanes>(ray, depth, rng, listed);
}
#endif

// [SECTION] Path colour: ray_color_with()

template <class NodeLanes>
QUILVANE_ALWAYS_INLINE Vec3 TraceWorld::ray_color_with(const Ray& initial, int depth, Rng& rng,
                                                       const PixelSpheres* listed) const {
    constexpr float kPathTminF = rounded_down(kPathTmin);
    constexpr float kPathTmaxF = rounded_up(kPathTmax);
    // The recursive definition is colour = emitted + attenuation x colour(scattered).
    // Only lights emit, and they end the path, so the colour is the product of the
    // attenuations with the path's end colour; the attenuations are kept and applied
    // innermost first, the recursion's own order of operations.
    double attenuations[kMaxDepth][3];  // deliberately uninitialised: written before read
    int bounces = 0;
    Vec3 end;  // black unless the path ends at the sky or a light
    Ray ray = initial;
    // Only bounces off the ground look for a column list: nearly all of them rise, and
    // for other rays the look-up would mostly cost a mispredicted branch for nothing.
    bool off_ground = false;
    std::int32_t skip = -1;
    for (; depth > 0; --depth) {
        Hit hit;
        const bool found = nearest_hit_with<NodeLanes>(ray, kPathTmin, kPathTmax, kPathTminF,
                                                       kPathTmaxF, listed, off_ground, skip, hit);
        listed = nullptr;  // the list holds for the primary ray only
        if (!found) {
            end = sky_color(ray.direction);
            break;
        }
        const FlatSphere& s = spheres_[static_cast<std::size_t>(hit.sphere)];
        const FlatMaterial& m = materials_[sphere_materials_[static_cast<std::size_t>(hit.sphere)]];
        off_ground = hit.sphere == ground_;
        const Vec3 p = ray.at(hit.t);
        const Vec3 outward = divided(p - s.center, s.radius);
        const bool front_face = dot(ray.direction, outward) < 0.0;
        const Vec3 normal = front_face ? outward : -outward;

        Vec3 direction;
        Vec3 attenuation;
        // Plain ifs, most frequent first: a jump table's target is harder to predict.
        if (m.kind == FlatMaterialKind::diffuse) {
            // Both colours are the albedo on plain matte, whose scale of 0 puts every
            // (finite) hit point in an even cell anyway.
            attenuation = *(checker_is_odd(m.parameter, p) ? &m.odd_color : &m.color);
            direction = diffuse_direction(normal, rng);
        } else if (m.kind == FlatMaterialKind::metal) {
            attenuation = m.color;
            if (!metal_direction(ray.direction, normal, m.parameter, rng, direction)) {
                depth = 0;  // absorbed: the path ends black
                continue;
            }
        } else if (m.kind == FlatMaterialKind::dielectric) {
            attenuation = Vec3{1.0, 1.0, 1.0};
            direction = dielectric_direction(ray.direction, normal, front_face, m.parameter, rng);
        } else {  // emissive
            end = m.color;
            depth = 0;
            continue;
        }
        attenuations[bounces][0] = attenuation.x;
        attenuations[bounces][1] = attenuation.y;
        attenuations[bounces][2] = attenuation.z;
        ++bounces;
        ray = Ray{p, direction};
        skip = leaves_sphere(s, p, direction) ? hit.sphere : -1;  // nearly every bounce
    }
    Vec3 color = end;
    while (bounces > 0) {
        --bounces;
        color = Vec3{attenuations[bounces][0], attenuations[bounces][1], attenuations[bounces][2]} *
                color;
    }
    return color;
}

}  // namespace quilvane
