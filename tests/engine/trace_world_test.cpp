#include "engine/trace/trace_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <span>

#include "bvh_leaves.h"
#include "engine/bench/scene.h"
#include "engine/scene/bvh.h"
#include "engine/scene/material.h"
#include "runnable_lanes.h"

namespace quilvane {
namespace {

using testing::all_lanes;
using testing::lanes_name;
using testing::leaves_left_first;
using testing::runnable_lanes;

// Compares the flat form's nearest hit with the hierarchy's for every ray, with each
// node test.
void expect_same_hits(const Scene& scene, const std::vector<Ray>& rays) {
    const auto& bvh = dynamic_cast<const Bvh&>(*scene.world);
    std::vector<const Sphere*> leaves;
    leaves_left_first(bvh, bvh.root(), leaves);
    for (const TraceWorld::Lanes lanes : runnable_lanes()) {
        SCOPED_TRACE(lanes_name(lanes));
        TraceWorld trace = scene.trace;
        ASSERT_TRUE(trace.use_lanes(lanes));
        for (std::size_t i = 0; i < rays.size(); ++i) {
            HitRecord rec{};
            TraceWorld::Hit hit{};
            const bool expected = bvh.hit(rays[i], Interval{0.001, 1e30}, rec);
            const bool got = trace.nearest_hit(rays[i], 0.001, 1e30, hit);
            ASSERT_EQ(got, expected) << "ray " << i;
            if (expected) {
                ASSERT_EQ(hit.t, rec.t) << "ray " << i;
                ASSERT_EQ(leaves[static_cast<std::size_t>(hit.sphere)]->material().get(),
                          rec.material)
                    << "ray " << i;
            }
        }
    }
}

TEST(TraceWorld, PicksTheWidestLanesTheProcessorHas) {
    const Scene scene = build_benchmark_scene();
    const TraceWorld::Lanes widest =
        TraceWorld::supported(TraceWorld::Lanes::avx512) ? TraceWorld::Lanes::avx512
        : TraceWorld::supported(TraceWorld::Lanes::avx2) ? TraceWorld::Lanes::avx2
                                                         : TraceWorld::Lanes::sse2;
    EXPECT_EQ(scene.trace.lanes(), widest);
    EXPECT_TRUE(TraceWorld::supported(TraceWorld::Lanes::sse2));
    for (const TraceWorld::Lanes lanes : all_lanes) {
        TraceWorld trace = scene.trace;
        ASSERT_TRUE(trace.use_lanes(TraceWorld::Lanes::sse2));
        EXPECT_EQ(trace.use_lanes(lanes), TraceWorld::supported(lanes)) << lanes_name(lanes);
        EXPECT_EQ(trace.lanes(), TraceWorld::supported(lanes) ? lanes : TraceWorld::Lanes::sse2);
    }
}

TEST(TraceWorld, SameNearestHitAsTheHierarchyForPrimaryAndBounceRays) {
    const Scene scene = build_benchmark_scene();
    ASSERT_TRUE(scene.trace.valid());
    EXPECT_EQ(scene.trace.hoisted_count(), 1u);  // the ground
    std::vector<Ray> rays;
    Rng rng(77);
    for (int y = 0; y < 1080; y += 9) {
        for (int x = 0; x < 1920; x += 9) {
            rays.push_back(Ray{scene.camera.lookfrom,
                               scene.camera.direction_through(x + random_unit(rng) - 0.5,
                                                              y + random_unit(rng) - 0.5)});
        }
    }
    // Rays leaving points on the spheres' surfaces, as bounces do.
    for (const auto& object : scene.list.objects) {
        const auto& sphere = dynamic_cast<const Sphere&>(*object);
        for (int k = 0; k < 60; ++k) {
            const Vec3 n = random_unit_vector(rng);
            const Vec3 p = sphere.center() + sphere.radius() * n;
            rays.push_back(Ray{p, n + random_unit_vector(rng)});
            rays.push_back(Ray{p, -n + 0.3 * random_unit_vector(rng)});  // into the sphere
        }
    }
    // Axis-parallel rays through box faces exercise the infinite reciprocals.
    for (int k = 0; k < 2000; ++k) {
        const Vec3 o{random_range(rng, -11, 11), random_range(rng, 0.0, 1.0),
                     random_range(rng, -11, 11)};
        const Vec3 dirs[] = {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}, {-0.0, 0.0, 1}};
        rays.push_back(Ray{o, dirs[k % 4]});
    }
    expect_same_hits(scene, rays);
}

TEST(TraceWorld, GrazingRaysFindTheHierarchysHit) {
    // The traversal tree is not the hierarchy's, so the answers hang on each sphere's
    // exact box test. A ray parallel to a box face and a few ulps outside it passes the
    // sphere's own test by rounding, yet the hierarchy's boxes turn it away; rays tangent
    // to a sphere or through its box's corners are decided by roundings too.
    const Scene scene = build_benchmark_scene();
    std::vector<Ray> rays;
    Rng rng(5);
    for (const auto& object : scene.list.objects) {
        const auto& sphere = dynamic_cast<const Sphere&>(*object);
        const Vec3 c = sphere.center();
        const double r = sphere.radius();
        if (r > 100.0) {
            continue;  // the ground: its box spans the scene
        }
        double above = c.y + r;
        double beside = c.z + r;
        for (int ulps = 0; ulps < 4; ++ulps) {
            rays.push_back(Ray{{c.x - 3.0, above, c.z}, {1.0, 0.0, 0.0}});
            rays.push_back(Ray{{c.x + 3.0, c.y, beside}, {-1.0, 0.0, 0.0}});
            above = std::nextafter(above, INFINITY);
            beside = std::nextafter(beside, INFINITY);
        }
        for (int k = 0; k < 8; ++k) {
            const Vec3 d = random_unit_vector(rng);
            Vec3 side = cross(d, random_unit_vector(rng));
            side = side / length(side);
            rays.push_back(Ray{c + r * side - 4.0 * d, d});  // tangent
            const Vec3 corner{c.x + (k & 1 ? r : -r), c.y + (k & 2 ? r : -r),
                              c.z + (k & 4 ? r : -r)};
            rays.push_back(Ray{corner - 3.0 * d, d});
        }
    }
    expect_same_hits(scene, rays);
}

// Bounces off the ground that rise steeply test only their column's list. The rays
// start on the ground (the sphere of radius 1000 below y = 0) all over the field, at
// slopes on both sides of each list's limit, and graze every other sphere from as far
// as a ray at that slope can start and still hit it: where a list one sphere short
// would change a hit.
void expect_rising_rays_find_the_hierarchys_hits(const Scene& scene, double field) {
    ASSERT_FALSE(scene.trace.columns().empty());
    auto ground_at = [](double x, double z) {
        return Vec3{x, -1000.0 + std::sqrt(1e6 - x * x - z * z), z};
    };
    const double slopes[] = {0.0, 0.3,    0.4999, 0.5, 0.5001, 0.9999,
                             1.0, 1.0001, 1.9999, 2.0, 2.0001, 3.0};
    std::vector<Ray> rays;
    Rng rng(31);
    for (int k = 0; k < 3000; ++k) {
        const Vec3 o =
            ground_at(random_range(rng, -field, field), random_range(rng, -field, field));
        const double slope = slopes[k % std::size(slopes)];
        const double phi = random_range(rng, 0.0, 6.283185307179586);
        rays.push_back(Ray{o, {slope * std::cos(phi), 1.0, slope * std::sin(phi)}});
    }
    for (const auto& object : scene.list.objects) {
        const auto& sphere = dynamic_cast<const Sphere&>(*object);
        const Vec3 c = sphere.center();
        const double r = sphere.radius();
        if (r > 100.0) {
            continue;  // the ground
        }
        // At just under each list's slope, a hair inside the sphere's outline above and
        // below its centre.
        for (const double slope : {0.5, 1.0, 2.0}) {
            for (int turn = 0; turn < 12; ++turn) {
                const double phi = random_range(rng, 0.0, 6.283185307179586);
                const double s = slope * (1.0 - 1e-7);
                const Vec3 d{s * std::cos(phi), 1.0, s * std::sin(phi)};
                // Perpendicular to d in its vertical plane, pointing upwards.
                Vec3 n{-std::cos(phi), s, -std::sin(phi)};
                n = n / length(n);
                for (const double side : {0.999, -0.999}) {
                    const Vec3 on_line = c + side * r * n;
                    const Vec3 start = on_line - (on_line.y / d.y) * d;
                    rays.push_back(Ray{ground_at(start.x, start.z), d});
                }
            }
        }
    }
    int through_columns = 0;
    for (const Ray& ray : rays) {
        std::span<const std::int32_t> list;
        through_columns += scene.trace.columns().find(ray, list) ? 1 : 0;
    }
    EXPECT_GT(through_columns, static_cast<int>(rays.size()) * 2 / 3);
    expect_same_hits(scene, rays);
}

TEST(TraceWorld, RaysRisingOffTheGroundFindTheHierarchysHitThroughTheirColumn) {
    {
        SCOPED_TRACE("benchmark scene");
        expect_rising_rays_find_the_hierarchys_hits(build_benchmark_scene(), 16.0);
    }
    // Spheres far wider than the lists' cells leave the lists little room to spare: a
    // list that reaches too short shows here.
    SCOPED_TRACE("wide spheres");
    Scene scene;
    scene.list.add(std::make_shared<Sphere>(Vec3{0, -1000, 0}, 1000.0,
                                            std::make_shared<Lambertian>(Vec3{1, 1, 1})));
    for (int i = 0; i < 24; ++i) {
        const double angle = i * 0.2617993877991494;
        const double radius = 2.0 + (i % 3);
        const Vec3 c{(18.0 + 6.0 * (i % 2)) * std::cos(angle), radius + (i % 4) * 0.5,
                     (18.0 + 6.0 * (i % 2)) * std::sin(angle)};
        scene.list.add(
            std::make_shared<Sphere>(c, radius, std::make_shared<Lambertian>(Vec3{1, 1, 1})));
    }
    auto bvh = std::make_shared<Bvh>(scene.list.objects);
    scene.trace = TraceWorld::flatten(*bvh);
    scene.world = bvh;
    ASSERT_TRUE(scene.trace.valid());
    ASSERT_EQ(scene.trace.hoisted_count(), 1u);
    expect_rising_rays_find_the_hierarchys_hits(scene, 30.0);
}

TEST(TraceWorld, DegenerateDirectionsFindNothingInTheTree) {
    // A zero or NaN direction makes every slab bound infinite or NaN, so every slot of a
    // node, the empty ones too, may pass its test; none may lead outside the scene.
    const Scene scene = build_benchmark_scene();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const TraceWorld::Lanes lanes : runnable_lanes()) {
        TraceWorld trace = scene.trace;
        ASSERT_TRUE(trace.use_lanes(lanes));
        for (const Vec3& origin : {Vec3{1, 2, 3}, Vec3{-1, 0.5, -2}, Vec3{0, 0, 0}}) {
            for (const Vec3& direction : {Vec3{0, 0, 0}, Vec3{nan, nan, nan}, Vec3{nan, 1, 0}}) {
                TraceWorld::Hit hit{};
                if (trace.nearest_hit(Ray{origin, direction}, 0.001, 1e30, hit)) {
                    EXPECT_GE(hit.sphere, 0);
                    EXPECT_LT(static_cast<std::size_t>(hit.sphere), scene.list.objects.size());
                }
            }
        }
    }
}

