#include "engine/trace/leaving_sphere.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/scene/hittable.h"
#include "engine/scene/rng.h"

namespace quilvane {
namespace {

// The hierarchy's own sphere test over a path's range.
bool sphere_test_hits(const FlatSphere& s, const Vec3& p, const Vec3& d) {
    const Sphere sphere(s.center, s.radius, nullptr);
    HitRecord rec{};
    return sphere.hit(Ray{p, d}, Interval{kLeavingSphereTmin, 1e30}, rec);
}

// A unit vector at right angles to n.
Vec3 tangent_of(const Vec3& n) {
    const Vec3 other = std::fabs(n.x) < 0.5 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    return normalized(cross(n, other));
}

struct Tally {
    long skipped = 0;
    long outwards = 0;  // diffuse bounces, the engine's commonest
    long outwards_skipped = 0;
};

// Every ray leaves_sphere() lets skip the sphere must miss it by the sphere's own test.
void check(const FlatSphere& s, const Vec3& p, const Vec3& d, Tally& tally) {
    if (leaves_sphere(s, p, d)) {
        ++tally.skipped;
        EXPECT_FALSE(sphere_test_hits(s, p, d))
            << "centre " << s.center.x << ' ' << s.center.y << ' ' << s.center.z << " radius "
            << s.radius << " p " << p.x << ' ' << p.y << ' ' << p.z << " d " << d.x << ' ' << d.y
            << ' ' << d.z;
    }
}

TEST(LeavingSphere, NoRayItLetsSkipASphereHitsItBySpheresOwnTest) {
    // Small, mid-sized, inside-out (negative radius) and ground-sized spheres.
    const FlatSphere spheres[] = {{{0.3, 0.2, -1.7}, 0.2},
                                  {{4.0, 1.0, 0.0}, 1.0},
                                  {{-4.0, 1.0, 0.5}, -0.9},
                                  {{0.0, -1000.0, 0.0}, 1000.0}};
    Rng rng(20261216);
    Tally tally;
    for (const FlatSphere& s : spheres) {
        const double r = std::fabs(s.radius);
        for (int i = 0; i < 400; ++i) {
            // A hit point as the tracer gets it: along a ray from outside, at the root.
            const Vec3 towards = random_unit_vector(rng);
            const Vec3 origin = s.center + (r * (2.0 + 3.0 * random_unit(rng))) * towards;
            const Vec3 aim = s.center + (0.9 * r) * random_unit_vector(rng);
            const Sphere sphere(s.center, s.radius, nullptr);
            HitRecord rec{};
            if (!sphere.hit(Ray{origin, aim - origin}, Interval{1e-3, 1e30}, rec)) {
                continue;
            }
            const Vec3 n = (rec.p - s.center) / r;  // outwards, whatever the radius' sign
            const Vec3 t = tangent_of(n);
            // Diffuse bounces.
            for (int k = 0; k < 8; ++k) {
                const Vec3 d = n + random_unit_vector(rng);
                check(s, rec.p, d, tally);
                ++tally.outwards;
                tally.outwards_skipped += leaves_sphere(s, rec.p, d) ? 1 : 0;
            }
            // Grazing rays, outwards and inwards, down to a tilt below the rounding of p.
            for (double tilt = 1e-1; tilt > 1e-18; tilt *= 0.3) {
                check(s, rec.p, t + tilt * n, tally);
                check(s, rec.p, t - tilt * n, tally);
                check(s, rec.p, (1e-6 * r) * (t + tilt * n), tally);  // a short direction
            }
            // Starting just inside, where the far root is tiny and grows as the ray tilts
            // towards the surface: the skip must stop before that root passes tmin.
            for (double depth = 1e-12; depth < 1e-3; depth *= 10.0) {
                const Vec3 inside = rec.p - (depth * r) * n;
                for (double tilt = 1.0; tilt > 1e-9; tilt *= 0.7) {
                    check(s, inside, t + tilt * n, tally);
                }
            }
        }
    }
    // Not vacuous: nearly every diffuse bounce skips its sphere.
    EXPECT_GT(tally.outwards, 10000);
    EXPECT_GE(double(tally.outwards_skipped), 0.999 * double(tally.outwards));
    EXPECT_GT(tally.skipped, tally.outwards_skipped);
}

// The argument relies on sqrt(fl(h h)) being |h| exactly while h h is a normal number.
TEST(LeavingSphere, SquareRootOfARoundedSquareGivesTheNumberBack) {
    Rng rng(7);
    for (int i = 0; i < 200000; ++i) {
        // Random significand, exponent across the range where h h stays normal.
        const std::uint64_t significand =
            (std::uint64_t{rng.next_u32()} << 20 ^ rng.next_u32()) & ((std::uint64_t{1} << 52) - 1);
        const int exponent = static_cast<int>(rng.next_u32() % 1000) - 500;
        double h = 0.0;
        const std::uint64_t bits = significand | (std::uint64_t(exponent + 1023) << 52);
        std::memcpy(&h, &bits, sizeof h);
        ASSERT_EQ(std::sqrt(h * h), h) << h;
        ASSERT_EQ(std::sqrt(-h * -h), h) << h;
    }
}

}  // namespace
}  // namespace quilvane
