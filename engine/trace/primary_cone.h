#pragma once

#include "engine/scene/camera.h"
#include "engine/scene/vec3.h"

// Which boxes the camera's primary rays through a block of pixels can reach, decided
// conservatively: a box is ruled out only when no such ray can come near it.
//
// A primary ray through the fractional pixel (sx, sy) is lookfrom + t x d with
// d = pixel00_loc - lookfrom + sx x pixel_delta_u + sy x pixel_delta_v. Written in the
// basis of those three vectors, a point X has the coordinates (t, a, b) with
// X - lookfrom = t x (pixel00_loc - lookfrom) + a x pixel_delta_u + b x pixel_delta_v,
// and lies on the ray through (sx, sy) exactly when a = t x sx and b = t x sy. The rays
// through columns [sx0, sx1] and rows [sy0, sy1], ahead of the camera, thus fill the
// cone t >= 0, a - sx0 x t >= 0, sx1 x t - a >= 0, b - sy0 x t >= 0, sy1 x t - b >= 0:
// five linear functions of X. A box lies outside the cone when one of them is negative
// at all its corners, that is when its largest value over the box is negative.
//
// Why the margins make the test safe for the rays the renderer traces:
// - a traced direction differs from the exact one by a few units in the last place of
//   the camera's vectors, and a hit counts only when the ray passes the exact slab test
//   of the sphere's box, which holds only for points within rounding of the box; both
//   move the functions above by about 1e-14 of the scene's size times their gradients;
// - this code's own roundings (the basis inverted once, the functions evaluated in
//   double precision) are of the same order;
// - a box is ruled out only when a function stays below minus 1e-6 of its gradient's
//   size times the scene's span around the box, eight orders of magnitude more. In
//   pixels that is about a hundredth at the scene's distances, a few tenths for boxes
//   within a unit of the camera: it adds next to no box to a pixel's list.
namespace quilvane {

// A box in the camera's coordinates: its centre's (t, a, b), how far its corners reach
// from them, plus the margin above.
struct ConeBox {
    double t = 0.0;
    double a = 0.0;
    double b = 0.0;
    double reach_t = 0.0;
    double reach_a = 0.0;
    double reach_b = 0.0;
};

class PrimaryCone {
  public:
    explicit PrimaryCone(const Camera& camera);

    // False for a degenerate camera, whose rays cannot be told apart this way.
    bool usable() const { return usable_; }

    // The box of the given centre and half-size, in the camera's coordinates.
    ConeBox project(const Vec3& center, double half_size) const;

    // Whether the box may lie ahead of the camera at all.
    static bool ahead(const ConeBox& box) { return !(box.t + box.reach_t < 0.0); }

    // Whether a ray through a column in [sx0, sx1] and a row in [sy0, sy1] may reach the
    // box. NaN anywhere keeps the box.
    static bool may_meet(const ConeBox& box, double sx0, double sx1, double sy0, double sy1);

  private:
    Vec3 lookfrom_;
    Vec3 row_t_;  // the rows of the basis's inverse: t = row_t . (X - lookfrom), ...
    Vec3 row_a_;
    Vec3 row_b_;
    bool usable_ = false;
};

}  // namespace quilvane
