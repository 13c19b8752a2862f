#pragma once

#include <climits>
#include <cstdint>

#include "engine/scene/vec3.h"

// The plain records the render's hot path reads: no virtual call, no reference count.
// Built once per scene by TraceWorld::flatten (trace_world_build.cpp), read by the
// traversal (trace_world.cpp).

namespace quilvane {

// A plain matte surface is a checker whose two colours are its albedo, at scale 0 (every
// point in an even cell): both kinds of diffuse surface shade by one path, without a
// branch on which of the two was hit.
enum class FlatMaterialKind : std::uint8_t { diffuse, metal, dielectric, emissive };

struct FlatMaterial {
    FlatMaterialKind kind = FlatMaterialKind::diffuse;
    Vec3 color;      // the albedo, the emitted colour or the checker's even cells
    Vec3 odd_color;  // the checker's odd cells (the albedo again for plain matte)
    // The metal's fuzz, the glass's refraction index or the checker's scale (0 for
    // plain matte); nothing for a light.
    double parameter = 0.0;
};

// Half a cache line, so that all spheres fit the first-level cache with the nodes.
// The bounding box and the squared radius are recomputed from these with the
// sphere's own arithmetic, which gives the same values bit for bit.
struct FlatSphere {
    Vec3 center;
    double radius = 0.0;
};

// Children per node: eight, tested as two groups of four lanes or as one of eight; or
// sixteen, tested at once with AVX-512.
inline constexpr int kFlatNodeWidth = 8;
inline constexpr int kFlatWideNodeWidth = 16;
// A child >= 0 is a node index; a negative child c is the leaf of sphere ~c.
inline constexpr std::int32_t kFlatNoChild = INT32_MIN;

// One node of the traversal tree: its children's boxes as single-precision bounds
// widened outwards (they only ever accept more rays than the exact boxes).
template <int Width>
struct alignas(64) FlatNodeOf {
    static constexpr int kWidth = Width;
    float bounds[2][3][Width];  // [low, high][axis][child]
    std::int32_t child[Width];
    std::uint32_t leaves;  // bit i: child i is a leaf
};
using FlatNode = FlatNodeOf<kFlatNodeWidth>;
using FlatWideNode = FlatNodeOf<kFlatWideNodeWidth>;

}  // namespace quilvane
