/*
 * Holds the parts of rendering that need no template: the shuffled tile order, the recursive
 * colour of a ray and the conversion to bytes. prepare_tiles must run before TileRenderer::render,
 * which hands out the list it stores.
 */
#include "engine/bench/tile_renderer.h"

#include <cmath>

#include "engine/scene/material.h"
#include "engine/scene/sky.h"

namespace quilvane {

std::vector<Tile> make_tile_order(std::int32_t width, std::int32_t height, std::int32_t tile_size) {
    std::vector<Tile> tiles;
    for (std::int32_t y = 0; y < height; y += tile_size) {
        for (std::int32_t x = 0; x < width; x += tile_size) {
            tiles.push_back(
                Tile{x, y, std::min(width - x, tile_size), std::min(height - y, tile_size)});
        }
    }
    // The seed is fixed because a tile's place in the list decides its random numbers: another
    // seed or shuffle would change the image.
    Rng rng(12345);
    shuffle_tiles(tiles, rng);
    return tiles;
}

void shuffle_tiles(std::vector<Tile>& tiles, Rng& rng) {
    constexpr std::uint32_t kMaxU32 = 4294967295u;
    for (std::size_t i = 1; i < tiles.size(); ++i) {
        const auto range = static_cast<std::uint32_t>(i + 1);
        std::uint32_t u;
        for (;;) {
            u = rng.next_u32();
            // Rejects the incomplete last group of values, which would favour small remainders.
            // For range 3 only 4294967295 is drawn again; for range 2 every value is accepted.
            if (u / range < kMaxU32 / range || kMaxU32 % range == i) {
                break;
            }
        }
        const std::size_t j = u % range;
        if (j != i) {
            std::swap(tiles[i], tiles[j]);
        }
    }
}

Vec3 ray_color(const Ray& ray, const Hittable& world, int depth, Rng& rng) {
    if (depth <= 0) {
        return {};
    }
    HitRecord rec{};
    // The lower bound of 0.001 keeps a scattered ray from hitting the surface it starts on.
    if (world.hit(ray, Interval{0.001, 1e30}, rec)) {
        const Vec3 emitted = rec.material->emitted();
        Vec3 attenuation;
        Ray scattered{};
        if (rec.material->scatter(ray, rec, attenuation, scattered, rng)) {
            return emitted + attenuation * ray_color(scattered, world, depth - 1, rng);
        }
        return emitted;
    }
    return sky_color(ray.direction);
}

std::uint8_t channel_byte(double sum, double scale) {
    double v = sum * scale;
    if (!(v > 0.0)) {
        v = 0.0;  // negative or NaN
    }
    double g = std::sqrt(v);
    // The cap keeps the product below 256: 0.999 * 256 = 255.7 gives 255, while an average of 0.25
    // gives 0.5 * 256 = 128.
    if (g > 0.999) {
        g = 0.999;
    } else if (!(g >= 0.0)) {
        g = 0.0;
    }
    return static_cast<std::uint8_t>(g * 256.0);
}

void TileRenderer::prepare_tiles(std::int32_t width, std::int32_t height, std::int32_t tile_size) {
    tiles_ = make_tile_order(width, height, tile_size);
    preview_.tiles_total.store(static_cast<std::int32_t>(tiles_.size()), std::memory_order_relaxed);
}

}  // namespace quilvane
