#include "engine/scene/bvh.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/bench/scene.h"
#include "engine/scene/material.h"

namespace quilvane {
namespace {

std::shared_ptr<Hittable> ball(const Vec3& c, double r = 0.5) {
    return std::make_shared<Sphere>(c, r, std::make_shared<Lambertian>(Vec3{0.5, 0.5, 0.5}));
}

TEST(Bvh, ShapeOfSmallTrees) {
    const std::vector<std::shared_ptr<Hittable>> single{ball({0, 0, 0})};
    const Bvh one(single);
    EXPECT_EQ(one.root(), 0);
    ASSERT_EQ(one.nodes().size(), 1u);
    EXPECT_NE(one.nodes()[0].object, nullptr);

    auto a = ball({5, 0, 0});
    auto b = ball({-5, 0, 0});
    const Bvh two({a, b});
    ASSERT_EQ(two.nodes().size(), 3u);
    EXPECT_EQ(two.root(), 2);
    EXPECT_EQ(two.nodes()[2].left, 0);
    EXPECT_EQ(two.nodes()[2].right, 1);
    EXPECT_EQ(two.nodes()[0].object, b.get());  // sorted by the box minimum on x
    EXPECT_EQ(two.nodes()[2].object, nullptr);

    std::vector<std::shared_ptr<Hittable>> five;
    for (int i = 0; i < 5; ++i)
        five.push_back(ball({double(i) * 3, 0, 0}));
    const Bvh tree(five);
    ASSERT_EQ(tree.nodes().size(), 9u);
    EXPECT_EQ(tree.root(), 8);
    const BvhNode& root = tree.nodes()[8];
    // Left subtree over two primitives (3 nodes), right over three (5 nodes).
    EXPECT_EQ(root.left, 2);
    EXPECT_EQ(root.right, 7);
}

TEST(Bvh, SplitAxisPrefersTheLowerAxisOnTies) {
    struct Case {
        Vec3 lo, hi;
        int axis;
    };
    for (const Case c : {Case{{0, 0, 0}, {2, 2, 1}, 0}, Case{{0, 0, 0}, {1, 1, 1}, 0},
                         Case{{0, 0, 0}, {1, 2, 2}, 1}, Case{{0, 0, 0}, {1, 1, 3}, 2},
                         Case{{0, 0, 0}, {1, 3, 1}, 1}}) {
        EXPECT_EQ(longest_axis(Aabb(c.lo, c.hi)), c.axis);
    }
}

TEST(Bvh, SlabTestWithParallelAndNegativeZeroDirections) {
    const Aabb box(Vec3{-1, -1, -1}, Vec3{1, 1, 1});
    const Interval all{0.001, 1e30};
    // Parallel to the x slab: outside misses, inside is not restricted by it.
    EXPECT_FALSE(ray_meets_box(box, Ray{{0, 2, -5}, {0, 0, 1}}, all));
    EXPECT_TRUE(ray_meets_box(box, Ray{{0, 0.5, -5}, {0, 0, 1}}, all));
    // -0.0 counts as negative: the slab bounds swap, and a ray inside still passes.
    EXPECT_TRUE(ray_meets_box(box, Ray{{0, 0, -5}, {-0.0, 0, 1}}, all));
    EXPECT_FALSE(ray_meets_box(box, Ray{{3, 0, -5}, {-0.0, 0, 1}}, all));
    // An interval that ends before the box.
    EXPECT_FALSE(ray_meets_box(box, Ray{{0, 0, -5}, {0, 0, 1}}, Interval{0.001, 3.0}));
}

TEST(Bvh, EqualDistanceGoesToTheLeftSubtree) {
    auto left = ball({0, 0, 0});
    auto right = ball({0, 0, 0});
    // Same box minimum: either order is a valid sort, so read the built tree.
    const Bvh tree({left, right});
    const Hittable* expected = tree.nodes()[0].object;
    HitRecord rec{};
    ASSERT_TRUE(tree.hit(Ray{{0, 0, -5}, {0, 0, 1}}, Interval{0.001, 1e30}, rec));
    EXPECT_EQ(rec.material, static_cast<const Sphere*>(expected)->material().get());
}

TEST(Bvh, LeafGetsTheFullInterval) {
    // The hit at t = 4 lies inside the box; the leaf is asked with the entry interval.
    const std::vector<std::shared_ptr<Hittable>> only{ball({0, 0, 0}, 1.0)};
    const Bvh tree(only);
    HitRecord rec{};
    ASSERT_TRUE(tree.hit(Ray{{0, 0, -5}, {0, 0, 1}}, Interval{0.001, 1e30}, rec));
    EXPECT_DOUBLE_EQ(rec.t, 4.0);
}

TEST(Bvh, FindsWhatTheListFindsOnTheBenchmarkScene) {
    const Scene scene = build_benchmark_scene();
    Rng rng(2024);
    for (int i = 0; i < 20000; ++i) {
        const Vec3 origin{random_range(rng, -12, 12), random_range(rng, 0.01, 4),
                          random_range(rng, -12, 12)};
        const Ray ray{origin, random_unit_vector(rng)};
        HitRecord by_tree{};
        HitRecord by_list{};
        const bool a = scene.world->hit(ray, Interval{0.001, 1e30}, by_tree);
        const bool b = scene.list.hit(ray, Interval{0.001, 1e30}, by_list);
        ASSERT_EQ(a, b) << i;
        if (a) {
            ASSERT_EQ(by_tree.t, by_list.t) << i;
            ASSERT_EQ(by_tree.material, by_list.material) << i;
        }
    }
}

}  // namespace
}  // namespace quilvane
