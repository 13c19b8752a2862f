/*
 * Measures one thread count after another on a single runner, moved along by the owner's calls to
 * poll(). start() fixes the plan and launches the first point; a poll() that finds a finished
 * result stores it, recomputes the curve and launches the next. The number of stored points is
 * also the index of the next count, so a point has to be stored before start_point() is called
 * again.
 */
#include "engine/bench/scaling_session.h"

namespace quilvane {

void ScalingSession::start(const ScalingSettings& settings) {
    if (busy()) {
        return;
    }
    settings_ = settings;
    counts_ = scaling_thread_counts(settings_.logical_processors, settings_.physical_cores,
                                    settings_.max_threads);
    points_.clear();
    results_.clear();
    stopped_ = false;
    running_ = true;
    runner_.set_reference(settings_.reference);
    runner_.set_clocks(settings_.clocks);
    start_point();
}

void ScalingSession::start_point() {
    BenchConfig config = settings_.shape;
    config.threads = counts_[points_.size()];
    runner_.start(config);
    if (!runner_.running.load() && !runner_.result_ready.load()) {
        running_ = false;  // the run thread could not be created
    }
}

void ScalingSession::stop() {
    if (!running_) {
        return;
    }
    runner_.request_cancel();
    running_ = false;
    stopped_ = true;
}

std::optional<BenchResult> ScalingSession::poll() {
    if (!running_ || runner_.running.load()) {
        return std::nullopt;
    }
    if (!runner_.result_ready.load()) {
        // The point ended without a result: nothing more can be measured.
        running_ = false;
        stopped_ = true;
        return std::nullopt;
    }
    // Copied because start_point() below reuses the runner, while r is still to be returned.
    BenchResult r = runner_.result;
    runner_.result_ready.store(false);
    results_.push_back(r);
    points_.push_back({r.threads, r.time_seconds, r.score});
    complete_scaling_points(points_, settings_.physical_cores);
    if (points_.size() < counts_.size()) {
        start_point();
    } else {
        running_ = false;
    }
    return r;
}

}  // namespace quilvane
