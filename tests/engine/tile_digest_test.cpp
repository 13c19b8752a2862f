// Tile digests and the check of a run's image against them.

#include <gtest/gtest.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <chrono>
#include <thread>

#include "engine/bench/benchmark_runner.h"
#include "engine/bench/tile_digest.h"
#include "engine/bench/tile_sample_check.h"
#include "test_image.h"

namespace quilvane {
namespace {

TEST(TileDigest, IsXxh3OfTheTilesRgbBytesRowByRow) {
    PreviewImage image;
    image.reset(20, 20);
    for (std::int32_t y = 0; y < 20; ++y) {
        for (std::int32_t x = 0; x < 20; ++x) {
            image.store_pixel(x, y, static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                              static_cast<std::uint8_t>(x * y));
        }
    }
    const Tile tile{16, 8, 4, 3};  // a clipped tile at the right edge
    std::vector<std::uint8_t> rgb;
    for (std::int32_t y = tile.y; y < tile.y + tile.h; ++y) {
        for (std::int32_t x = tile.x; x < tile.x + tile.w; ++x) {
            rgb.insert(rgb.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                   static_cast<std::uint8_t>(x * y)});
        }
    }
    EXPECT_EQ(tile_digest(image, tile), XXH3_64bits(rgb.data(), rgb.size()));
}

TEST(TileDigest, TheBenchmarkTableHasOneDigestPerTile) {
    const ReferenceDigests reference = benchmark_reference();
    EXPECT_EQ(reference.digests.size(), 8160u);
    EXPECT_TRUE(matches_reference(benchmark_config(16), reference));
}

// Any tile can be rendered alone: a spread of tiles (corners, the short bottom row,
// the middle) must reproduce the table made from a full multi-threaded render.
TEST(TileDigest, SampleTilesRenderedAloneMatchTheBenchmarkTable) {
    const std::vector<TileCheck> checks = check_sample_tiles(benchmark_reference(), 8);
    ASSERT_EQ(checks.size(), 8u);
    EXPECT_EQ(checks.front().index, 0);
    EXPECT_EQ(checks.back().index, 8159);  // 16 x 8 at the bottom right
    for (const TileCheck& c : checks) {
        EXPECT_TRUE(c.matches) << "tile " << c.index;
    }
}

// The reduced image of the engine's test vector, its digests taken from a render that
// matches that independently made vector.
class RunValidation : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        BenchmarkRunner runner;
        run(runner, testing::reference_config(2));
        ASSERT_EQ(testing::sha256_hex(testing::rgb_bytes(runner.preview)),
                  testing::reference_rgb_sha256);
        digests_ = image_tile_digests(runner.preview, 16);
    }
    static ReferenceDigests reference() { return {testing::reference_config(1), digests_}; }
    static void run(BenchmarkRunner& runner, const BenchConfig& config) {
        runner.start(config);
        while (runner.running.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(runner.result_ready.load());
    }
    static inline std::vector<std::uint64_t> digests_;
};

TEST_F(RunValidation, ACorrectImageIsValidForAnyThreadCount) {
    for (const std::int32_t threads : {1, 3}) {
        BenchmarkRunner runner;
        runner.set_reference(reference());
        run(runner, testing::reference_config(threads));
        EXPECT_EQ(runner.result.valid, std::optional<bool>(true)) << threads;
        EXPECT_EQ(runner.result.invalid_tiles, 0);
    }
}

TEST_F(RunValidation, OneFlippedBitMakesExactlyOneTileInvalidOnlyInTheNextRun) {
    BenchmarkRunner runner;
    runner.set_reference(reference());
    runner.inject_fault_in_next_run();
    run(runner, testing::reference_config(2));
    EXPECT_EQ(runner.result.valid, std::optional<bool>(false));
    EXPECT_EQ(runner.result.invalid_tiles, 1);
    run(runner, testing::reference_config(2));
    EXPECT_EQ(runner.result.valid, std::optional<bool>(true));
    EXPECT_EQ(runner.result.invalid_tiles, 0);
}

// A run stopped part-way: only the tiles it finished are checked, each against
// its own place in the table (they finish in no row order); a wrong bit in one
// of them is found.
TEST_F(RunValidation, TheFinishedTilesOfAStoppedRunAreCheckedWhereTheyLie) {
    BenchmarkRunner runner;
    run(runner, testing::reference_config(3));
    const FinishedTilesCheck whole = check_finished_tiles(runner.preview, reference());
    EXPECT_EQ(whole.checked, static_cast<std::int32_t>(digests_.size()));
    EXPECT_EQ(whole.invalid, 0);

    // The same image with only its first finished tiles recorded as done.
    runner.preview.tiles_done.store(5);
    EXPECT_EQ(check_finished_tiles(runner.preview, reference()).checked, 5);
    flip_one_bit(runner.preview);  // the centre's tile, finished or not
    runner.preview.tiles_done.store(static_cast<std::int32_t>(digests_.size()));
    const FinishedTilesCheck flipped = check_finished_tiles(runner.preview, reference());
    EXPECT_EQ(flipped.checked, static_cast<std::int32_t>(digests_.size()));
    EXPECT_EQ(flipped.invalid, 1);
}

TEST_F(RunValidation, AConfigurationWithoutReferenceIsNotValidated) {
    BenchConfig other_samples = testing::reference_config(2);
    other_samples.samples_per_pixel = 4;
    BenchConfig other_size = testing::reference_config(2);
    other_size.width = 80;
    for (const BenchConfig& config : {other_samples, other_size}) {
        BenchmarkRunner runner;
        runner.set_reference(reference());
        runner.inject_fault_in_next_run();
        run(runner, config);
        EXPECT_FALSE(runner.result.valid.has_value());
        EXPECT_EQ(runner.result.invalid_tiles, 0);
    }
    // A table of the wrong length is no reference either.
    const std::vector<std::uint64_t> short_table(digests_.begin(), digests_.end() - 1);
    EXPECT_FALSE(matches_reference(testing::reference_config(1),
                                   {testing::reference_config(1), short_table}));
}

}  // namespace
}  // namespace quilvane