TEST(TraceWorld, EqualDistanceGoesToTheEarlierLeaf) {
    // Coincident spheres, each with its own material, among enough others that the
    // flat form hoists and collapses as it does for the benchmark scene.
    Scene scene;
    scene.list.add(std::make_shared<Sphere>(Vec3{0, -1000, 0}, 1000.0,
                                            std::make_shared<Lambertian>(Vec3{1, 1, 1})));
    for (int i = 0; i < 40; ++i) {
        const Vec3 c{double(i % 8) - 4.0, 0.5, double(i / 8) - 2.0};
        scene.list.add(
            std::make_shared<Sphere>(c, 0.3, std::make_shared<Lambertian>(Vec3{1, 1, 1})));
        scene.list.add(
            std::make_shared<Sphere>(c, 0.3, std::make_shared<Lambertian>(Vec3{1, 1, 1})));
    }
    auto bvh = std::make_shared<Bvh>(scene.list.objects);
    scene.trace = TraceWorld::flatten(*bvh);
    scene.world = bvh;
    ASSERT_TRUE(scene.trace.valid());
    std::vector<Ray> rays;
    for (int i = 0; i < 40; ++i) {
        const Vec3 c{double(i % 8) - 4.0, 0.5, double(i / 8) - 2.0};
        rays.push_back(Ray{c + Vec3{0, 3, 0.01}, {0, -1, 0}});
        rays.push_back(Ray{c + Vec3{5, 0.1, 0}, {-1, 0, 0}});
    }
    expect_same_hits(scene, rays);
}

