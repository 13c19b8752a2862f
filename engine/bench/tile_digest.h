#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/bench/bench_config.h"
#include "engine/bench/preview_image.h"
#include "engine/bench/tile_renderer.h"

namespace quilvane {

// The 64-bit digest (XXH3) of one tile's final pixels: R, G, B of each pixel, alpha
// dropped, rows top to bottom.
std::uint64_t tile_digest(const PreviewImage& image, const Tile& tile);

// The tiles of an image in row-major order, unshuffled: the order of digest tables.
std::vector<Tile> row_major_tiles(std::int32_t width, std::int32_t height, std::int32_t tile_size);

// The digest of every tile of the image, in row-major tile order.
std::vector<std::uint64_t> image_tile_digests(const PreviewImage& image, std::int32_t tile_size);

// The digests a correct render of one configuration produces, row-major tile order.
struct ReferenceDigests {
    BenchConfig shape;  // image size, tile size, samples and depth; threads do not matter
    std::span<const std::uint64_t> digests;
};

// The compiled-in table of the benchmark's fixed configuration.
ReferenceDigests benchmark_reference();

// True when the configuration renders the image the reference describes.
bool matches_reference(const BenchConfig& config, const ReferenceDigests& reference);

// The number of tiles whose digest differs from the reference. The image must have
// the reference's size.
std::int32_t count_invalid_tiles(const PreviewImage& image, const ReferenceDigests& reference);

// The tiles of a run stopped part-way that had finished: how many were compared with
// the reference, and how many of those differ. The image must have the reference's
// size and tile size.
struct FinishedTilesCheck {
    std::int32_t checked = 0;
    std::int32_t invalid = 0;
};
FinishedTilesCheck check_finished_tiles(const PreviewImage& image,
                                        const ReferenceDigests& reference);

// Flips the lowest bit of the red byte of the image's centre pixel: a stand-in for a
// processor that computed one wrong bit.
void flip_one_bit(PreviewImage& image);

}  // namespace quilvane
