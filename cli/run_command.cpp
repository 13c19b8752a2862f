#include "cli/run_command.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

#include "cli/image_file.h"
#include "cli/interrupt.h"
#include "cli/progress_display.h"
#include "cli/run_summary.h"
#include "engine/benchmark_runner.h"
#include "history/history_store.h"
#include "history/run_record.h"
#include "sysinfo/cpu_usage_monitor.h"
#include "version/program_version.h"

namespace quilvane {

namespace {

// A completed run with the processors' average load while it ran.
struct FinishedRun {
    BenchResult result;
    float cpu_average = 0.0f;
};

std::int32_t hardware_threads() {
    return static_cast<std::int32_t>(std::max(1u, std::thread::hardware_concurrency()));
}

// The thread counts to run, in order, each `runs` times.
std::vector<std::int32_t> planned_thread_counts(const RunOptions& o) {
    const std::int32_t multi = o.multi_threads > 0 ? o.multi_threads : hardware_threads();
    std::vector<std::int32_t> plan;
    for (std::int32_t i = 0; i < o.runs; ++i) {
        if (o.mode != RunMode::multi)
            plan.push_back(1);
    }
    for (std::int32_t i = 0; i < o.runs; ++i) {
        if (o.mode != RunMode::single)
            plan.push_back(multi);
    }
    return plan;
}

std::string run_label(std::int32_t threads, std::int32_t index, std::int32_t count) {
    char label[96];
    if (threads == 1) {
        std::snprintf(label, sizeof label, "Single-core run (1 thread)");
    } else {
        std::snprintf(label, sizeof label, "Multi-core run (%d threads)", threads);
    }
    std::string text = label;
    if (count > 1) {
        std::snprintf(label, sizeof label, " %d/%d", index, count);
        text += label;
    }
    return text;
}

std::string result_line(const FinishedRun& r) {
    char line[160];
    std::snprintf(line, sizeof line, "%-6s  threads=%d  seconds=%.3f  score=%d  cpu=%.1f%%  ",
                  r.result.type.c_str(), r.result.threads, r.result.time_seconds, r.result.score,
                  static_cast<double>(r.cpu_average));
    std::string text = line + validity_text(r.result);
    const std::string busy = busy_text(r.result, hardware_threads());
    if (!busy.empty()) {
        text += "  " + busy;
    }
    return text;
}

nlohmann::json optional_json(const std::optional<double>& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

nlohmann::json valid_json(const BenchResult& result) {
    return result.valid ? nlohmann::json(*result.valid) : nlohmann::json(nullptr);
}

nlohmann::json summary_json(const RunSummary& s) {
    return {{"median", s.median},
            {"min", s.min},
            {"max", s.max},
            {"coefficient_of_variation", s.coefficient_of_variation}};
}

bool is_custom(const BenchConfig& shape, const BenchConfig& standard) {
    return shape.width != standard.width || shape.height != standard.height ||
           shape.samples_per_pixel != standard.samples_per_pixel ||
           shape.max_depth != standard.max_depth || shape.tile_size != standard.tile_size;
}

std::string custom_notice(const BenchConfig& shape) {
    return "Custom configuration (" + std::to_string(shape.width) + "x" +
           std::to_string(shape.height) + ", " + std::to_string(shape.samples_per_pixel) +
           " spp, depth " + std::to_string(shape.max_depth) + ", tiles of " +
           std::to_string(shape.tile_size) + "): results are not recorded or submitted.\n";
}

// The history runs are recorded in, loaded; none when they are not recorded.
std::optional<HistoryStore> open_history(const RunOptions& options, const RunEnvironment& env,
                                         bool custom) {
    std::optional<HistoryStore> history;
    if (options.record_history && !custom) {
        history.emplace(env.history_path.empty() ? HistoryStore() : HistoryStore(env.history_path));
        history->load();
    }
    return history;
}

RunRecording recording_for(const RunOptions& options, const RunEnvironment& env, bool custom,
                           std::optional<HistoryStore>& history) {
    RunRecording recording;
    recording.cpu_name = env.cpu_name;
    recording.history = history ? &*history : nullptr;
    if (options.submit && !custom) {
        recording.submit = env.submit;
    }
    recording.print_status = !options.json;
    return recording;
}

void report_cancelled(const BenchmarkRunner& runner, std::int32_t threads, std::ostream& err) {
    const std::int32_t total = runner.preview.tiles_total.load();
    const std::int32_t done = runner.preview.tiles_done.load();
    char line[200];
    std::snprintf(line, sizeof line,
                  "Cancelled: the %s run stopped at %d/%d tiles (%.1f %%) after %.3f s; "
                  "it is not recorded.",
                  bench_mode_for(threads), done, total, total > 0 ? 100.0 * done / total : 0.0,
                  runner.result.time_seconds);
    err << line << '\n';
}

// Runs one configuration to its end, showing progress; nothing when it was cancelled.
std::optional<FinishedRun> run_once(BenchmarkRunner& runner, const BenchConfig& config,
                                    const std::string& label, ProgressDisplay& progress,
                                    std::ostream& err) {
    CpuUsageMonitor monitor;
    progress.begin(label);
    runner.start(config);
    monitor.update(true);
    while (runner.running.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (interrupt_requested()) {
            runner.request_cancel();
        }
        monitor.update(runner.running.load());
        const std::int32_t total = runner.preview.tiles_total.load(std::memory_order_relaxed);
        const std::int32_t done = runner.preview.tiles_done.load(std::memory_order_relaxed);
        progress.update(done, total, runner.start_time() > 0 ? runner.live_elapsed_seconds() : 0.0);
    }
    monitor.update(false);
    progress.end();
    if (!runner.result_ready.load()) {
        report_cancelled(runner, config.threads, err);
        return std::nullopt;
    }
    runner.result_ready.store(false);
    return FinishedRun{runner.result, monitor.average()};
}

// What the runs of one invocation came to.
struct RunsOutcome {
    std::vector<std::int32_t> thread_counts;  // as planned, in order
    std::vector<FinishedRun> runs;            // the completed ones
    bool cancelled = false;
    bool any_invalid = false;
    bool history_lost = false;
};

// Runs every planned configuration in turn, printing and recording each run as it
// finishes; stops at a cancelled run.
RunsOutcome run_and_record(BenchmarkRunner& runner, const RunOptions& options,
                           const RunEnvironment& env, const RunRecording& recording,
                           std::ostream& out, std::ostream& err) {
    RunsOutcome outcome;
    outcome.thread_counts = planned_thread_counts(options);
    install_interrupt_handler();
    runner.set_reference(env.reference);
    if (env.inject_fault) {
        runner.inject_fault_in_next_run();
    }
    ProgressDisplay progress(err, env.progress_on_terminal);
    for (std::size_t n = 0; n < outcome.thread_counts.size(); ++n) {
        BenchConfig config = options.shape;
        config.threads = outcome.thread_counts[n];
        const auto index = static_cast<std::int32_t>(n % static_cast<std::size_t>(options.runs));
        const std::optional<FinishedRun> run = run_once(
            runner, config, run_label(config.threads, index + 1, options.runs), progress, err);
        if (!run) {
            outcome.cancelled = true;
            return outcome;
        }
        outcome.runs.push_back(*run);
        if (!options.json) {
            out << result_line(*run) << std::endl;
        }
        outcome.any_invalid = outcome.any_invalid || !run_counts(run->result);
        outcome.history_lost =
            !record_run(run->result, recording, out, err) || outcome.history_lost;
    }
    return outcome;
}

nlohmann::json json_report(const RunOptions& options, bool custom, const RunsOutcome& outcome,
                           const std::vector<std::int32_t>& single_scores,
                           const std::vector<std::int32_t>& multi_scores) {
    nlohmann::json run_list = nlohmann::json::array();
    for (const FinishedRun& r : outcome.runs) {
        run_list.push_back({{"type", r.result.type},
                            {"score", r.result.score},
                            {"time_seconds", r.result.time_seconds},
                            {"threads", r.result.threads},
                            {"date", r.result.date},
                            {"cpu_average", r.cpu_average},
                            {"valid", valid_json(r.result)},
                            {"invalid_tiles", r.result.invalid_tiles},
                            {"timer_ok", r.result.timer_ok},
                            {"other_load_percent", optional_json(r.result.other_load_percent)},
                            {"busy", r.result.busy}});
    }
    nlohmann::json summaries = nlohmann::json::object();
    if (!single_scores.empty())
        summaries["single"] = summary_json(summarize_scores(single_scores));
    if (!multi_scores.empty())
        summaries["multi"] = summary_json(summarize_scores(multi_scores));
    return {{"config",
             {{"width", options.shape.width},
              {"height", options.shape.height},
              {"samples_per_pixel", options.shape.samples_per_pixel},
              {"max_depth", options.shape.max_depth},
              {"tile_size", options.shape.tile_size},
              {"runs", options.runs},
              {"thread_counts", outcome.thread_counts}}},
            {"custom", custom},
            {"program_version", program_version()},
            {"runs", run_list},
            {"summaries", summaries}};
}

// One summary line per type that ran.
void print_summaries(const std::vector<std::int32_t>& single_scores,
                     const std::vector<std::int32_t>& multi_scores, std::ostream& out) {
    for (const auto* scores : {&single_scores, &multi_scores}) {
        if (scores->empty())
            continue;
        const RunSummary s = summarize_scores(*scores);
        char line[200];
        std::snprintf(line, sizeof line, "%-6s  runs=%zu  median=%.1f  min=%d  max=%d  cv=%.2f%%",
                      scores == &single_scores ? "single" : "multi", scores->size(), s.median,
                      s.min, s.max, s.coefficient_of_variation * 100.0);
        out << line << std::endl;
    }
}

// The JSON document, or with several runs per type the summary lines (each run's
// line was printed as it finished).
void report_runs(const RunOptions& options, bool custom, const RunsOutcome& outcome,
                 std::ostream& out) {
    std::vector<std::int32_t> single_scores;
    std::vector<std::int32_t> multi_scores;
    for (const FinishedRun& r : outcome.runs) {
        (r.result.type == "single" ? single_scores : multi_scores).push_back(r.result.score);
    }
    if (options.json) {
        out << json_report(options, custom, outcome, single_scores, multi_scores).dump(2)
            << std::endl;
    } else if (options.runs > 1) {
        print_summaries(single_scores, multi_scores, out);
    }
}

}  // namespace

std::string validity_text(const BenchResult& result) {
    if (!result.timer_ok) {
        return "timer check failed";
    }
    if (!result.valid) {
        return "not validated";
    }
    if (*result.valid) {
        return "valid";
    }
    return "INVALID (" + std::to_string(result.invalid_tiles) + " tiles differ)";
}

std::string busy_text(const BenchResult& result, std::int32_t logical_processors) {
    if (!result.busy || !result.other_load_percent) {
        return {};
    }
    const double percent = *result.other_load_percent;
    char text[160];
    if (result.threads <= 1) {
        std::snprintf(text, sizeof text, "busy: other programs used %.0f %% of a logical processor",
                      percent);
    } else {
        std::snprintf(text, sizeof text,
                      "busy: other programs used %.0f %% of the machine (%.0f %% of a logical "
                      "processor)",
                      percent / std::max(1, logical_processors), percent);
    }
    return text;
}

bool record_run(const BenchResult& result, const RunRecording& recording, std::ostream& out,
                std::ostream& err) {
    RunDestinations to;
    to.history = recording.history;
    if (recording.submit) {
        to.submit = [&](const HistoryEntry& entry) {
            const std::string status = recording.submit(entry);
            if (recording.print_status) {
                out << "Leaderboard: " << status << std::endl;
            }
        };
    }
    // The run stays in the output; the exit code says it is not kept.
    to.lost_save = [&err](const HistoryStore& history) {
        err << "quilvane-cli: could not save the history to " << history.path()
            << "; this run is not recorded\n";
    };
    return record_finished_run(result, recording.cpu_name, to) != RunRecordOutcome::not_saved;
}

int run_benchmark_command(const RunOptions& options, const RunEnvironment& env, std::ostream& out,
                          std::ostream& err) {
    std::optional<ImageFile> image;
    if (!options.image_path.empty()) {
        std::string error;
        image = ImageFile::open(options.image_path, error);
        if (!image) {
            err << "quilvane-cli: " << error << '\n' << run_usage();
            return 2;
        }
    }
    const bool custom = is_custom(options.shape, env.reference.shape);
    if (custom && !options.json) {
        out << custom_notice(options.shape);
    }
    std::optional<HistoryStore> history = open_history(options, env, custom);
    BenchmarkRunner runner;
    runner.set_clocks(env.clocks);
    const RunsOutcome outcome = run_and_record(
        runner, options, env, recording_for(options, env, custom, history), out, err);
    if (outcome.cancelled) {
        return 130;
    }
    if (image &&
        !image->write(runner.preview.pixels(), runner.preview.width, runner.preview.height)) {
        err << "quilvane-cli: writing the image file '" << image->path() << "' failed\n";
        return 1;
    }
    report_runs(options, custom, outcome, out);
    // A wrong image outweighs a lost save: it says the processor cannot be trusted.
    if (outcome.any_invalid) {
        return 3;
    }
    return outcome.history_lost ? 1 : 0;
}

}  // namespace quilvane
