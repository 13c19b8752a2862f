#include "engine/trace/column_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "engine/trace/sphere_terms.h"

namespace quilvane {
namespace {

// A floor (the benchmark's ground sphere) with small spheres along the x axis at growing
// distances, one tall sphere, and one sphere floating high above the others.
struct Floor {
    std::vector<FlatSphere> spheres{
        {{0, -1000, 0}, 1000},  // 0: the ground
        {{0, 0.2, 0}, 0.2},     // 1
        {{1, 0.2, 0}, 0.2},     // 2
        {{3, 0.2, 0.5}, 0.2},   // 3
        {{6, 0.2, -0.5}, 0.2},  // 4
        {{10, 0.2, 0}, 0.2},    // 5
        {{5, 1, 2}, 1},         // 6: tall
        {{2, 6, 0}, 0.5},       // 7: high up, within reach of steep and flat rays alike
    };
    std::vector<std::int32_t> tree{1, 2, 3, 4, 5, 6, 7};
    std::int32_t ground = 0;

    ColumnLists lists() const { return ColumnLists::build(spheres, tree, ground); }

    // A point on the ground's surface above (x, z).
    Vec3 on_ground(double x, double z) const {
        return {x, -1000.0 + std::sqrt(1000.0 * 1000.0 - x * x - z * z), z};
    }
};

// Whether the ray meets the sphere at some t > 0, by its quadratic.
bool meets(const FlatSphere& s, const Ray& ray) {
    const auto [h, c] = sphere_terms(s, ray.origin, ray.direction);
    const double a = dot(ray.direction, ray.direction);
    const double discriminant = h * h - a * c;
    return discriminant >= 0.0 && (h + std::sqrt(discriminant)) / a > 0.0;
}

bool listed(std::span<const std::int32_t> list, std::int32_t sphere) {
    return std::find(list.begin(), list.end(), sphere) != list.end();
}

TEST(ColumnLists, EverySphereARisingRayMeetsIsInItsList) {
    // Rays off the floor at slopes up to the flattest list's and in every direction
    // side to side, from all over the floor: the list is all the ray is tested against,
    // so a sphere it meets and the list lacks would be a hit lost.
    const Floor floor;
    const ColumnLists lists = floor.lists();
    int accepted = 0;
    int hits = 0;
    for (double x = -3.0; x <= 13.0; x += 0.23) {
        for (double z = -3.0; z <= 4.0; z += 0.31) {
            for (const double slope : {0.0, 0.1, 0.49, 0.5, 0.99, 1.0, 1.5, 1.99, 2.0}) {
                for (int turn = 0; turn < 12; ++turn) {
                    const double angle = turn * (3.14159265358979 / 6.0) + 0.1;
                    const Ray ray{floor.on_ground(x, z),
                                  {slope * std::cos(angle), 1.0, slope * std::sin(angle)}};
                    std::span<const std::int32_t> list;
                    if (!lists.find(ray, list)) {
                        continue;
                    }
                    ++accepted;
                    for (const std::int32_t k : floor.tree) {
                        if (meets(floor.spheres[static_cast<std::size_t>(k)], ray)) {
                            ++hits;
                            ASSERT_TRUE(listed(list, k))
                                << "sphere " << k << " from " << x << ", " << z << " slope "
                                << slope << " turn " << turn;
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(accepted, 10000);  // nearly every ray here qualifies
    EXPECT_GT(hits, 500);
}

TEST(ColumnLists, ListsLeaveOutWhatASteepRayCannotReach) {
    const Floor floor;
    const ColumnLists lists = floor.lists();
    std::span<const std::int32_t> list;
    // Straight up beside the far sphere: the small spheres 4 to 10 units away are out of
    // its reach, and so are the tall and the high one.
    ASSERT_TRUE(lists.find(Ray{floor.on_ground(10.3, 0.0), {0.0, 1.0, 0.0}}, list));
    EXPECT_TRUE(listed(list, 5));
    EXPECT_FALSE(listed(list, 1));
    EXPECT_FALSE(listed(list, 2));
    EXPECT_FALSE(listed(list, 3));
    EXPECT_FALSE(listed(list, 4));
    EXPECT_FALSE(listed(list, 6));
    EXPECT_FALSE(listed(list, 7));
    // A flatter ray from the same place may reach further: its list holds the steep one's.
    std::span<const std::int32_t> flatter;
    ASSERT_TRUE(lists.find(Ray{floor.on_ground(10.3, 0.0), {-1.9, 1.0, 0.0}}, flatter));
    for (const std::int32_t k : list) {
        EXPECT_TRUE(listed(flatter, k)) << k;
    }
    EXPECT_TRUE(listed(flatter, 7));  // 7.3 across and 6.5 up: within a slope of 2
}

TEST(ColumnLists, RaysOutsideTheirRulesFindNoList) {
    const Floor floor;
    const ColumnLists lists = floor.lists();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Vec3 on_floor = floor.on_ground(2.0, 1.0);
    struct Case {
        const char* what;
        Ray ray;
    };
    const Case cases[] = {
        {"falling", {on_floor, {0.1, -1.0, 0.0}}},
        {"level", {on_floor, {1.0, 0.0, 0.0}}},
        {"flatter than every list", {on_floor, {2.01, 1.0, 0.0}}},
        {"infinitely steep", {on_floor, {0.0, INFINITY, 0.0}}},
        {"NaN sideways", {on_floor, {nan, 1.0, 0.0}}},
        {"NaN upwards", {on_floor, {0.0, nan, 0.0}}},
        {"below the floor", {on_floor - Vec3{0.0, 0.01, 0.0}, {0.0, 1.0, 0.0}}},
        {"beyond the cells", {floor.on_ground(40.0, 0.0), {0.0, 1.0, 0.0}}},
        {"NaN origin", {{nan, 0.0, 0.0}, {0.0, 1.0, 0.0}}},
    };
    for (const Case& c : cases) {
        std::span<const std::int32_t> list;
        EXPECT_FALSE(lists.find(c.ray, list)) << c.what;
    }
    std::span<const std::int32_t> list;
    EXPECT_TRUE(lists.find(Ray{on_floor, {0.0, 1.0, 0.0}}, list));  // the same spot, upwards
}

TEST(ColumnLists, NoListsWithoutAFiniteGround) {
    Floor floor;
    floor.ground = -1;
    EXPECT_TRUE(floor.lists().empty());
    floor.ground = 0;
    floor.spheres[0].radius = INFINITY;
    EXPECT_TRUE(floor.lists().empty());
    floor.spheres[0].radius = 1000;
    EXPECT_FALSE(floor.lists().empty());
    // A ground-less build finds nothing for any ray.
    floor.ground = -1;
    std::span<const std::int32_t> list;
    EXPECT_FALSE(floor.lists().find(Ray{{0, 0, 0}, {0, 1, 0}}, list));
}

}  // namespace
}  // namespace quilvane
