/*
 * Checks tile rendering from the bottom up: how an image is cut into tiles and shuffled, how
 * colour sums become bytes, when a path ends, and finally whole images. The whole-image tests
 * share one fixture that renders every tile on the calling thread and returns RGB bytes. Those
 * bytes must equal the reference hash or each other, so a change of one rounding or one random
 * draw that reaches a pixel's byte fails them.
 */
#include "engine/bench/tile_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>

#include "engine/bench/scene.h"
#include "engine/scene/material.h"
#include "runnable_lanes.h"
#include "test_image.h"

namespace quilvane {
namespace {

// 1920 / 16 gives 120 columns; 1080 / 16 = 67.5 gives 68 rows, so 120 * 68 = 8160 tiles. The last
// row starts at 67 * 16 = 1072 and has 8 lines left.
TEST(TileOrder, BenchmarkImageHas8160TilesWithAShortLastRow) {
    const std::vector<Tile> tiles = make_tile_order(1920, 1080, 16);
    ASSERT_EQ(tiles.size(), 8160u);
    std::set<std::pair<int, int>> corners;
    int short_tiles = 0;
    for (const Tile& t : tiles) {
        corners.insert({t.x, t.y});
        EXPECT_EQ(t.w, 16);
        if (t.y == 1072) {
            EXPECT_EQ(t.h, 8);
            ++short_tiles;
        } else {
            EXPECT_EQ(t.h, 16);
        }
    }
    EXPECT_EQ(corners.size(), 8160u);  // every tile once
    EXPECT_EQ(short_tiles, 120);
}

TEST(TileOrder, ClipsOnlyWhereTheImageEnds) {
    struct Case {
        int w, h, tile;
        std::size_t count;
    };
    // The 17 x 16 image needs a second tile that is one pixel wide; 10 x 7 fits inside a single
    // clipped tile.
    for (const Case c : {Case{64, 32, 16, 8}, Case{10, 7, 16, 1}, Case{17, 16, 16, 2}}) {
        const auto tiles = make_tile_order(c.w, c.h, c.tile);
        ASSERT_EQ(tiles.size(), c.count) << c.w << "x" << c.h;
        long area = 0;
        for (const Tile& t : tiles) {
            EXPECT_LE(t.x + t.w, c.w);
            EXPECT_LE(t.y + t.h, c.h);
            area += long{t.w} * t.h;
        }
        EXPECT_EQ(area, long{c.w} * c.h);
    }
    const auto single = make_tile_order(10, 7, 16);
    EXPECT_EQ(single[0], (Tile{0, 0, 10, 7}));
}

// The shuffle written out independently, as a plain rejection loop over MT19937.
std::vector<int> reference_shuffle(int n) {
    std::vector<int> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] = i;
    // The seed and the number of draws per step must both equal those behind make_tile_order, or
    // every later position differs.
    std::mt19937 mt(12345);
    for (int i = 1; i < n; ++i) {
        const std::uint64_t range = static_cast<std::uint64_t>(i) + 1;
        std::uint64_t u;
        do {
            u = mt();
        } while (!(u / range < 4294967295ull / range || 4294967295ull % range == std::uint64_t(i)));
        const auto j = static_cast<std::size_t>(u % range);
        std::swap(v[static_cast<std::size_t>(i)], v[j]);
    }
    return v;
}

TEST(TileOrder, ShuffleFollowsTheRejectionProcedure) {
    const auto tiles = make_tile_order(1920, 1080, 16);
    const auto order = reference_shuffle(8160);
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        // The value is a row-by-row tile number: 8159 is column 119, row 67, so x = 1904 and y =
        // 1072.
        const int original = order[i];
        ASSERT_EQ(tiles[i].x, (original % 120) * 16) << i;
        ASSERT_EQ(tiles[i].y, (original / 120) * 16) << i;
    }
}

TEST(TileOrder, NothingIsDrawnForZeroOrOneTile) {
    Rng rng(7);
    std::vector<Tile> none;
    shuffle_tiles(none, rng);
    std::vector<Tile> one{Tile{0, 0, 4, 4}};
    shuffle_tiles(one, rng);
    Rng fresh(7);
    // Equal next values show that neither shuffle advanced the generator.
    EXPECT_EQ(rng.next_u32(), fresh.next_u32());
}

