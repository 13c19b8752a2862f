#pragma once

#include "engine/trace/flat_scene.h"

namespace quilvane {

// Two terms of the sphere test's quadratic for the ray from origin along d, with
// oc = centre - origin: h = d . oc and c = oc . oc - r r (a = d . d belongs to the ray).
// The renderer's sphere test and leaves_sphere() both take them from here, so they
// reason about the same bits.
struct SphereTerms {
    double h;
    double c;
};

inline SphereTerms sphere_terms(const FlatSphere& s, const Vec3& origin, const Vec3& d) {
    const Vec3 oc = s.center - origin;
    return {dot(d, oc), dot(oc, oc) - s.radius * s.radius};
}

}  // namespace quilvane
