/*
 * Runs a plan's tests one after another on a single BenchmarkRunner, driven by the owner's polls.
 * poll() watches the current run and, once it completes, keeps it in finished_; the following poll
 * calls start_step(), which asks next_step() what comes next. That gap lets the owner record a run
 * before the next one loads the machine. A stop, or a run without a result, ends the session as
 * interrupted.
 */
#include "engine/bench/benchmark_session.h"

#include "engine/bench/run_checks.h"

namespace quilvane {

void BenchmarkSession::start(const BenchmarkPlan& plan) {
    // The runner's own flag counts too, because its reference and clocks may be set only while no
    // run is in progress.
    if (running_ || runner_.running.load()) {
        return;
    }
    plan_ = plan;
    test_ = 0;
    scores_.clear();
    thread_counts_.clear();
    stop_reasons_.clear();
    cancelled_.reset();
    interrupted_ = false;
    stop_requested_ = false;
    finished_.reset();
    if (plan_.tests.empty() || plan_.runs < 0) {
        return;
    }
    const bool repeated = plan_.runs == 0;
    if (!repeated) {
        // Tests {1, 16} with 3 runs list 1, 1, 1, 16, 16, 16. Repeated tests have no known count,
        // so start_step() adds their runs as they start.
        for (const std::int32_t threads : plan_.tests) {
            thread_counts_.insert(thread_counts_.end(), static_cast<std::size_t>(plan_.runs),
                                  threads);
        }
    }
    runner_.set_reference(plan_.reference);
    runner_.set_clocks(plan_.clocks);
    if (plan_.inject_fault) {
        runner_.inject_fault_in_next_run();
    }
    step_ = SessionStep{plan_.tests.front(), repeated, 1, plan_.runs};
    running_ = true;
    start_step();
}

void BenchmarkSession::stop() {
    // Remembered here because the runner clears its cancel flag at each start, which would lose a
    // stop made between two runs.
    stop_requested_ = true;
    runner_.request_cancel();
}

bool BenchmarkSession::next_step() {
    if (!finished_) {
        return true;  // the first step, set by start()
    }
    const SessionRun finished = *finished_;
    finished_.reset();
    const std::int32_t threads = finished.step.threads;
    if (finished.step.warm_up) {
        step_ = SessionStep{threads, false, 1, 0};
        scores_.clear();
        // The test's time starts after the warm-up, so the warm-up does not use up the limit.
        test_started_ns_ = now();
        return true;
    }
    bool test_done = finished.step.index >= plan_.runs;
    if (plan_.runs == 0) {
        // Decided now rather than as the run ended: the time it took to record and
        // submit it counts against the limit too.
        scores_.push_back(finished.result.score);
        const double used = static_cast<double>(now() - test_started_ns_) * 1e-9;
        // With the default 900 s and two tests, each gets 450 s; time one test leaves unused is
        // not passed on.
        const double limit = plan_.time_limit_seconds / static_cast<double>(plan_.tests.size());
        const std::optional<StopReason> stop =
            should_stop(scores_, used, finished.result.time_seconds, limit);
        if (stop) {
            stop_reasons_.emplace_back(bench_mode_for(threads), *stop);
        }
        test_done = stop.has_value();
    }
    if (!test_done) {
        step_.index = finished.step.index + 1;
        return true;
    }
    if (++test_ == plan_.tests.size()) {
        return false;
    }
    step_ = SessionStep{plan_.tests[test_], plan_.runs == 0, 1, plan_.runs};
    return true;
}

void BenchmarkSession::start_step() {
    if (!next_step()) {
        running_ = false;
        return;
    }
    if (plan_.runs == 0 && !step_.warm_up) {
        thread_counts_.push_back(step_.threads);
    }
    BenchConfig config = plan_.shape;
    config.threads = step_.threads;
    if (step_.warm_up) {
        config.samples_per_pixel = 1;
    }
    if (stop_requested_) {
        // Stopped between two runs: the next one is cut short before it renders a tile.
        const std::int32_t tile = config.tile_size > 0 ? config.tile_size : 1;
        // Rounds up so that partial edge tiles count: 1920 by 1080 with 16-pixel tiles gives 120 *
        // 68 = 8160.
        const std::int32_t tiles =
            ((config.width + tile - 1) / tile) * ((config.height + tile - 1) / tile);
        cancelled_ = CancelledRun{step_.threads, 0, tiles, 0.0};
        interrupted_ = true;
        running_ = false;
        return;
    }
    observer_.run_starting(step_);
    runner_.start(config);
    step_started_ = true;
}

std::optional<SessionRun> BenchmarkSession::poll() {
    if (!running_) {
        return std::nullopt;
    }
    if (!step_started_) {
        start_step();
        return std::nullopt;
    }
    // Read before the counters, so when it says the run has ended, the progress reported below is
    // final.
    const bool still_running = runner_.running.load();
    RunProgress progress;
    progress.tiles_done = runner_.preview.tiles_done.load(std::memory_order_relaxed);
    progress.tiles_total = runner_.preview.tiles_total.load(std::memory_order_relaxed);
    progress.elapsed_seconds = runner_.start_time() > 0 ? runner_.live_elapsed_seconds() : 0.0;
    observer_.run_progress(still_running, progress);
    if (still_running) {
        return std::nullopt;
    }
    step_started_ = false;
    const bool completed = runner_.result_ready.load();
    observer_.run_ended(completed);
    if (!completed) {
        cancelled_ = CancelledRun{step_.threads, runner_.preview.tiles_done.load(),
                                  runner_.preview.tiles_total.load(), runner_.result.time_seconds};
        interrupted_ = true;
        running_ = false;
        return std::nullopt;
    }
    runner_.result_ready.store(false);
    const SessionRun run{runner_.result, step_, run_counts(runner_.result)};
    // A warm-up is kept here too, though not returned, because next_step() needs it to move on to
    // the timed runs.
    finished_ = run;
    if (run.step.warm_up) {
        return std::nullopt;
    }
    return run;
}

}  // namespace quilvane
