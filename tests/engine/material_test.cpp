/*
 * Checks how each material scatters a ray by calling scatter() directly on hand-made hits, with no
 * scene behind them. Several tests seed two generators alike: one goes to the material, while the
 * twin makes the draws the material is expected to make. Run first, the twin reveals the random
 * value scatter() is about to use; compared afterwards, their next outputs show whether both
 * consumed the same amount. The count matters because one draw more or less shifts every later
 * value taken from that generator.
 */
#include "engine/scene/material.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quilvane {
namespace {

// Fields not set here stay zero from the value initialisation, so a test built on this hit can't
// depend on its distance or material.
HitRecord hit_at(const Vec3& p, const Vec3& normal, bool front_face = true) {
    HitRecord rec{};
    rec.p = p;
    rec.normal = normal;
    rec.front_face = front_face;
    return rec;
}

// The twin's unit vector is the one scatter() will draw, provided that is its first use of the
// generator; an earlier draw would leave a non-zero sum and miss the fallback.
TEST(Lambertian, FallsBackToTheNormalWhenTheDirectionVanishes) {
    Rng twin(9);
    const Vec3 rv = random_unit_vector(twin);
    const HitRecord rec = hit_at({0, 0, 0}, -rv);  // normal + rv is exactly zero
    Rng rng(9);
    Vec3 attenuation;
    Ray scattered{};
    ASSERT_TRUE(Lambertian({0.1, 0.2, 0.3}).scatter(Ray{}, rec, attenuation, scattered, rng));
    EXPECT_EQ(scattered.direction.x, rec.normal.x);
    EXPECT_EQ(scattered.direction.z, rec.normal.z);
    EXPECT_EQ(attenuation.y, 0.2);
}

TEST(Metal, FuzzIsCappedAtOneAndAlwaysDrawn) {
    EXPECT_EQ(Metal({1, 1, 1}, 2.5).fuzz, 1.0);
    EXPECT_EQ(Metal({1, 1, 1}, -0.5).fuzz, -0.5);  // no lower bound

    const Metal mirror({0.7, 0.6, 0.5}, 0.0);
    const HitRecord rec = hit_at({0, 0, 0}, {0, 1, 0});
    Rng rng(3);
    Rng twin(3);
    Vec3 attenuation;
    Ray scattered{};
    // The direction (1, -1, 0) has length sqrt(2), so the expected sqrt(0.5) components also show
    // that the reflection is normalised.
    ASSERT_TRUE(mirror.scatter(Ray{{-1, 1, 0}, {1, -1, 0}}, rec, attenuation, scattered, rng));
    EXPECT_NEAR(scattered.direction.x, std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(scattered.direction.y, std::sqrt(0.5), 1e-15);
    random_unit_vector(twin);
    EXPECT_EQ(rng.next_u32(), twin.next_u32());  // the unit vector was drawn anyway
}

// The mirrored direction rises only about 0.01 above the surface, so a unit vector of blur tips it
// under for roughly half the seeds. The direction is read even when scatter() returns false, so it
// must be written in both cases.
TEST(Metal, BlurredReflectionIntoTheSurfaceEndsThePath) {
    const Metal rough({1, 1, 1}, 1.0);
    const HitRecord rec = hit_at({0, 0, 0}, {0, 1, 0});
    int absorbed = 0;
    for (std::uint32_t seed = 0; seed < 200; ++seed) {
        Rng rng(seed);
        Vec3 attenuation;
        Ray scattered{};
        // A grazing ray: its blurred reflection often points below the surface.
        const bool kept =
            rough.scatter(Ray{{-1, 0.01, 0}, {1, -0.01, 0}}, rec, attenuation, scattered, rng);
        EXPECT_EQ(kept, dot(scattered.direction, rec.normal) > 0.0);
        EXPECT_EQ(attenuation.x, 1.0);  // written either way
        absorbed += kept ? 0 : 1;
    }
    // Both outcomes have to occur, or the comparison in the loop would have covered just one side.
    EXPECT_GT(absorbed, 0);
    EXPECT_LT(absorbed, 200);
}

// At cosine 1 reflectance is ((1 - 1/1.5) / (1 + 1/1.5))^2 = 0.2^2 = 0.04, so about 16 of the 400
// seeds should reflect.
TEST(Dielectric, HeadOnGlassReflectsOnlyBelowFourPercent) {
    EXPECT_NEAR(reflectance(1.0, 1.0 / 1.5), 0.04, 1e-15);
    const Dielectric glass(1.5);
    const HitRecord rec = hit_at({0, 0, 0}, {0, 0, 1}, true);
    int reflected = 0;
    for (std::uint32_t seed = 0; seed < 400; ++seed) {
        Rng twin(seed);
        const double r = random_unit(twin);
        Rng rng(seed);
        Vec3 attenuation;
        Ray scattered{};
        ASSERT_TRUE(glass.scatter(Ray{{0, 0, 1}, {0, 0, -1}}, rec, attenuation, scattered, rng));
        EXPECT_EQ(attenuation.x, 1.0);
        EXPECT_EQ(attenuation.z, 1.0);
        const bool went_back = scattered.direction.z > 0.0;
        EXPECT_EQ(went_back, reflectance(1.0, 1.0 / 1.5) > r) << seed;
        reflected += went_back ? 1 : 0;
        EXPECT_EQ(rng.next_u32(), twin.next_u32());  // exactly one draw
    }
    EXPECT_GT(reflected, 0);
}

// The sine of the incoming angle is about 0.995, and 1.5 x 0.995 = 1.49 exceeds 1, so no refracted
// direction exists and there is no choice to draw for.
TEST(Dielectric, TotalInternalReflectionDrawsNothing) {
    const Dielectric glass(1.5);
    const HitRecord rec = hit_at({0, 0, 0}, {0, 1, 0}, false);  // leaving the glass
    Rng rng(5);
    Rng twin(5);
    Vec3 attenuation;
    Ray scattered{};
    ASSERT_TRUE(glass.scatter(Ray{{-1, 0.1, 0}, {1, -0.1, 0}}, rec, attenuation, scattered, rng));
    EXPECT_GT(scattered.direction.y, 0.0);  // mirrored
    EXPECT_EQ(rng.next_u32(), twin.next_u32());
}

TEST(CheckerBoard, CellParityInTheXzPlane) {
    const CheckerBoard board({0.9, 0.9, 0.9}, {0.2, 0.2, 0.2}, 1.0);
    struct Case {
        Vec3 p;
        double expected;
    };
    // Parity comes from floor(x) + floor(z): (-0.5, 0.5) gives -1 + 0, odd, hence 0.2. Truncating
    // towards zero would put -0.5 in cell 0 and give 0.9. The heights 7 and -3 are odd so that
    // counting y would flip the colour.
    for (const Case c : {Case{{0.5, 7.0, 0.5}, 0.9}, Case{{-0.5, 0.0, 0.5}, 0.2},
                         Case{{1.5, -3.0, 0.5}, 0.2}, Case{{-0.5, 0.0, -0.5}, 0.9}}) {
        Rng rng(1);
        Vec3 attenuation;
        Ray scattered{};
        ASSERT_TRUE(board.scatter(Ray{}, hit_at(c.p, {0, 1, 0}), attenuation, scattered, rng));
        EXPECT_EQ(attenuation.x, c.expected) << c.p.x << "," << c.p.z;
    }
}

TEST(Dielectric, CosineClampMatchesTheLibraryFmin) {
    const double cases[] = {std::nan(""),
                            -0.0,
                            0.0,
                            0.5,
                            std::nextafter(1.0, 0.0),
                            1.0,
                            std::nextafter(1.0, 2.0),
                            1e300,
                            INFINITY,
                            -INFINITY};
    for (const double x : cases) {
        const double want = std::fmin(x, 1.0);
        const double got = fmin_one(x);
        // The sign is compared separately because -0.0 == 0.0 holds. For NaN fmin returns the
        // other argument, so the expected value is 1.0 and the equality below stays meaningful.
        EXPECT_EQ(std::signbit(got), std::signbit(want)) << x;
        EXPECT_TRUE(got == want) << x;
    }
}

TEST(Emissive, NeverScattersAndOnlyItEmits) {
    const Emissive light({4, 2, 0.5});
    Rng rng(1);
    Vec3 attenuation;
    Ray scattered{};
    EXPECT_FALSE(light.scatter(Ray{}, hit_at({0, 0, 0}, {0, 1, 0}), attenuation, scattered, rng));
    EXPECT_EQ(light.emitted().x, 4.0);
    EXPECT_EQ(Lambertian({1, 1, 1}).emitted().x, 0.0);
    EXPECT_EQ(Metal({1, 1, 1}, 0).emitted().y, 0.0);
    EXPECT_EQ(Dielectric(1.5).emitted().z, 0.0);
}

}  // namespace
}  // namespace quilvane
