/*
 * Repeats one benchmark configuration until a set duration has passed and judges stability by the
 * invalid tiles found. The owner drives it through poll(), which samples the sensors, turns a
 * finished run into a loop record and starts the next; stop() cuts the current loop short and
 * keeps its tile check apart in partial_. Sensor totals belong to the loop in progress and are
 * cleared as each one begins, while loop records last until the next start(). The verdict and
 * score drift are computed from those records on request.
 */
#include "engine/bench/stress_session.h"

#include <cstdio>

#include "engine/bench/tile_digest.h"

namespace quilvane {

std::int64_t StressSession::now() const {
    return clock_ ? clock_() : monotonic_now_ns();
}

void StressSession::start(StressSettings settings) {
    if (running_) {
        return;
    }
    settings_ = std::move(settings);
    loops_.clear();
    partial_ = {};
    stopped_ = false;
    running_ = true;
    started_ns_ = now();
    runner_.set_reference(settings_.reference);
    if (settings_.inject_fault) {
        // Requested once, before the first loop; start_loop() does not repeat it for later ones.
        runner_.inject_fault_in_next_run();
    }
    start_loop();
}

void StressSession::start_loop() {
    clock_sum_ = 0.0;
    clock_count_ = 0;
    hottest_.reset();
    // Making a sample due now lets the call below read the sensors at once, so a loop shorter than
    // the interval still gets a reading.
    next_sample_ns_ = now();
    sample_sensors();
    runner_.start(settings_.config);
    if (!runner_.running.load() && !runner_.result_ready.load()) {
        running_ = false;  // the run thread could not be created
    }
}

void StressSession::stop() {
    if (!running_) {
        return;
    }
    runner_.request_cancel();
    running_ = false;
    stopped_ = true;
    // The finished tiles of the loop cut short are checked as a whole loop's are.
    partial_.tiles_done = runner_.preview.tiles_done.load();
    partial_.tiles_total = runner_.preview.tiles_total.load();
    if (matches_reference(settings_.config, settings_.reference)) {
        const FinishedTilesCheck check = check_finished_tiles(runner_.preview, settings_.reference);
        partial_.checked = check.checked;
        partial_.invalid = check.invalid;
    }
}

void StressSession::sample_sensors() {
    const std::int64_t t = now();
    if (!settings_.sensors || t < next_sample_ns_) {
        return;
    }
    // Counted from this reading rather than from the time it was due, so a late poll() does not
    // cause a burst of catch-up readings.
    next_sample_ns_ = t + settings_.sensor_interval_ns;
    const StressSensorSample sample = settings_.sensors();
    // Either reading may be absent, so the clock average has its own count instead of assuming one
    // value per sample.
    if (sample.clock_mhz) {
        clock_sum_ += *sample.clock_mhz;
        ++clock_count_;
    }
    if (sample.temperature_c && (!hottest_ || *sample.temperature_c > *hottest_)) {
        hottest_ = sample.temperature_c;
    }
}

void StressSession::poll() {
    if (!running_) {
        return;
    }
    sample_sensors();
    if (runner_.running.load() || !runner_.result_ready.load()) {
        return;
    }
    // r refers to the runner's own result, so what the record needs is copied out before
    // start_loop() reuses the runner.
    const BenchResult& r = runner_.result;
    StressLoop loop;
    loop.number = static_cast<std::int32_t>(loops_.size()) + 1;
    loop.seconds = r.time_seconds;
    loop.score = r.score;
    if (clock_count_ > 0) {
        loop.clock_mhz = clock_sum_ / clock_count_;
    }
    loop.temperature_c = hottest_;
    loop.invalid_tiles = r.invalid_tiles;
    runner_.result_ready.store(false);
    loops_.push_back(loop);
    // Time is checked only between loops, so the last one runs to its end: with a 60 s duration
    // and 25 s loops, a third starts at 50 s and finishes at 75 s.
    if (now() - started_ns_ < settings_.duration_ns) {
        start_loop();
    } else {
        running_ = false;
    }
}

// Interruption takes precedence, even when a completed loop had invalid tiles.
StressVerdict StressSession::verdict() const {
    if (stopped_) {
        return StressVerdict::interrupted;
    }
    for (const StressLoop& loop : loops_) {
        if (loop.invalid_tiles > 0) {
            return StressVerdict::unstable;
        }
    }
    return StressVerdict::stable;
}

std::string count_text(std::size_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// Only completed loops enter the text. Three loops with 0, 3 and 2 invalid tiles give "UNSTABLE: 5
// invalid tiles in 2 of 3 loops".
std::string StressSession::verdict_text() const {
    std::int64_t invalid = 0;
    std::int32_t failed_loops = 0;
    for (const StressLoop& loop : loops_) {
        invalid += loop.invalid_tiles;
        failed_loops += loop.invalid_tiles > 0 ? 1 : 0;
    }
    if (invalid == 0) {
        return "STABLE: " + count_text(loops_.size(), "loop") + ", 0 errors";
    }
    return "UNSTABLE: " + count_text(static_cast<std::size_t>(invalid), "invalid tile") + " in " +
           std::to_string(failed_loops) + " of " + count_text(loops_.size(), "loop");
}

double StressSession::score_drift_percent() const {
    if (loops_.size() < 2 || loops_.front().score <= 0) {
        return 0.0;
    }
    // A first score of 2000 and a last of 1900 give -5; the leading 100.0 keeps the division in
    // floating point.
    return 100.0 * (loops_.back().score - loops_.front().score) / loops_.front().score;
}

std::string reading_text(const std::optional<double>& value, int decimals) {
    if (!value) {
        return "n/a";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, *value);
    return text;
}

}  // namespace quilvane
