/*
 * Renders a few tiles alone, on the calling thread, and compares their digests with the table.
 * Each tile has two numbers: its row-major index finds the table entry, and its place in the
 * shuffled list gives the seed. Both are needed to reproduce the pixels of a full render.
 */
#include "engine/bench/tile_sample_check.h"

#include <atomic>

#include "engine/bench/scene.h"
#include "engine/bench/tile_renderer.h"

namespace quilvane {

std::vector<TileCheck> check_sample_tiles(const ReferenceDigests& reference, std::int32_t count) {
    const BenchConfig& shape = reference.shape;
    Scene scene = build_benchmark_scene();
    scene.camera.width = shape.width;
    scene.camera.height = shape.height;
    scene.camera.initialize();

    const std::vector<Tile> shuffled = make_tile_order(shape.width, shape.height, shape.tile_size);
    const std::vector<Tile> row_major = row_major_tiles(shape.width, shape.height, shape.tile_size);
    const auto tiles = static_cast<std::int32_t>(row_major.size());
    PreviewImage image;
    image.reset(shape.width, shape.height);
    const std::atomic<bool> cancel{false};
    std::vector<TileCheck> checks;
    for (std::int32_t k = 0; k < count && tiles > 0; ++k) {
        // Spreads k over 0 to tiles - 1: 5 checks of 101 tiles take 0, 25, 50, 75 and 100. A count
        // of 1 is handled apart because it would divide by zero, and a count above the number of
        // tiles repeats some. The 64-bit product avoids overflow.
        const std::int32_t index = count == 1
                                       ? 0
                                       : static_cast<std::int32_t>(static_cast<std::int64_t>(k) *
                                                                   (tiles - 1) / (count - 1));
        const Tile& tile = row_major[static_cast<std::size_t>(index)];
        std::int32_t position = 0;
        // Ends without a bounds test because both lists hold the same tiles, only in different
        // order.
        while (!(shuffled[static_cast<std::size_t>(position)] == tile)) {
            ++position;
        }
        const std::uint32_t seed = tile_seed(position);
        if (scene.trace.valid() && shape.max_depth <= TraceWorld::kMaxDepth) {
            render_tile(image, tile, shape.samples_per_pixel, shape.max_depth, scene.camera,
                        scene.trace, seed, cancel);
        } else {
            render_tile(image, tile, shape.samples_per_pixel, shape.max_depth, scene.camera,
                        HittableTracer(*scene.world), seed, cancel);
        }
        TileCheck check;
        check.index = index;
        check.digest = tile_digest(image, tile);
        // An index past the end of the table gives a mismatch instead of a read outside it.
        check.matches = static_cast<std::size_t>(index) < reference.digests.size() &&
                        reference.digests[static_cast<std::size_t>(index)] == check.digest;
        checks.push_back(check);
    }
    return checks;
}

}  // namespace quilvane
