/*
 * Pins the benchmark scene and its default camera to known values, so that a change to the
 * generator, the draw order or the scene's construction shows up here. Two helpers look up a
 * sphere by its index in the object list, and the tests rely on that order: the large ground
 * sphere at 0, the small ones at 1 to 475, then four single spheres.
 */
#include "engine/bench/scene.h"

#include <gtest/gtest.h>

#include "engine/scene/material.h"

namespace quilvane {
namespace {

template <class M>
const M* material_of(const Scene& scene, std::size_t index) {
    // A sphere with another material gives null, which lets the tests count materials by trying
    // each type. The pointer belongs to the scene and must not outlive it.
    const auto* sphere = dynamic_cast<const Sphere*>(scene.list.objects.at(index).get());
    return sphere ? dynamic_cast<const M*>(sphere->material().get()) : nullptr;
}

const Sphere& sphere_at(const Scene& scene, std::size_t index) {
    // The reference cast throws std::bad_cast if the object is no sphere, and at() throws on a bad
    // index.
    return dynamic_cast<const Sphere&>(*scene.list.objects.at(index));
}

TEST(BenchmarkScene, HoldsTheFixedSpheresInOrder) {
    const Scene scene = build_benchmark_scene();
    ASSERT_EQ(scene.list.objects.size(), 480u);
    int lambertian = 0, metal = 0, glass = 0;
    for (std::size_t i = 1; i <= 475; ++i) {
        EXPECT_EQ(sphere_at(scene, i).radius(), 0.2);
        lambertian += material_of<Lambertian>(scene, i) ? 1 : 0;
        metal += material_of<Metal>(scene, i) ? 1 : 0;
        glass += material_of<Dielectric>(scene, i) ? 1 : 0;
    }
    // The three counts add up to 475, which leaves no small sphere with some other material.
    EXPECT_EQ(lambertian, 317);
    EXPECT_EQ(metal, 91);
    EXPECT_EQ(glass, 67);  // 484 candidates - 9 skipped = 475

    EXPECT_EQ(sphere_at(scene, 0).radius(), 1000.0);
    ASSERT_NE(material_of<CheckerBoard>(scene, 0), nullptr);
    ASSERT_NE(material_of<Dielectric>(scene, 476), nullptr);
    const auto* matte = material_of<Lambertian>(scene, 477);
    const auto* mirror = material_of<Metal>(scene, 478);
    const auto* light = material_of<Emissive>(scene, 479);
    ASSERT_TRUE(matte && mirror && light);
    EXPECT_EQ(matte->albedo.x, 0.4);
    EXPECT_EQ(mirror->fuzz, 0.0);
    EXPECT_EQ(light->emit.y, 2.0);
    EXPECT_EQ(sphere_at(scene, 479).center().y, 3.5);
    ASSERT_NE(scene.world, nullptr);
    EXPECT_TRUE(scene.trace.valid());
}

TEST(BenchmarkScene, FirstCandidate) {
    Rng rng(42);
    // Seed 42 first gives 1608637542; its top 24 bits, 6283740, over 2^24 are this value. A
    // failure here points to the generator and not to the scene.
    EXPECT_EQ(random_unit(rng), 0.3745400905609131);
    const Scene scene = build_benchmark_scene();
    const Sphere& first = sphere_at(scene, 1);
    EXPECT_NEAR(first.center().x, -10.144357, 1e-6);
    EXPECT_EQ(first.center().y, 0.2);
    EXPECT_NEAR(first.center().z, -10.283111, 1e-6);
    const auto* m = material_of<Lambertian>(scene, 1);
    ASSERT_TRUE(m != nullptr);
    if (m == nullptr)
        return;
    EXPECT_NEAR(m->albedo.x, 0.121646, 1e-6);
    EXPECT_NEAR(m->albedo.y, 0.436891, 1e-6);
    EXPECT_NEAR(m->albedo.z, 0.109815, 1e-6);
}

TEST(BenchmarkScene, CameraDerivedVectors) {
    Camera camera;
    camera.initialize();
    const Vec3 w = normalized(camera.lookfrom - camera.lookat);
    struct Case {
        Vec3 got, expected;
        double tolerance;
    };
    // The pixel steps need the tighter 1e-9: a tolerance of 1e-6 would be about a tenth of the
    // smallest component, 1.08851e-5.
    for (const Case c : {Case{w, {0.963624, 0.148250, 0.222375}, 1e-6},
                         Case{camera.pixel_delta_u, {7.34237e-5, 0, -3.18169e-4}, 1e-9},
                         Case{camera.pixel_delta_v, {4.71686e-5, -3.22923e-4, 1.08851e-5}, 1e-9},
                         Case{camera.pixel00_loc, {11.940478, 2.025967, 3.077036}, 1e-6}}) {
        EXPECT_NEAR(c.got.x, c.expected.x, c.tolerance);
        EXPECT_NEAR(c.got.y, c.expected.y, c.tolerance);
        EXPECT_NEAR(c.got.z, c.expected.z, c.tolerance);
    }
    // The two lengths are in the ratio 16 to 9.
    EXPECT_NEAR(length(camera.viewport_v), 0.35265396, 1e-8);
    EXPECT_NEAR(length(camera.viewport_u), 0.62694037, 1e-8);
    // The centre of the image looks straight at lookat.
    const Vec3 centre = camera.direction_through(959.5, 539.5);
    // w points from lookat back to the camera, so the view runs along -w. Column 959.5 is midway
    // between 0 and 1919, and row 539.5 between 0 and 1079.
    EXPECT_NEAR(centre.x, -w.x, 1e-12);
    EXPECT_NEAR(centre.y, -w.y, 1e-12);
    EXPECT_NEAR(centre.z, -w.z, 1e-12);
    // Initialising twice changes nothing.
    Camera again = camera;
    again.initialize();
    EXPECT_EQ(again.pixel00_loc.x, camera.pixel00_loc.x);
}

}  // namespace
}  // namespace quilvane
