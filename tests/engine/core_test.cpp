#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/scene/hittable.h"
#include "engine/scene/material.h"

namespace quilvane {
namespace {

std::shared_ptr<Material> matte() {
    return std::make_shared<Lambertian>(Vec3{0.5, 0.5, 0.5});
}

TEST(Sphere, HitCases) {
    const Sphere sphere({0, 0, -5}, 1.0, matte());
    HitRecord rec{};
    // From outside: the near root, normal towards the ray.
    ASSERT_TRUE(sphere.hit(Ray{{0, 0, 0}, {0, 0, -1}}, Interval{0.001, 1e30}, rec));
    EXPECT_DOUBLE_EQ(rec.t, 4.0);
    EXPECT_TRUE(rec.front_face);
    EXPECT_EQ(rec.normal.z, 1.0);
    EXPECT_EQ(rec.material, sphere.material().get());

    // From inside: the far root, front_face false, normal against the ray.
    ASSERT_TRUE(sphere.hit(Ray{{0, 0, -5}, {0, 0, -1}}, Interval{0.001, 1e30}, rec));
    EXPECT_DOUBLE_EQ(rec.t, 1.0);
    EXPECT_FALSE(rec.front_face);
    EXPECT_EQ(rec.normal.z, 1.0);

    // Tangent: discriminant exactly 0, t = h / a.
    ASSERT_TRUE(sphere.hit(Ray{{1, 0, 0}, {0, 0, -2}}, Interval{0.001, 1e30}, rec));
    EXPECT_EQ(rec.t, 2.5);

    // A near root equal to ray_t.min is rejected and the far root taken instead.
    ASSERT_TRUE(sphere.hit(Ray{{0, 0, 0}, {0, 0, -1}}, Interval{4.0, 1e30}, rec));
    EXPECT_DOUBLE_EQ(rec.t, 6.0);
    // Both roots outside (4 and 6 against max 4): a miss.
    EXPECT_FALSE(sphere.hit(Ray{{0, 0, 0}, {0, 0, -1}}, Interval{0.001, 4.0}, rec));
}

TEST(Sphere, MissLeavesTheRecordUntouched) {
    const Sphere sphere({0, 0, -5}, 1.0, matte());
    HitRecord rec{};
    rec.t = 123.0;
    rec.p = {1, 2, 3};
    rec.front_face = true;
    EXPECT_FALSE(sphere.hit(Ray{{0, 0, 0}, {0, 1, 0}}, Interval{0.001, 1e30}, rec));
    EXPECT_EQ(rec.t, 123.0);
    EXPECT_EQ(rec.p.y, 2.0);
    EXPECT_TRUE(rec.front_face);
    EXPECT_EQ(rec.material, nullptr);
}

TEST(HittableList, EmptyListAndTies) {
    HittableList empty;
    HitRecord rec{};
    EXPECT_FALSE(empty.hit(Ray{{0, 0, 0}, {0, 0, -1}}, Interval{0.001, 1e30}, rec));
    const Aabb box = empty.bounding_box();
    EXPECT_EQ(box.x.min, 0.0);
    EXPECT_EQ(box.z.max, 0.0);

    HittableList twins;
    auto first = matte();
    auto second = matte();
    twins.add(std::make_shared<Sphere>(Vec3{0, 0, -5}, 1.0, first));
    twins.add(std::make_shared<Sphere>(Vec3{0, 0, -5}, 1.0, second));
    ASSERT_TRUE(twins.hit(Ray{{0, 0, 0}, {0, 0, -1}}, Interval{0.001, 1e30}, rec));
    EXPECT_EQ(rec.material, first.get());

    const Aabb both = twins.bounding_box();
    EXPECT_EQ(both.x.min, -1.0);
    EXPECT_EQ(both.z.min, -6.0);
}

TEST(Aabb, CornersInAnyOrderAndNanOperands) {
    const Aabb box(Vec3{1, -2, 3}, Vec3{-1, 2, -3});
    EXPECT_EQ(box.x.min, -1.0);
    EXPECT_EQ(box.y.max, 2.0);
    const double nan = std::nan("");
    const Aabb with_nan(Vec3{nan, 0, 0}, Vec3{5, 1, 1});
    EXPECT_EQ(with_nan.x.min, 5.0);  // fmin returns the other operand
    const Aabb empty;
    EXPECT_GT(empty.x.min, empty.x.max);
}

}  // namespace
}  // namespace quilvane
