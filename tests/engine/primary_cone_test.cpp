#include "engine/trace/primary_cone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "bvh_leaves.h"
#include "engine/bench/scene.h"
#include "engine/scene/bvh.h"
#include "engine/scene/material.h"
#include "engine/scene/rng.h"
#include "engine/trace/tile.h"
#include "engine/trace/trace_world.h"
#include "runnable_lanes.h"

namespace quilvane {
namespace {

using testing::lanes_name;
using testing::leaves_left_first;
using testing::runnable_lanes;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// The largest offset random_unit() draws: a sample's footprint is [px - 0.5, px + 0.5 - 2^-24].
constexpr double last_unit = 1.0 - 1.0 / 16777216.0;
constexpr std::int32_t tile_size = 16;

Camera camera_of_size(std::int32_t width, std::int32_t height) {
    Camera camera;
    camera.width = width;
    camera.height = height;
    camera.initialize();
    return camera;
}

// The fractional pixel a direction from the camera passes through, solved independently
// of the code under test: d = t x (w + sx x pixel_delta_u + sy x pixel_delta_v).
struct PixelPoint {
    double sx;
    double sy;
};
PixelPoint pixel_point(const Camera& camera, const Vec3& d) {
    const Vec3 w = camera.pixel00_loc - camera.lookfrom;
    const Vec3& u = camera.pixel_delta_u;
    const Vec3& v = camera.pixel_delta_v;
    const double t = dot(d, cross(u, v));
    return PixelPoint{dot(w, cross(d, v)) / t, dot(w, cross(u, d)) / t};
}

// ---- PrimaryCone on its own -------------------------------------------------------------

TEST(PrimaryCone, KeepsTheBoxesARangesRaysMeetAndDropsOthers) {
    const Camera camera = build_benchmark_scene().camera;  // 1920 x 1080
    const PrimaryCone cone(camera);
    ASSERT_TRUE(cone.usable());
    // A box centred depth x direction_through(sx, sy) from the camera, its half size in
    // the scene's units; at depth 10 a pixel is about 0.0033 wide.
    struct Case {
        const char* what;
        double sx, sy, depth, half_size;
        double sx0, sx1, sy0, sy1;
        bool ahead;
        bool meets;
    };
    const Case cases[] = {
        {"small box through the pixel", 800, 500, 10, 0.001, 799.5, 800.5, 499.5, 500.5, true,
         true},
        {"same box, two pixels to its right", 800, 500, 10, 0.001, 801.5, 802.5, 499.5, 500.5, true,
         false},
        {"box left of the pixel's column", 795, 500, 10, 0.001, 799.5, 800.5, 499.5, 500.5, true,
         false},
        {"same box, columns that contain it", 795, 500, 10, 0.001, 779.5, 800.5, 499.5, 500.5, true,
         true},
        {"box a quarter pixel left of the border", 799.25, 500, 10, 0.0, 799.5, 800.5, 499.5, 500.5,
         true, false},
        {"box a quarter pixel past the border", 799.75, 500, 10, 0.0, 799.5, 800.5, 499.5, 500.5,
         true, true},
        {"box above the pixel's row", 800, 480, 10, 0.001, 799.5, 800.5, 499.5, 500.5, true, false},
        {"same box, rows that contain it", 800, 480, 10, 0.001, 799.5, 800.5, 479.5, 500.5, true,
         true},
        {"box below the image's last row", 800, 1082, 10, 0.001, -0.5, 1919.5, -0.5, 1079.5, true,
         false},
        {"far box at the image's corner", 0, 0, 1e6, 100.0, -0.5, 0.5, -0.5, 0.5, true, true},
        {"far box, pixels away from it", 0, 0, 1e6, 100.0, 9.5, 10.5, -0.5, 0.5, true, false},
        {"box around the camera", 960, 540, 0, 0.1, 1918.5, 1919.5, 1078.5, 1079.5, true, true},
        {"box from behind the camera to past it", 960, 540, -0.05, 0.1, 959.5, 960.5, 539.5, 540.5,
         true, true},
        {"big box behind the camera", 960, 540, -20, 5.0, 959.5, 960.5, 539.5, 540.5, false, true},
        {"small box behind the camera", 800, 500, -10, 0.001, 799.5, 800.5, 499.5, 500.5, false,
         false},
    };
    for (const Case& c : cases) {
        const ConeBox box = cone.project(
            camera.lookfrom + c.depth * camera.direction_through(c.sx, c.sy), c.half_size);
        EXPECT_EQ(PrimaryCone::ahead(box), c.ahead) << c.what;
        EXPECT_EQ(PrimaryCone::may_meet(box, c.sx0, c.sx1, c.sy0, c.sy1), c.meets) << c.what;
    }
}

TEST(PrimaryCone, NaNKeepsTheBox) {
    const Camera camera = build_benchmark_scene().camera;
    const PrimaryCone cone(camera);
    // Far left of pixel (1900, 500) when finite.
    const Vec3 left = camera.lookfrom + 10.0 * camera.direction_through(100, 500);
    const ConeBox finite_box = cone.project(left, 0.001);
    ASSERT_FALSE(PrimaryCone::may_meet(finite_box, 1899.5, 1900.5, 499.5, 500.5));
    const ConeBox boxes[] = {
        cone.project(Vec3{nan, left.y, left.z}, 0.001),
        cone.project(left, nan),
        ConeBox{nan, finite_box.a, finite_box.b, finite_box.reach_t, finite_box.reach_a,
                finite_box.reach_b},
    };
    for (const ConeBox& box : boxes) {
        EXPECT_TRUE(PrimaryCone::ahead(box));
        EXPECT_TRUE(PrimaryCone::may_meet(box, 1899.5, 1900.5, 499.5, 500.5));
    }
}

TEST(PrimaryCone, OnlyCamerasWithThreeIndependentVectorsAreUsable) {
    const Camera good = build_benchmark_scene().camera;
    struct Case {
        const char* what;
        Camera camera;
        bool usable;
    };
    std::vector<Case> cases;
    cases.push_back({"the benchmark camera", good, true});
    cases.push_back({"a 320 x 180 camera", camera_of_size(320, 180), true});
    cases.push_back({"a one-pixel camera", camera_of_size(1, 1), true});
    Camera c = good;
    c.pixel_delta_u = Vec3{0, 0, 0};
    cases.push_back({"zero column step", c, false});
    c = good;
    c.pixel_delta_v = -2.0 * good.pixel_delta_u;
    cases.push_back({"rows parallel to columns", c, false});
    c = good;
    c.pixel00_loc = good.lookfrom;
    cases.push_back({"image plane through the camera", c, false});
    c = good;
    c.pixel_delta_u.y = nan;
    cases.push_back({"NaN column step", c, false});
    c = good;
    c.pixel00_loc.x = std::numeric_limits<double>::infinity();
    cases.push_back({"infinite image plane", c, false});
    for (const Case& k : cases) {
        EXPECT_EQ(PrimaryCone(k.camera).usable(), k.usable) << k.what;
    }
}

TEST(PrimaryCone, KeepsEveryPointOnARayThroughTheFootprintsBorder) {
    // The rays through a footprint's edges and corners are the ones a test without room
    // for rounding loses: a point computed on them lies on the cone's boundary.
    Rng rng(2024);
    for (const Camera& camera : {build_benchmark_scene().camera, camera_of_size(320, 180)}) {
        const PrimaryCone cone(camera);
        for (int k = 0; k < 400; ++k) {
            const auto px = static_cast<std::int32_t>(random_unit(rng) * camera.width);
            const auto py = static_cast<std::int32_t>(random_unit(rng) * camera.height);
            const double edge[] = {0.0, last_unit, random_unit(rng)};
            const double u = edge[k % 3];
            const double v = edge[(k / 3) % 3];
            const double sx = px + (u - 0.5);
            const double sy = py + (v - 0.5);
            const Ray ray{camera.lookfrom, camera.direction_through(sx, sy)};
            const Tile tile{px - px % tile_size, py - py % tile_size, tile_size, tile_size};
            for (const double t : {1e-3, 0.37, 5.0, 61.0, 2e4}) {
                const Vec3 point = ray.at(t);
                for (const double half_size : {0.0, 1e-9, 1e-3}) {
                    // Boxes with the point at their centre or at a corner.
                    for (const double corner : {0.0, 1.0, -1.0}) {
                        const Vec3 offset{corner * half_size, -corner * half_size,
                                          corner * half_size};
                        const ConeBox box = cone.project(point + offset, half_size);
                        ASSERT_TRUE(PrimaryCone::ahead(box));
                        ASSERT_TRUE(
                            PrimaryCone::may_meet(box, px - 0.5, px + 0.5, py - 0.5, py + 0.5))
                            << "pixel " << px << ", " << py << " at (" << sx << ", " << sy
                            << "), t " << t << ", half size " << half_size;
                        ASSERT_TRUE(PrimaryCone::may_meet(box, tile.x - 0.5, tile.x + tile.w - 0.5,
                                                          tile.y - 0.5, tile.y + tile.h - 0.5))
                            << "tile of pixel " << px << ", " << py << " at (" << sx << ", " << sy
                            << "), t " << t;
                    }
                }
            }
        }
    }
}

// ---- Primary rays through the pixel lists, against the hierarchy -------------------------

struct PixelRays {
    std::int32_t px;
    std::int32_t py;
    std::vector<Ray> rays;
};

// Rays through the sample offsets (u, v) of pixel (px, py), formed as the renderer forms
// them.
Ray sample_ray(const Camera& camera, std::int32_t px, std::int32_t py, double u, double v) {
    return Ray{camera.lookfrom, camera.direction_through(px + (u - 0.5), py + (v - 0.5))};
}

// The footprint's four corners and two random samples.
PixelRays corner_and_random_rays(const Camera& camera, std::int32_t px, std::int32_t py, Rng& rng) {
    PixelRays p{px, py, {}};
    for (const double u : {0.0, last_unit}) {
        for (const double v : {0.0, last_unit}) {
            p.rays.push_back(sample_ray(camera, px, py, u, v));
        }
    }
    for (int k = 0; k < 2; ++k) {
        p.rays.push_back(sample_ray(camera, px, py, random_unit(rng), random_unit(rng)));
    }
    return p;
}

// Each pixel's list found as render_tile finds it, through the list of the pixel's tile
// in the renderer's tiling. Returns how many pixels have a list (did not overflow).
std::size_t find_pixel_lists(const TraceWorld& trace, const Camera& camera,
                             const std::vector<PixelRays>& pixels,
                             std::vector<TraceWorld::PixelSpheres>& lists) {
    const PrimaryCone cone(camera);
    auto tile_spheres = std::make_unique<TraceWorld::TileSpheres>();
    lists.assign(pixels.size(), TraceWorld::PixelSpheres{});
    std::size_t listed = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const std::int32_t x = pixels[i].px - pixels[i].px % tile_size;
        const std::int32_t y = pixels[i].py - pixels[i].py % tile_size;
        const Tile tile{x, y, std::min(camera.width - x, tile_size),
                        std::min(camera.height - y, tile_size)};
        trace.find_tile_spheres(cone, tile, *tile_spheres);
        TraceWorld::find_pixel_spheres(*tile_spheres, pixels[i].px, pixels[i].py, lists[i]);
        listed += lists[i].count >= 0 ? 1 : 0;
    }
    return listed;
}

// first_hit() with each pixel's list finds the hierarchy's hit (found or not, distance,
// sphere), with every node test; and ray_color() with the list the same colour as
// without for the pixel's first ray. hits: how many rays hit something.
void expect_first_hits_as_the_hierarchy(const Scene& scene, const std::vector<PixelRays>& pixels,
                                        const std::vector<TraceWorld::PixelSpheres>& lists,
                                        std::size_t& hits) {
    const auto& bvh = dynamic_cast<const Bvh&>(*scene.world);
    std::vector<const Sphere*> leaves;
    leaves_left_first(bvh, bvh.root(), leaves);
    struct Expected {
        bool found;
        double t;
        const Material* material;
    };
    std::vector<Expected> expected;
    hits = 0;
    for (const PixelRays& p : pixels) {
        for (const Ray& ray : p.rays) {
            HitRecord rec{};
            const bool found = bvh.hit(ray, Interval{0.001, 1e30}, rec);
            expected.push_back({found, rec.t, rec.material});
            hits += found ? 1 : 0;
        }
    }
    for (const TraceWorld::Lanes lanes : runnable_lanes()) {
        SCOPED_TRACE(lanes_name(lanes));
        TraceWorld trace = scene.trace;
        EXPECT_TRUE(trace.use_lanes(lanes));
        std::size_t next = 0;
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            const PixelRays& p = pixels[i];
            for (std::size_t r = 0; r < p.rays.size(); ++r) {
                const Expected& e = expected[next++];
                const Ray& ray = p.rays[r];
                TraceWorld::Hit hit{-1.0, -1};
                const bool found = trace.first_hit(ray, lists[i], hit);
                const bool same =
                    found == e.found &&
                    (!found || (hit.t == e.t &&
                                leaves[static_cast<std::size_t>(hit.sphere)]->material().get() ==
                                    e.material));
                ASSERT_TRUE(same) << "pixel " << p.px << ", " << p.py << ", list of "
                                  << lists[i].count << ", direction " << ray.direction.x << ", "
                                  << ray.direction.y << ", " << ray.direction.z << ": hierarchy "
                                  << (e.found ? "hits" : "misses") << " at t " << e.t << ", list "
                                  << (found ? "hits" : "misses") << " at t " << hit.t;
            }
            Rng with_list(static_cast<std::uint32_t>(i + 1));
            Rng without_list(static_cast<std::uint32_t>(i + 1));
            const Vec3 a = trace.ray_color(p.rays[0], 50, with_list, lists[i]);
            const Vec3 b = trace.ray_color(p.rays[0], 50, without_list);
            ASSERT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z) << "pixel " << p.px << ", " << p.py;
        }
    }
}

