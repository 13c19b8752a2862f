/*
 * Hashes the pixels of each tile and compares the hashes with a table, so wrong tiles can be
 * counted without a reference image at hand. A table entry belongs to a tile by its row-major
 * index, which row_major_tiles defines and check_finished_tiles recomputes from a tile's position.
 * matches_reference tells whether a configuration fits a table; the two counting functions
 * themselves check only the image's width and height.
 */
#include "engine/bench/tile_digest.h"

#include <algorithm>
#include <cstring>

// The hash is used header-only: nothing to link, the same code in every build.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include "engine/check.h"

namespace quilvane {

namespace {

constexpr std::uint64_t kBenchmarkDigests[] = {
#include "engine/bench/reference_tile_digests.inc"
};

}  // namespace

std::uint64_t tile_digest(const PreviewImage& image, const Tile& tile) {
    XXH3_state_t state;
    XXH3_64bits_reset(&state);
    // Holds 256 whole pixels: the size is a multiple of 3, so n meets it exactly. A row of 300
    // pixels reaches the hash as 768 bytes and then 132; the streaming hash gives the same digest
    // however the bytes are split.
    std::uint8_t row[3 * 256];
    for (std::int32_t y = tile.y; y < tile.y + tile.h; ++y) {
        std::size_t n = 0;
        for (std::int32_t x = tile.x; x < tile.x + tile.w; ++x) {
            const std::uint32_t word = image.load_pixel(x, y);
            std::uint8_t rgba[4];
            std::memcpy(rgba, &word, 4);
            row[n++] = rgba[0];
            row[n++] = rgba[1];
            row[n++] = rgba[2];
            if (n == sizeof row) {
                XXH3_64bits_update(&state, row, n);
                n = 0;
            }
        }
        XXH3_64bits_update(&state, row, n);
    }
    return XXH3_64bits_digest(&state);
}

std::vector<Tile> row_major_tiles(std::int32_t width, std::int32_t height, std::int32_t tile_size) {
    std::vector<Tile> tiles;
    for (std::int32_t y = 0; y < height; y += tile_size) {
        for (std::int32_t x = 0; x < width; x += tile_size) {
            // Tiles at the right and bottom edges are cut to fit: with width 100 and tile size 32
            // the last column starts at 96 and is 4 wide.
            tiles.push_back(
                {x, y, std::min(width - x, tile_size), std::min(height - y, tile_size)});
        }
    }
    return tiles;
}

std::vector<std::uint64_t> image_tile_digests(const PreviewImage& image, std::int32_t tile_size) {
    std::vector<std::uint64_t> digests;
    for (const Tile& tile : row_major_tiles(image.width, image.height, tile_size)) {
        digests.push_back(tile_digest(image, tile));
    }
    return digests;
}

ReferenceDigests benchmark_reference() {
    // The span refers to a static array, so the result can be copied and kept without owning the
    // table.
    return {benchmark_config(1), kBenchmarkDigests};
}

bool matches_reference(const BenchConfig& config, const ReferenceDigests& reference) {
    const BenchConfig& r = reference.shape;
    if (config.width != r.width || config.height != r.height || config.tile_size != r.tile_size ||
        config.samples_per_pixel != r.samples_per_pixel || config.max_depth != r.max_depth) {
        return false;
    }
    return reference.digests.size() == row_major_tiles(r.width, r.height, r.tile_size).size();
}

std::int32_t count_invalid_tiles(const PreviewImage& image, const ReferenceDigests& reference) {
    CHECK_EQ(image.width, reference.shape.width);
    CHECK_EQ(image.height, reference.shape.height);
    const std::vector<Tile> tiles =
        row_major_tiles(image.width, image.height, reference.shape.tile_size);
    std::int32_t invalid = 0;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        // A tile past the end of the table counts as invalid rather than being skipped.
        if (i >= reference.digests.size() || tile_digest(image, tiles[i]) != reference.digests[i]) {
            ++invalid;
        }
    }
    return invalid;
}

FinishedTilesCheck check_finished_tiles(const PreviewImage& image,
                                        const ReferenceDigests& reference) {
    CHECK_EQ(image.width, reference.shape.width);
    CHECK_EQ(image.height, reference.shape.height);
    const std::int32_t size = reference.shape.tile_size;
    const std::int32_t columns = (image.width + size - 1) / size;
    FinishedTilesCheck check;
    const auto done = static_cast<std::size_t>(std::max(0, image.tiles_done.load()));
    Tile tile{};
    for (std::size_t i = 0; i < done && image.finished_tile(i, tile); ++i) {
        // Tiles are rendered in shuffled order, so the table index comes from the position, not
        // from i. With width 100 and size 32 there are (100 + 31) / 32 = 4 columns, and the tile
        // at (64, 32) gets index 1 * 4 + 2 = 6.
        const auto index = static_cast<std::size_t>((tile.y / size) * columns + tile.x / size);
        ++check.checked;
        if (index >= reference.digests.size() ||
            tile_digest(image, tile) != reference.digests[index]) {
            ++check.invalid;
        }
    }
    return check;
}

void flip_one_bit(PreviewImage& image) {
    const std::int32_t x = image.width / 2;
    const std::int32_t y = image.height / 2;
    std::uint8_t rgba[4];
    const std::uint32_t word = image.load_pixel(x, y);
    std::memcpy(rgba, &word, 4);
    // The XOR moves the byte by one, 200 to 201 or 201 to 200, so a second call restores it.
    image.store_pixel(x, y, static_cast<std::uint8_t>(rgba[0] ^ 1u), rgba[1], rgba[2]);
}

}  // namespace quilvane
