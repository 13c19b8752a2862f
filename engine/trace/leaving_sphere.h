#pragma once

#include "engine/trace/sphere_terms.h"

namespace quilvane {

// The smallest tmin for which leaves_sphere() holds.
inline constexpr double kLeavingSphereTmin = 1e-3;

// True when the sphere test of s, for the ray from p along d, accepts no root in
// (tmin, tmax] for any tmin >= kLeavingSphereTmin and any finite tmax: a ray scattered
// out of a sphere need not test it again. It holds for nearly every ray that leaves a
// sphere's surface outwards, where h = d . (centre - p) is about -radius x |d| x cos.
//
// The test computes a = d.d and h and c (sphere_terms.h) as here, then
// disc = h h - a c, sq = sqrt(disc) and the roots (h - sq) / a and (h + sq) / a; it finds
// nothing when disc is not >= 0. With u = 2^-53, H = -h > 1e-150 and 0 < a <= 1e300:
// - near root: h - sq <= h < 0 rounds below 0 and so does its quotient by a > 0: <= tmin;
// - far root, c >= 0: a c >= 0, so disc <= fl(h h) and sq <= sqrt(fl(h h)), which is |h|
//   exactly (in binary round-to-nearest arithmetic, for h h above the smallest normal);
//   h + sq <= 0: not above tmin. If h h overflows, sq is infinite or disc NaN: a root of
//   +inf is above any finite tmax;
// - far root, c < 0: c >= 0.0005 h bounds C = -c by 0.0005 H (1 + u). Then
//   disc <= (H^2 + a C) (1 + u)^2 + 2^-1074 (for an a c below the normal range),
//   sq - H <= (a C + 2^-1074) / (2 H) (1 + 3u) + 3u H, and the far root is at most
//   (C / (2 H) + 3u H / a + 2^-1075 / (a H)) (1 + 6u) <= (0.00025 + 0.00034 + 1e-11) x
//   (1 + 6u) < 1e-3, since H < 1e12 a (so 3u H / a < 3.4e-4 and a H > H^2 / 1e12 >=
//   1e-312): not above tmin.
// NaN anywhere fails a comparison here, and the ray is tested as any other.
inline bool leaves_sphere(const FlatSphere& s, const Vec3& p, const Vec3& d) {
    const auto [h, c] = sphere_terms(s, p, d);
    const double a = dot(d, d);
    return h < -1e-150 && c >= 0.0005 * h && -h < 1e12 * a && a <= 1e300;
}

}  // namespace quilvane