TEST(PrimaryRays, FirstHitsThroughThePixelListsAreTheHierarchys) {
    const Scene scene = build_benchmark_scene();
    for (const auto [width, height, grid] : {std::array{1920, 1080, 23}, std::array{320, 180, 7}}) {
        SCOPED_TRACE(::testing::Message() << width << " x " << height);
        const Camera camera = camera_of_size(width, height);
        const std::int32_t last_tx = (width - 1) / tile_size;
        const std::int32_t last_ty = (height - 1) / tile_size;
        Rng rng(static_cast<std::uint32_t>(width));
        // Every pixel of the corner and edge tiles (the last row and column are partial
        // at 1920 x 1080 and 320 x 180), of the centre tile and of a few random ones.
        std::vector<std::array<std::int32_t, 2>> tiles = {{0, 0},
                                                          {last_tx, 0},
                                                          {0, last_ty},
                                                          {last_tx, last_ty},
                                                          {last_tx / 2, 0},
                                                          {last_tx / 2, last_ty},
                                                          {0, last_ty / 2},
                                                          {last_tx, last_ty / 2},
                                                          {last_tx / 2, last_ty / 2}};
        for (int k = 0; k < 3; ++k) {
            tiles.push_back({static_cast<std::int32_t>(random_unit(rng) * (last_tx + 1)),
                             static_cast<std::int32_t>(random_unit(rng) * (last_ty + 1))});
        }
        std::vector<PixelRays> pixels;
        for (const auto& [tx, ty] : tiles) {
            for (std::int32_t y = ty * tile_size; y < std::min(height, (ty + 1) * tile_size); ++y) {
                for (std::int32_t x = tx * tile_size; x < std::min(width, (tx + 1) * tile_size);
                     ++x) {
                    pixels.push_back(corner_and_random_rays(camera, x, y, rng));
                }
            }
        }
        // A sparse grid over the whole image.
        for (std::int32_t y = 1; y < height; y += grid) {
            for (std::int32_t x = 2; x < width; x += grid) {
                pixels.push_back(corner_and_random_rays(camera, x, y, rng));
            }
        }
        // The rays that graze each sphere's outline, as seen from the camera, at eight
        // points around it: the samples on either side of the tangent direction and the
        // corners of the pixel it passes through.
        const Vec3 o = camera.lookfrom;
        for (const auto& object : scene.list.objects) {
            const auto& sphere = dynamic_cast<const Sphere&>(*object);
            if (sphere.radius() > 100.0) {
                continue;  // the ground, tested for every ray anyway
            }
            const Vec3 to_center = sphere.center() - o;
            const double distance = length(to_center);
            const Vec3 ahead = to_center / distance;
            Vec3 side = camera.pixel_delta_u - dot(camera.pixel_delta_u, ahead) * ahead;
            side = side / length(side);
            const Vec3 up = cross(ahead, side);
            const double sin_a = sphere.radius() / distance;
            const double cos_a = std::sqrt(1.0 - sin_a * sin_a);
            for (int k = 0; k < 8; ++k) {
                const double angle = k * std::numbers::pi / 4.0;
                const Vec3 tangent =
                    cos_a * ahead + sin_a * (std::cos(angle) * side + std::sin(angle) * up);
                const PixelPoint s = pixel_point(camera, tangent);
                const auto px = static_cast<std::int32_t>(std::floor(s.sx + 0.5));
                const auto py = static_cast<std::int32_t>(std::floor(s.sy + 0.5));
                if (px < 0 || py < 0 || px >= width || py >= height) {
                    continue;
                }
                PixelRays p = corner_and_random_rays(camera, px, py, rng);
                p.rays.resize(4);
                const double u = std::floor((s.sx - px + 0.5) * 16777216.0);
                const double v = std::floor((s.sy - py + 0.5) * 16777216.0);
                for (const double du : {-1.0, 0.0, 1.0}) {
                    for (const double dv : {-1.0, 0.0, 1.0}) {
                        p.rays.push_back(sample_ray(
                            camera, px, py, std::clamp(u + du, 0.0, 16777215.0) / 16777216.0,
                            std::clamp(v + dv, 0.0, 16777215.0) / 16777216.0));
                    }
                }
                pixels.push_back(std::move(p));
            }
        }
        std::vector<TraceWorld::PixelSpheres> lists;
        const std::size_t listed = find_pixel_lists(scene.trace, camera, pixels, lists);
        // Rays whose list overflowed trace the tree, which would test nothing here.
        EXPECT_GT(listed * 10, pixels.size() * 9) << listed << " of " << pixels.size();
        std::size_t hits = 0;
        expect_first_hits_as_the_hierarchy(scene, pixels, lists, hits);
        EXPECT_GT(hits, 1000u);
    }
}