TEST(ChannelByte, MapsAveragesThroughGammaAndClamps) {
    struct Case {
        double sum;
        int expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The square root of 0.25 is 0.5, giving 128, and that of 0.01 is 0.1, giving 25: this fits
    // scaling by 256 and cutting off the fraction. Negative and NaN sums must end as 0, large ones
    // as 255.
    for (const Case c : {Case{-1.0, 0}, Case{nan, 0}, Case{0.0, 0}, Case{0.25, 128}, Case{1.0, 255},
                         Case{50.0, 255}, Case{0.01, 25}}) {
        EXPECT_EQ(channel_byte(c.sum, 1.0), c.expected) << c.sum;
    }
    EXPECT_EQ(channel_byte(2.0, 0.125), 128);  // 0.25 after scaling
}

TEST(RayColor, SkyAndEmissionEndThePath) {
    HittableList empty;
    Rng rng(1);
    const Vec3 up = ray_color(Ray{{0, 0, 0}, {0, 2, 0}}, empty, 50, rng);
    EXPECT_EQ(up.z, 1.0);
    EXPECT_DOUBLE_EQ(up.x, 0.5);
    EXPECT_DOUBLE_EQ(up.y, 0.7);
    const Vec3 down = ray_color(Ray{{0, 0, 0}, {0, -1, 0}}, empty, 50, rng);
    EXPECT_EQ(down.x, 1.0);
    EXPECT_EQ(down.y, 1.0);
    // The same upward view gives z = 1.0 with depth left, so the 0.0 comes from the depth limit
    // alone.
    EXPECT_EQ(ray_color(Ray{{0, 0, 0}, {0, 1, 0}}, empty, 0, rng).z, 0.0);  // depth spent

    HittableList light;
    light.add(
        std::make_shared<Sphere>(Vec3{0, 0, -5}, 1.0, std::make_shared<Emissive>(Vec3{4, 2, 0.5})));
    // Two generators with one seed; only `after` is handed to ray_color, so any draw it made would
    // set them apart.
    Rng before(3);
    Rng after(3);
    const Vec3 lit = ray_color(Ray{{0, 0, 0}, {0, 0, -1}}, light, 50, after);
    EXPECT_EQ(lit.x, 4.0);
    EXPECT_EQ(lit.z, 0.5);
    EXPECT_EQ(before.next_u32(), after.next_u32());  // no draw consumed
}

class RenderedImage : public ::testing::Test {
  protected:
    static std::vector<std::uint8_t> render(const BenchConfig& config, bool reverse_tiles,
                                            bool generic,
                                            TraceWorld::Lanes lanes = TraceWorld::Lanes::sse2) {
        PreviewImage preview;
        preview.reset(config.width, config.height);
        Scene scene = build_benchmark_scene();
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(scene.trace.use_lanes(lanes));
        scene.camera.width = config.width;
        scene.camera.height = config.height;
        // The new width and height have to be in place before this call, so that the camera is set
        // up for this image's size.
        scene.camera.initialize();
        std::vector<Tile> tiles = make_tile_order(config.width, config.height, config.tile_size);
        std::vector<std::int32_t> positions(tiles.size());
        for (std::size_t i = 0; i < tiles.size(); ++i)
            positions[i] = static_cast<std::int32_t>(i);
        if (reverse_tiles)
            std::reverse(positions.begin(), positions.end());
        std::atomic<bool> cancel{false};
        // i is the tile's place in the shuffled order and also picks its seed. Reversing the loop
        // therefore changes when a tile is rendered but not its random numbers.
        for (const std::int32_t i : positions) {
            const Tile& t = tiles[static_cast<std::size_t>(i)];
            if (generic) {
                // This branch traces scene.world through the Hittable interface, so the chosen
                // lanes have no effect on it.
                render_tile(preview, t, config.samples_per_pixel, config.max_depth, scene.camera,
                            HittableTracer(*scene.world), tile_seed(i), cancel);
            } else {
                render_tile(preview, t, config.samples_per_pixel, config.max_depth, scene.camera,
                            scene.trace, tile_seed(i), cancel);
            }
        }
        return testing::rgb_bytes(preview);
    }
};

TEST_F(RenderedImage, MatchesTheReferenceHash) {
    const auto fast = render(testing::reference_config(1), false, false);
    EXPECT_EQ(testing::sha256_hex(fast), testing::reference_rgb_sha256);
}

TEST_F(RenderedImage, WiderLanesMatchTheReferenceHash) {
    for (const TraceWorld::Lanes lanes : testing::runnable_lanes()) {
        if (lanes == TraceWorld::Lanes::sse2) {
            continue;  // MatchesTheReferenceHash
        }
        const auto fast = render(testing::reference_config(1), false, false, lanes);
        EXPECT_EQ(testing::sha256_hex(fast), testing::reference_rgb_sha256)
            << testing::lanes_name(lanes);
    }
}

TEST_F(RenderedImage, GenericPathAndAnyTileOrderGiveTheSameBytes) {
    const BenchConfig config = testing::reference_config(1);
    const auto fast = render(config, false, false);
    EXPECT_EQ(render(config, true, false), fast);
    // The generic tracer must agree to the last byte, which ties the flat form's results to the
    // hierarchy's.
    EXPECT_EQ(render(config, false, true), fast);
}

}  // namespace
}  // namespace quilvane