TEST(TraceWorld, FirstHitWithAnOverflowedListSearchesTheTree) {
    // A pixel whose list overflowed (count -1) traces the tree; an empty list (count 0)
    // leaves only the hoisted ground, so the two must not be confused.
    const Scene scene = build_benchmark_scene();
    const TraceWorld::PixelSpheres overflowed{};
    ASSERT_EQ(overflowed.count, -1);
    TraceWorld::PixelSpheres empty{};
    empty.count = 0;
    const auto& bvh = dynamic_cast<const Bvh&>(*scene.world);
    std::vector<const Sphere*> leaves;
    leaves_left_first(bvh, bvh.root(), leaves);
    const auto ground = static_cast<std::int32_t>(
        std::find_if(leaves.begin(), leaves.end(),
                     [](const Sphere* s) { return s->radius() > 100.0; }) -
        leaves.begin());
    ASSERT_LT(static_cast<std::size_t>(ground), leaves.size());
    Rng rng(31);
    for (const TraceWorld::Lanes lanes : runnable_lanes()) {
        SCOPED_TRACE(lanes_name(lanes));
        TraceWorld trace = scene.trace;
        ASSERT_TRUE(trace.use_lanes(lanes));
        int small_sphere_hits = 0;
        for (int y = 5; y < 1080; y += 40) {
            for (int x = 3; x < 1920; x += 40) {
                const Ray ray{scene.camera.lookfrom,
                              scene.camera.direction_through(x + random_unit(rng) - 0.5,
                                                             y + random_unit(rng) - 0.5)};
                TraceWorld::Hit expected{-1.0, -1};
                const bool found = trace.nearest_hit(ray, 0.001, 1e30, expected);
                TraceWorld::Hit got{-1.0, -1};
                ASSERT_EQ(trace.first_hit(ray, overflowed, got), found) << x << ", " << y;
                EXPECT_EQ(got.t, expected.t) << x << ", " << y;
                EXPECT_EQ(got.sphere, expected.sphere) << x << ", " << y;

                TraceWorld::Hit ground_only{-1.0, -1};
                if (trace.first_hit(ray, empty, ground_only)) {
                    EXPECT_EQ(ground_only.sphere, ground) << x << ", " << y;
                }
                small_sphere_hits += found && expected.sphere != ground ? 1 : 0;

                // The whole path too: same first hit, so same draws and same colour.
                Rng with_list(static_cast<std::uint32_t>(x * 7919 + y));
                Rng without_list(static_cast<std::uint32_t>(x * 7919 + y));
                const Vec3 a = trace.ray_color(ray, 50, with_list, overflowed);
                const Vec3 b = trace.ray_color(ray, 50, without_list);
                EXPECT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z) << x << ", " << y;
            }
        }
        EXPECT_GT(small_sphere_hits, 100);  // rays an empty list would send to the ground
    }
}