TEST(PrimaryRays, SpheresSmallerThanAPixelAtItsBorderStayInItsList) {
    // A sphere a tenth of a pixel across, just outside a pixel's border, that the rays
    // through the border's samples still graze: its box, unlike the benchmark's spheres'
    // boxes, reaches less than a quarter pixel into the footprint, so a list that loses
    // a strip of the footprint loses the sphere.
    const Camera camera = build_benchmark_scene().camera;
    const double pixel_angle = length(camera.pixel_delta_u);  // per unit of direction
    constexpr double radius_px = 0.05;
    constexpr double outside = 0.8 * radius_px;  // centre beyond the border, in pixels
    constexpr double diagonal = 0.55 * radius_px;
    struct Graze {
        double cx, cy;  // the centre's offset from the pixel's centre, in pixels
        double u, v;    // the sample that grazes it
    };
    const Graze grazes[] = {
        {-0.5 - outside, 0.0, 0.0, 0.5},
        {0.5 + outside, 0.0, last_unit, 0.5},
        {0.0, -0.5 - outside, 0.5, 0.0},
        {0.0, 0.5 + outside, 0.5, last_unit},
        {-0.5 - diagonal, -0.5 - diagonal, 0.0, 0.0},
        {0.5 + diagonal, -0.5 - diagonal, last_unit, 0.0},
        {-0.5 - diagonal, 0.5 + diagonal, 0.0, last_unit},
        {0.5 + diagonal, 0.5 + diagonal, last_unit, last_unit},
    };
    // Pixels at the image's edges and on both sides of tile borders, the spheres at
    // distances from 3 to 150.
    const std::int32_t columns[] = {0, 15, 16, 700, 959, 1904, 1919};
    const std::int32_t rows[] = {0, 15, 16, 540, 1071, 1072, 1079};
    const double distances[] = {3.0, 11.0, 40.0, 150.0};
    Scene scene;
    std::vector<PixelRays> pixels;
    Rng rng(9);
    int n = 0;
    for (const std::int32_t py : rows) {
        for (const std::int32_t px : columns) {
            PixelRays p{px, py, {}};
            for (const Graze& g : grazes) {
                const Vec3 d = camera.direction_through(px + g.cx, py + g.cy);
                const double distance = distances[n++ % 4];
                const double radius = radius_px * pixel_angle * distance / length(d);
                scene.list.add(
                    std::make_shared<Sphere>(camera.lookfrom + (distance / length(d)) * d, radius,
                                             std::make_shared<Lambertian>(Vec3{0.5, 0.5, 0.5})));
                p.rays.push_back(sample_ray(camera, px, py, g.u, g.v));
            }
            const PixelRays extra = corner_and_random_rays(camera, px, py, rng);
            p.rays.insert(p.rays.end(), extra.rays.begin(), extra.rays.end());
            pixels.push_back(std::move(p));
        }
    }
    auto bvh = std::make_shared<Bvh>(scene.list.objects);
    scene.trace = TraceWorld::flatten(*bvh);
    scene.world = bvh;
    ASSERT_TRUE(scene.trace.valid());

    // The fixture is what it claims: each grazing ray hits.
    for (const PixelRays& p : pixels) {
        for (std::size_t g = 0; g < std::size(grazes); ++g) {
            HitRecord rec{};
            ASSERT_TRUE(bvh->hit(p.rays[g], Interval{0.001, 1e30}, rec))
                << "pixel " << p.px << ", " << p.py << ", graze " << g;
        }
    }
    std::vector<TraceWorld::PixelSpheres> lists;
    ASSERT_EQ(find_pixel_lists(scene.trace, camera, pixels, lists), pixels.size());
    std::size_t hits = 0;
    expect_first_hits_as_the_hierarchy(scene, pixels, lists, hits);
}

}  // namespace
}  // namespace quilvane
