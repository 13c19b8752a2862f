#include "engine/trace/primary_cone.h"

#include <algorithm>
#include <cmath>

namespace quilvane {

namespace {

// The margin's relative size: far above the roundings it covers (primary_cone.h).
constexpr double kMargin = 1e-6;

double norm1(const Vec3& v) {
    return std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z);
}

double norm_max(const Vec3& v) {
    return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
}

bool finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The largest value over the box of g . (X - lookfrom), given the centre's value, is the
// centre's plus sum |g_i| x half_size; the margin is added to it.
double reach(const Vec3& row, double half_size, double span) {
    return norm1(row) * (half_size + kMargin * span);
}

// max(value + reach over the box) >= 0 for g = row_q - s x row_t, bounded above through
// |row_q - s x row_t| <= |row_q| + |s| x |row_t|, which only keeps more boxes.
bool reaches(double value, double reach_q, double reach_t, double s) {
    return !(value + reach_q + std::fabs(s) * reach_t < 0.0);
}

}  // namespace

PrimaryCone::PrimaryCone(const Camera& camera) : lookfrom_(camera.lookfrom) {
    // The inverse of the matrix with the columns w, u, v is the matrix whose rows are
    // the cross products of column pairs, divided by the determinant.
    const Vec3 w = camera.pixel00_loc - camera.lookfrom;
    const Vec3& u = camera.pixel_delta_u;
    const Vec3& v = camera.pixel_delta_v;
    const double det = dot(w, cross(u, v));
    row_t_ = cross(u, v) / det;
    row_a_ = cross(v, w) / det;
    row_b_ = cross(w, u) / det;
    usable_ = det != 0.0 && finite(row_t_) && finite(row_a_) && finite(row_b_);
}

ConeBox PrimaryCone::project(const Vec3& center, double half_size) const {
    const Vec3 rel = center - lookfrom_;
    // The scene's span around the box: distances and coordinates whose last bits the
    // roundings above are made of.
    const double span = norm_max(rel) + half_size + norm_max(center) + norm_max(lookfrom_) + 1.0;
    return ConeBox{dot(row_t_, rel),
                   dot(row_a_, rel),
                   dot(row_b_, rel),
                   reach(row_t_, half_size, span),
                   reach(row_a_, half_size, span),
                   reach(row_b_, half_size, span)};
}

bool PrimaryCone::may_meet(const ConeBox& box, double sx0, double sx1, double sy0, double sy1) {
    return reaches(box.a - sx0 * box.t, box.reach_a, box.reach_t, sx0) &&
           reaches(sx1 * box.t - box.a, box.reach_a, box.reach_t, sx1) &&
           reaches(box.b - sy0 * box.t, box.reach_b, box.reach_t, sy0) &&
           reaches(sy1 * box.t - box.b, box.reach_b, box.reach_t, sy1);
}

}  // namespace quilvane
