#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/bench/bench_config.h"
#include "engine/bench/preview_image.h"
#include "engine/scene/camera.h"
#include "engine/scene/hittable.h"
#include "engine/scene/rng.h"
#include "engine/trace/tile.h"
#include "engine/trace/trace_world.h"

namespace quilvane {

// The tiles of an image in row-major order, then shuffled by a generator seeded
// with 12345. A tile's position in the result decides its seed.
std::vector<Tile> make_tile_order(std::int32_t width, std::int32_t height, std::int32_t tile_size);

// In-place shuffle by unbiased rejection sampling, drawing from rng.
void shuffle_tiles(std::vector<Tile>& tiles, Rng& rng);

// The seed of the tile at a position of the shuffled list.
inline std::uint32_t tile_seed(std::int32_t position) {
    return static_cast<std::uint32_t>(position) * 7919u + 42u;
}

// The colour carried back along one ray by the scene's generic, recursive rules.
Vec3 ray_color(const Ray& ray, const Hittable& world, int depth, Rng& rng);

// Gamma-2 byte of one averaged channel: negative and NaN give 0, bright saturates at 255.
std::uint8_t channel_byte(double sum, double scale);

// Traces through the hierarchy's virtual interface: the reference path.
class HittableTracer {
  public:
    explicit HittableTracer(const Hittable& world) : world_(world) {}
    Vec3 ray_color(const Ray& ray, int depth, Rng& rng) const {
        return quilvane::ray_color(ray, world_, depth, rng);
    }

  private:
    const Hittable& world_;
};

// Anything with ray_color(ray, depth, rng): HittableTracer or TraceWorld. False when cancel
// cut the tile short.
template <class Tracer>
bool render_tile(PreviewImage& preview, const Tile& tile, std::int32_t samples_per_pixel,
                 std::int32_t max_depth, const Camera& camera, const Tracer& world,
                 std::uint32_t seed, const std::atomic<bool>& cancel);

class TileRenderer {
  public:
    explicit TileRenderer(PreviewImage& preview) : preview_(preview) {}

    // Builds and shuffles the tile list and publishes its length as tiles_total.
    void prepare_tiles(std::int32_t width, std::int32_t height, std::int32_t tile_size);

    // Renders every prepared tile on config.threads workers and returns when all have
    // ended. Returns false when a worker thread could not be created (the run was
    // cancelled then, so its time is not a valid measurement).
    template <class Tracer>
    bool render(const BenchConfig& config, const Camera& camera, const Tracer& world,
                std::atomic<bool>& cancel);

    const std::vector<Tile>& tiles() const { return tiles_; }

    // A clock of the calling thread's processor time; when set, each worker reads it
    // as it starts and ends, outside the tile loop.
    void set_thread_clock(std::function<double()> clock) { thread_clock_ = std::move(clock); }
    // Called by each worker with its index as it starts (RunClocks::place_worker).
    void set_worker_placement(std::function<void(std::int32_t)> place) {
        place_worker_ = std::move(place);
    }
    // The processor time of the last render's workers together (0 without a clock).
    double worker_cpu_seconds() const { return worker_cpu_seconds_; }

  private:
    PreviewImage& preview_;
    std::vector<Tile> tiles_;
    std::function<double()> thread_clock_;
    std::function<void(std::int32_t)> place_worker_;
    double worker_cpu_seconds_ = 0.0;
};

}  // namespace quilvane

#include "engine/bench/tile_renderer_impl.h"
