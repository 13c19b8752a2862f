/*
 * Renders the benchmark image on a background thread, times it, scores it and judges whether the
 * figures can be trusted. start() resets the shared flags and the preview and gives run_body a
 * copy of the configuration; run_body builds the scene, renders between two clock readings and
 * fills in result. On a completed run result_ready is set before running is cleared, so whoever
 * sees running false finds a settled result. A cancelled run leaves result_ready false and updates
 * only time_seconds.
 */
#include "engine/bench/benchmark_runner.h"

#include <chrono>
#include <cstdio>
#include <system_error>

#include "engine/bench/run_checks.h"

namespace quilvane {

namespace {

// "%Y-%m-%dT%H:%M:%S" in universal time, from the standard calendar alone: the date of
// a run whose program handed in no local clock.
std::string universal_date(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    // floor rounds towards the past even for times before 1970, so second - day stays within 0 to
    // 86399 seconds and no clock field turns negative.
    const auto second = floor<seconds>(t);
    const auto day = floor<days>(second);
    const year_month_day date{day};
    const hh_mm_ss time{second - day};
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

}  // namespace

std::int64_t monotonic_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// For example, 25 s scores 12000, and 7 s gives 42857.14, which is stored as 42857.
std::int32_t score_for(double seconds) {
    return static_cast<std::int32_t>(300000.0 / seconds);
}

// Destroying a joinable std::thread ends the program, so this waits for the run. It does not
// cancel it: an owner that wants a quick exit calls request_cancel() first.
BenchmarkRunner::~BenchmarkRunner() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

// Before the first render start_time() is 0 and this returns the clock's whole reading, so callers
// check start_time() first.
double BenchmarkRunner::live_elapsed_seconds() const {
    return static_cast<double>(monotonic_now_ns() - start_time()) * 1e-9;
}

void BenchmarkRunner::set_clocks(RunClocks clocks) {
    clocks_ = std::move(clocks);
    // Reads from clocks_ because the parameter has been moved from by now.
    renderer_.set_thread_clock(clocks_.thread_cpu_seconds);
    renderer_.set_worker_placement(clocks_.place_worker);
}

BenchmarkRunner::ClockReadings BenchmarkRunner::read_clocks() const {
    ClockReadings r;
    // The machine's busy time says something about other programs only when this process's own
    // share is known, so both clocks are needed; otherwise machine_busy stays empty and
    // judge_trust skips the load.
    if (clocks_.machine_busy_seconds && clocks_.process_cpu_seconds) {
        r.machine_busy = clocks_.machine_busy_seconds();
        r.process_cpu = clocks_.process_cpu_seconds();
    }
    if (clocks_.wall_seconds) {
        r.wall = clocks_.wall_seconds();
    }
    return r;
}

void BenchmarkRunner::judge_trust(const BenchConfig& config, const ClockReadings& before,
                                  const ClockReadings& after, double elapsed) {
    // result is reused from run to run, so an earlier run's verdict must not survive when the load
    // cannot be judged this time.
    result.other_load_percent.reset();
    result.busy = false;
    if (before.machine_busy && after.machine_busy) {
        const std::int32_t logical =
            clocks_.logical_processors > 0
                ? clocks_.logical_processors
                : static_cast<std::int32_t>(std::thread::hardware_concurrency());
        const std::optional<OtherLoad> load = judge_other_load(
            *after.machine_busy - *before.machine_busy, after.process_cpu - before.process_cpu,
            elapsed, config.threads, logical);
        if (load) {
            result.other_load_percent = load->percent;
            result.busy = load->busy;
        }
    }
    TimerEvidence evidence;
    evidence.elapsed_seconds = elapsed;
    evidence.worker_cpu_seconds = renderer_.worker_cpu_seconds();
    evidence.threads = config.threads;
    if (clocks_.wall_seconds) {
        evidence.wall_seconds = after.wall - before.wall;
    }
    result.timer_ok = timer_check_passes(evidence);
}

void BenchmarkRunner::start(const BenchConfig& config) {
    if (running.load()) {
        return;
    }
    preview.reset(config.width, config.height, config.tile_size);
    preview.tiles_done.store(0);
    cancel.store(false);
    result_ready.store(false);
    result.time_seconds = 0.0;
    config_ = config;
    // Set before the thread exists, so a poll right after start() cannot mistake the new run for
    // an ended one.
    running.store(true);

    if (thread_.joinable()) {
        thread_.join();  // the previous run has ended; its thread was never joined
    }
    try {
        thread_ = std::thread(&BenchmarkRunner::run_body, this, config);
    } catch (const std::system_error&) {
        // The owner then sees running and result_ready both false, the same picture as a cancelled
        // run.
        running.store(false);  // no thread, no run
    }
}

void BenchmarkRunner::run_body(BenchConfig config) {
    scene_ = build_benchmark_scene();
    scene_.camera.width = config.width;
    scene_.camera.height = config.height;
    scene_.camera.initialize();
    renderer_.prepare_tiles(config.width, config.height, config.tile_size);

    preview.tiles_done.store(0);
    // Read before t0, and again after t1, so that the cost of reading these clocks stays out of
    // the score.
    const ClockReadings before = read_clocks();
    const std::int64_t t0 = clock_ ? clock_() : monotonic_now_ns();
    start_time_.store(t0, std::memory_order_relaxed);
    bool completed;
    // The prepared trace is used only when it is valid and the depth is within its limit; any
    // other run goes through the scene's world.
    if (scene_.trace.valid() && config.max_depth <= TraceWorld::kMaxDepth) {
        completed = renderer_.render(config, scene_.camera, scene_.trace, cancel);
    } else {
        completed = renderer_.render(config, scene_.camera, HittableTracer(*scene_.world), cancel);
    }
    const std::int64_t t1 = clock_ ? clock_() : monotonic_now_ns();
    const ClockReadings after = read_clocks();
    const double elapsed = static_cast<double>(t1 - t0) * 1e-9;

    // cancel is tested as well as completed, so a request that arrives after the last tile still
    // discards the run.
    if (cancel.load() || !completed) {
        result.time_seconds = elapsed;
        running.store(false);
        return;
    }
    result.type = bench_mode_for(config.threads);
    result.score = score_for(elapsed);
    result.time_seconds = elapsed;
    result.threads = config.threads;
    result.date = clocks_.local_date ? clocks_.local_date()
                                     : universal_date(std::chrono::system_clock::now());
    judge_trust(config, before, after, elapsed);
    validate(config);
    result_ready.store(true);
    running.store(false);
}

// Runs after the clock has stopped, over the finished image, so the workers' loop
// stays as it is and the check costs the score nothing.
void BenchmarkRunner::validate(const BenchConfig& config) {
    const std::int64_t t0 = monotonic_now_ns();
    if (inject_fault_) {
        // Cleared on use so that one run is altered. A cancelled run never gets here and leaves
        // the fault waiting for the next completed one.
        inject_fault_ = false;
        flip_one_bit(preview);
    }
    if (matches_reference(config, reference_)) {
        result.invalid_tiles = count_invalid_tiles(preview, reference_);
        result.valid = result.invalid_tiles == 0;
    } else {
        result.invalid_tiles = 0;
        result.valid.reset();
    }
    result.validation_seconds = static_cast<double>(monotonic_now_ns() - t0) * 1e-9;
}

}  // namespace quilvane
