/*
 * Builds the benchmark scene: primitives go into the list, the camera is initialised, then a
 * hierarchy over the list is built and flattened. One generator with a fixed seed supplies the
 * grid's positions and materials, so the sequence of draws is part of the image: adding, dropping
 * or reordering one shifts the values that follow.
 */
#include "engine/bench/scene.h"

#include "engine/scene/bvh.h"
#include "engine/scene/material.h"
#include "engine/scene/rng.h"

namespace quilvane {

namespace {

void add_sphere(HittableList& list, const Vec3& center, double radius,
                std::shared_ptr<Material> material) {
    list.add(std::make_shared<Sphere>(center, radius, std::move(material)));
}

// Below 0.65 the sphere is diffuse, below 0.85 metal, otherwise glass. The glass branch draws
// nothing more, so the kind chosen also decides where the next grid cell's draws begin.
std::shared_ptr<Material> random_small_material(double choose, Rng& rng) {
    if (choose < 0.65) {
        // One draw per statement fixes their order; the operands of a multiplication may be
        // evaluated in either order, which could change the colours between compilers.
        const double u1 = random_unit(rng);
        const double u2 = random_unit(rng);
        const double u3 = random_unit(rng);
        const double u4 = random_unit(rng);
        const double u5 = random_unit(rng);
        const double u6 = random_unit(rng);
        return std::make_shared<Lambertian>(Vec3{u3 * u6, u2 * u5, u1 * u4});
    }
    if (choose < 0.85) {
        const double m1 = random_range(rng, 0.5, 1.0);
        const double m2 = random_range(rng, 0.5, 1.0);
        const double m3 = random_range(rng, 0.5, 1.0);
        const double fuzz = random_range(rng, 0.0, 0.5);
        return std::make_shared<Metal>(Vec3{m3, m2, m1}, fuzz);
    }
    return std::make_shared<Dielectric>(1.5);
}

}  // namespace

Scene build_benchmark_scene() {
    Scene scene;
    // The ground is a huge sphere whose top touches y = 0, so small spheres of radius 0.2 centred
    // at height 0.2 rest on it near the origin.
    add_sphere(scene.list, Vec3{0.0, -1000.0, 0.0}, 1000.0,
               std::make_shared<CheckerBoard>(Vec3{0.9, 0.9, 0.9}, Vec3{0.2, 0.2, 0.2}, 1.0));

    Rng rng(42);
    const Vec3 keep_clear[] = {{4.0, 0.2, 0.0}, {0.0, 0.2, 0.0}, {-4.0, 0.2, 0.0}};
    for (int a = -11; a < 11; ++a) {
        for (int b = -11; b < 11; ++b) {
            // All three draws come before the clearance test, so a skipped cell still uses them
            // but takes none for a material.
            const double choose = random_unit(rng);
            const double z = b + 0.9 * random_unit(rng);
            const double x = a + 0.9 * random_unit(rng);
            const Vec3 center{x, 0.2, z};
            bool skip = false;
            for (const Vec3& c : keep_clear) {
                // A centre at x = 4.45, z = 0.45 is about 0.64 from the first point and is left
                // out.
                if (!(length(center - c) > 0.9)) {
                    skip = true;
                }
            }
            if (skip) {
                continue;
            }
            add_sphere(scene.list, center, 0.2, random_small_material(choose, rng));
        }
    }

    add_sphere(scene.list, Vec3{0.0, 1.0, 0.0}, 1.0, std::make_shared<Dielectric>(1.5));
    add_sphere(scene.list, Vec3{-4.0, 1.0, 0.0}, 1.0,
               std::make_shared<Lambertian>(Vec3{0.4, 0.2, 0.1}));
    add_sphere(scene.list, Vec3{4.0, 1.0, 0.0}, 1.0,
               std::make_shared<Metal>(Vec3{0.7, 0.6, 0.5}, 0.0));
    add_sphere(scene.list, Vec3{0.0, 3.5, -2.0}, 0.5,
               std::make_shared<Emissive>(Vec3{4.0, 2.0, 0.5}));

    scene.camera = Camera{};
    scene.camera.initialize();
    auto bvh = std::make_shared<Bvh>(scene.list.objects);
    // Has to come before the move below, which leaves bvh null.
    scene.trace = TraceWorld::flatten(*bvh);
    scene.world = std::move(bvh);
    return scene;
}

}  // namespace quilvane