class Plane final : public Hittable {
  public:
    bool hit(const Ray&, Interval, HitRecord&) const override { return false; }
    Aabb bounding_box() const override { return Aabb(Vec3{-1, -1, -1}, Vec3{1, 1, 1}); }
};

TEST(TraceWorld, OnlySpheresWithKnownMaterialsFlatten) {
    // The hierarchy keeps plain pointers: the lists keep the objects alive.
    const std::vector<std::shared_ptr<Hittable>> other{std::make_shared<Plane>()};
    EXPECT_FALSE(TraceWorld::flatten(Bvh(other)).valid());
    const std::vector<std::shared_ptr<Hittable>> light{
        std::make_shared<Sphere>(Vec3{0, 0, 0}, 1.0, std::make_shared<Emissive>(Vec3{1, 1, 1}))};
    EXPECT_TRUE(TraceWorld::flatten(Bvh(light)).valid());
}

TEST(TraceWorld, ScenesBeyondTheBoundsReachTraceTheHierarchy) {
    // The node bounds are widened enough for scenes within 1e4 of the centre on every
    // axis; a scene reaching past that on any axis, either way, is left to the
    // hierarchy, however small it is.
    struct Case {
        Vec3 center;
        double radius;
        bool flattens;
    };
    const Case cases[] = {
        {{0, 0, 0}, 1.0, true},
        {{9999, 0, 0}, 1.0, true},  // touches the reach
        {{0, -9998.5, 0}, 1.5, true},
        {{9999.5, 0, 0}, 1.0, false},  // its box ends half a unit past it
        {{0, -10000.5, 0}, 1.0, false},
        {{0, 0, 3e4}, 1.0, false},
        {{0, 0, 0}, 2e4, false},  // a ground sphere of that size
        {{0, 0, 0}, INFINITY, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.center.x << ", " << c.center.y << ", " << c.center.z
                                          << " radius " << c.radius);
        HittableList list;
        list.add(std::make_shared<Sphere>(Vec3{0, 0, 0}, 0.5,
                                          std::make_shared<Lambertian>(Vec3{1, 1, 1})));
        list.add(std::make_shared<Sphere>(c.center, c.radius,
                                          std::make_shared<Lambertian>(Vec3{1, 1, 1})));
        EXPECT_EQ(TraceWorld::flatten(Bvh(list.objects)).valid(), c.flattens);
    }
}

}  // namespace
}  // namespace quilvane
