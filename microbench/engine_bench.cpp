// Render throughput of the engine on a reduced configuration, and the hierarchy's
// hit rate on primary rays. Figures, not pass/fail: compare runs on one machine.

#include <benchmark/benchmark.h>

#include <atomic>
#include <optional>
#include <thread>

#include "engine/bench/scene.h"
#include "engine/bench/tile_renderer.h"
#include "engine/scene/bvh.h"

namespace quilvane {
namespace {

BenchConfig reduced_config(std::int32_t threads) {
    BenchConfig config;
    config.width = 320;
    config.height = 180;
    config.samples_per_pixel = 16;
    config.max_depth = 50;
    config.threads = threads;
    return config;
}

Scene scene_for(const BenchConfig& config) {
    Scene scene = build_benchmark_scene();
    scene.camera.width = config.width;
    scene.camera.height = config.height;
    scene.camera.initialize();
    return scene;
}

// lanes: the node test to force, or none for the one the processor's features choose.
void render_throughput(benchmark::State& state, bool generic,
                       std::optional<TraceWorld::Lanes> lanes = std::nullopt) {
    const auto threads = static_cast<std::int32_t>(state.range(0));
    const BenchConfig config = reduced_config(threads);
    Scene scene = scene_for(config);
    if (lanes && !scene.trace.use_lanes(*lanes)) {
        state.SkipWithError("this processor lacks these lanes");
        return;
    }
    PreviewImage preview;
    TileRenderer renderer(preview);
    std::atomic<bool> cancel{false};
    for (auto _ : state) {
        preview.reset(config.width, config.height);
        renderer.prepare_tiles(config.width, config.height, config.tile_size);
        if (generic) {
            renderer.render(config, scene.camera, HittableTracer(*scene.world), cancel);
        } else {
            renderer.render(config, scene.camera, scene.trace, cancel);
        }
    }
    const double samples = double(config.width) * config.height * config.samples_per_pixel;
    state.counters["samples_per_s"] =
        benchmark::Counter(samples * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_RenderReduced(benchmark::State& state) {
    render_throughput(state, false);
}
void BM_RenderReducedGeneric(benchmark::State& state) {
    render_throughput(state, true);
}
// The AVX2 node test with AVX-512 left unused, as on a processor without AVX-512.
void BM_RenderReducedAvx2(benchmark::State& state) {
    render_throughput(state, false, TraceWorld::Lanes::avx2);
}
// The baseline node test, as on a processor without AVX2.
void BM_RenderReducedSse2(benchmark::State& state) {
    render_throughput(state, false, TraceWorld::Lanes::sse2);
}

const int all_threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));

// A warm-up first: the first render of a process runs well below the steady rate (the
// processor's caches and predictors are cold), which a full benchmark run of minutes
// never sees.
BENCHMARK(BM_RenderReduced)
    ->Arg(1)
    ->Arg(all_threads)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinWarmUpTime(0.5);
BENCHMARK(BM_RenderReducedAvx2)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinWarmUpTime(0.5);
BENCHMARK(BM_RenderReducedSse2)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinWarmUpTime(0.5);
BENCHMARK(BM_RenderReducedGeneric)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinWarmUpTime(0.5);

// Every 60th tile of the full benchmark image at its 128 samples per pixel, on one
// thread: the pixel density and sample count of a real run (the reduced image's pixels
// are six times wider), in a few seconds rather than a minute.
void BM_RenderFullSizeTiles(benchmark::State& state) {
    BenchConfig config;
    Scene scene = scene_for(config);
    const std::vector<Tile> tiles = make_tile_order(config.width, config.height, config.tile_size);
    PreviewImage preview;
    preview.reset(config.width, config.height);
    std::atomic<bool> cancel{false};
    constexpr std::size_t step = 60;
    double samples = 0.0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < tiles.size(); i += step) {
            render_tile(preview, tiles[i], config.samples_per_pixel, config.max_depth, scene.camera,
                        scene.trace, tile_seed(static_cast<std::int32_t>(i)), cancel);
            samples += double(tiles[i].w) * tiles[i].h * config.samples_per_pixel;
        }
    }
    state.counters["samples_per_s"] = benchmark::Counter(samples, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderFullSizeTiles)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.5);

// Primary rays of the benchmark camera through pixel centres of the reduced image.
template <class Hit>
void primary_rays(benchmark::State& state, Hit&& hit) {
    const BenchConfig config = reduced_config(1);
    const Scene scene = scene_for(config);
    std::int64_t rays = 0;
    int hits = 0;
    for (auto _ : state) {
        for (int y = 0; y < config.height; ++y) {
            for (int x = 0; x < config.width; ++x) {
                const Ray ray{scene.camera.lookfrom, scene.camera.direction_through(x, y)};
                hits += hit(scene, ray) ? 1 : 0;
            }
        }
        rays += std::int64_t{config.width} * config.height;
    }
    benchmark::DoNotOptimize(hits);
    state.counters["rays_per_s"] = benchmark::Counter(double(rays), benchmark::Counter::kIsRate);
}

void BM_PrimaryRaysFlat(benchmark::State& state) {
    primary_rays(state, [](const Scene& scene, const Ray& ray) {
        TraceWorld::Hit hit{};
        return scene.trace.nearest_hit(ray, 0.001, 1e30, hit);
    });
}
void BM_PrimaryRaysHierarchy(benchmark::State& state) {
    primary_rays(state, [](const Scene& scene, const Ray& ray) {
        HitRecord rec{};
        return scene.world->hit(ray, Interval{0.001, 1e30}, rec);
    });
}
BENCHMARK(BM_PrimaryRaysFlat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrimaryRaysHierarchy)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quilvane

BENCHMARK_MAIN();
