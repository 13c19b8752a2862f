#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "engine/bench/benchmark_runner.h"
#include "engine/bench/stable_runs.h"

namespace quilvane {

// What a benchmark session runs: each test (a thread count) in turn, either a fixed
// number of times or, after a warm-up, until its median score is known well enough.
struct BenchmarkPlan {
    BenchConfig shape = benchmark_config(1);  // the image; each test sets its thread count
    ReferenceDigests reference = benchmark_reference();
    std::vector<std::int32_t> tests;  // thread counts, in order
    // Runs of each test; 0: repeated until stable (should_stop), each test after one
    // untimed pass over every tile at one sample, so that caches, page tables and
    // clocks settle before the first timed run.
    std::int32_t runs = 1;
    // With runs 0: the time the tests share evenly.
    double time_limit_seconds = 15.0 * 60.0;
    bool inject_fault = false;  // flip one bit of the first run's image
    RunClocks clocks;           // judge each run's timer and other programs' load
};

// One run of the plan, as it starts.
struct SessionStep {
    std::int32_t threads = 1;
    bool warm_up = false;    // untimed: never handed out
    std::int32_t index = 1;  // of the test's runs, from 1
    std::int32_t count = 1;  // the test's runs; 0 when repeated until stable
};

// Where a run stands while it renders.
struct RunProgress {
    std::int32_t tiles_done = 0;
    std::int32_t tiles_total = 0;
    double elapsed_seconds = 0.0;  // 0 until the render has started
};

// Measures what the session does not (energy, the machine's load) and shows
// progress; the program hands in its own. Every call comes from poll() or start().
class RunObserver {
  public:
    virtual ~RunObserver() = default;
    // Just before the runner starts `step`.
    virtual void run_starting(const SessionStep& step) = 0;
    // At each poll while the run renders, and once more as it is found ended.
    virtual void run_progress(bool running, const RunProgress& progress) = 0;
    // The run has ended; `completed` is false when it was cancelled.
    virtual void run_ended(bool completed) = 0;
};

// A finished run of the plan, with the checks that decide what becomes of it.
struct SessionRun {
    BenchResult result;
    SessionStep step;
    bool counts = true;  // run_counts: kept and submitted; false: a wrong image or timer
};

// The run that a stop cut short.
struct CancelledRun {
    std::int32_t threads = 1;
    std::int32_t tiles_done = 0;
    std::int32_t tiles_total = 0;
    double seconds = 0.0;
};

// A benchmark as the command line runs it: the plan's runs one after another on a
// runner of its own. The owner calls poll() regularly (every 100 ms) and takes each
// finished run from it; the rendering runs on the runner's threads.
class BenchmarkSession {
  public:
    using Clock = std::function<std::int64_t()>;  // monotonic nanoseconds

    // `observer` must outlive the session's runs; the clock times the repeat limit.
    explicit BenchmarkSession(RunObserver& observer, Clock clock = monotonic_now_ns)
        : observer_(observer), clock_(std::move(clock)) {}
    ~BenchmarkSession() { runner_.request_cancel(); }  // the runner then joins at once
    BenchmarkSession(const BenchmarkSession&) = delete;
    BenchmarkSession& operator=(const BenchmarkSession&) = delete;

    // Starts the first run; does nothing while running().
    void start(const BenchmarkPlan& plan);
    // Cancels the run in progress, or between two runs the next one before it starts;
    // the session ends once its threads have.
    void stop();
    // When a run has finished, returns it; the next run starts at the following
    // poll, so the owner can record this one first. A finished warm-up is not
    // returned.
    std::optional<SessionRun> poll();

    bool running() const { return running_; }
    // Ended by stop() or by a run that gave no result; the runs so far stand.
    bool interrupted() const { return interrupted_; }
    // The run a stop cut short, when one was in progress.
    const std::optional<CancelledRun>& cancelled_run() const { return cancelled_; }
    // The thread count of every run started or planned, in order (with repeats until
    // stable, those started so far).
    const std::vector<std::int32_t>& thread_counts() const { return thread_counts_; }
    // With repeats until stable: why each test stopped repeating, in order.
    const std::vector<std::pair<BenchMode, StopReason>>& stop_reasons() const {
        return stop_reasons_;
    }
    // The image of the last run.
    const PreviewImage& image() const { return runner_.preview; }

  private:
    // Moves to the run after the one that finished last; false when the plan is done.
    bool next_step();
    void start_step();
    std::int64_t now() const { return clock_(); }

    RunObserver& observer_;
    Clock clock_;
    BenchmarkPlan plan_;
    BenchmarkRunner runner_;
    std::size_t test_ = 0;  // of plan_.tests
    SessionStep step_;
    bool step_started_ = false;
    std::optional<SessionRun> finished_;  // the last run, until the next one is chosen
    std::vector<double> scores_;          // the current test's, with repeats until stable
    std::int64_t test_started_ns_ = 0;
    std::vector<std::int32_t> thread_counts_;
    std::vector<std::pair<BenchMode, StopReason>> stop_reasons_;
    std::optional<CancelledRun> cancelled_;
    bool running_ = false;
    bool stop_requested_ = false;
    bool interrupted_ = false;
};

}  // namespace quilvane
