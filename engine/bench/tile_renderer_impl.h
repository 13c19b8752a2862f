/*
 * Renders the prepared tiles on worker threads that share one atomic counter. Each worker takes
 * the next list position, renders that tile with the seed of the position and reports it finished,
 * so the pixels do not depend on which thread took which tile. A cancel is seen between tiles and
 * between pixel rows. The calling thread starts the workers, joins them and adds up their
 * processor times.
 */
#pragma once

// Template definitions for tile_renderer.h.

#include <algorithm>
#include <system_error>
#include <thread>
#include <type_traits>

namespace quilvane {

template <class Tracer>
bool render_tile(PreviewImage& preview, const Tile& tile, std::int32_t samples_per_pixel,
                 std::int32_t max_depth, const Camera& camera, const Tracer& world,
                 std::uint32_t seed, const std::atomic<bool>& cancel) {
    // A tracer that can list the spheres each pixel's primary rays may reach finds them
    // once per pixel, for all its samples.
    constexpr bool kListsSpheres = std::is_same_v<Tracer, TraceWorld>;
    using TileSpheres = std::conditional_t<kListsSpheres, TraceWorld::TileSpheres, int>;
    using PixelSpheres = std::conditional_t<kListsSpheres, TraceWorld::PixelSpheres, int>;
    // For other tracers these are unused ints, which lets one function body compile for both
    // kinds.
    TileSpheres tile_spheres;
    PixelSpheres pixel_spheres;
    if constexpr (kListsSpheres) {
        world.find_tile_spheres(PrimaryCone(camera), tile, tile_spheres);
    }
    // One generator serves the whole tile, so a pixel's random numbers depend on the draws made
    // for the pixels before it. Changing the pixel order or splitting a tile changes the image.
    Rng rng(seed);
    const std::int32_t x_end = std::min(preview.width, tile.x + tile.w);
    const std::int32_t y_end = std::min(preview.height, tile.y + tile.h);
    const double scale = 1.0 / samples_per_pixel;
    for (std::int32_t py = tile.y; py < y_end; ++py) {
        if (cancel.load(std::memory_order_relaxed)) {
            return false;
        }
        for (std::int32_t px = tile.x; px < x_end; ++px) {
            if constexpr (kListsSpheres) {
                TraceWorld::find_pixel_spheres(tile_spheres, px, py, pixel_spheres);
            }
            Vec3 sum;
            for (std::int32_t s = 0; s < samples_per_pixel; ++s) {
                // The row offset is drawn before the column offset; swapping these two lines would
                // change every sample.
                const double sy = py + (random_unit(rng) - 0.5);
                const double sx = px + (random_unit(rng) - 0.5);
                const Ray ray{camera.lookfrom, camera.direction_through(sx, sy)};
                if constexpr (kListsSpheres) {
                    sum += world.ray_color(ray, max_depth, rng, pixel_spheres);
                } else {
                    sum += world.ray_color(ray, max_depth, rng);
                }
            }
            preview.store_pixel(px, py, channel_byte(sum.x, scale), channel_byte(sum.y, scale),
                                channel_byte(sum.z, scale));
        }
    }
    return true;
}

template <class Tracer>
bool TileRenderer::render(const BenchConfig& config, const Camera& camera, const Tracer& world,
                          std::atomic<bool>& cancel) {
    std::atomic<std::int32_t> next_tile{0};
    const auto total = static_cast<std::int32_t>(tiles_.size());
    auto worker = [&] {
        for (;;) {
            // Each position goes to exactly one worker. The counter runs past the total, since
            // each worker draws once more to learn that the list is used up: 100 tiles and 4
            // workers leave it at 104 in a run without a cancel.
            const std::int32_t i = next_tile.fetch_add(1, std::memory_order_relaxed);
            if (i >= total || cancel.load(std::memory_order_relaxed)) {
                return;
            }
            // A tile cut short by a cancel is not finished: its pixels are partly old.
            if (!render_tile(preview_, tiles_[static_cast<std::size_t>(i)],
                             config.samples_per_pixel, config.max_depth, camera, world,
                             tile_seed(i), cancel)) {
                return;
            }
            preview_.finish_tile(tiles_[static_cast<std::size_t>(i)]);
        }
    };

    // Each worker's processor time in a slot of its own, summed after the join.
    std::vector<double> worker_cpu(static_cast<std::size_t>(std::max(config.threads, 1)), 0.0);
    auto timed_worker = [&](std::size_t slot) {
        if (place_worker_) {
            place_worker_(static_cast<std::int32_t>(slot));
        }
        // Workers call the clock from their own threads, possibly at the same time, so it must
        // allow concurrent calls. Placement comes first and is not included in the measured time.
        const double started = thread_clock_ ? thread_clock_() : 0.0;
        worker();
        if (thread_clock_) {
            worker_cpu[slot] = thread_clock_() - started;
        }
    };

    std::vector<std::thread> workers;
    // With the space reserved, emplace_back does not reallocate, so a failure here is one of
    // starting the thread. The max keeps a negative thread count from becoming a huge size.
    workers.reserve(static_cast<std::size_t>(std::max(config.threads, 1)));
    bool all_started = true;
    for (std::int32_t t = 0; t < config.threads; ++t) {
        try {
            workers.emplace_back(timed_worker, static_cast<std::size_t>(t));
        } catch (const std::system_error&) {
            // Fewer workers than asked would time a different machine: abandon the run.
            all_started = false;
            // Makes the workers already started stop at their next row. The flag is still set when
            // render returns.
            cancel.store(true);
            break;
        }
    }
    // The join is needed after a failed start too: destroying a joinable thread ends the program,
    // and the workers use this function's locals by reference. It also makes their times readable
    // here.
    for (auto& w : workers) {
        w.join();
    }
    worker_cpu_seconds_ = 0.0;
    for (const double seconds : worker_cpu) {
        worker_cpu_seconds_ += seconds;
    }
    return all_started;
}

}  // namespace quilvane
