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
#include "sysinfo/cpu_usage_monitor.h"
#include "version/program_version.h"

namespace quilvane {

namespace {

struct RunRecord {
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

std::string result_line(const RunRecord& r) {
    char line[160];
    std::snprintf(line, sizeof line, "%-6s  threads=%d  seconds=%.3f  score=%d  cpu=%.1f%%  ",
                  r.result.type.c_str(), r.result.threads, r.result.time_seconds, r.result.score,
                  static_cast<double>(r.cpu_average));
    return line + validity_text(r.result);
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

}  // namespace

std::string validity_text(const BenchResult& result) {
    if (!result.valid) {
        return "not validated";
    }
    if (*result.valid) {
        return "valid";
    }
    return "INVALID (" + std::to_string(result.invalid_tiles) + " tiles differ)";
}

bool record_in_history(HistoryStore& history, const HistoryEntry& entry, std::ostream& err) {
    history.append(entry);
    if (!history.save_failed()) {
        return true;
    }
    // The run stays in the output; the exit code says it is not kept.
    err << "quilvane-cli: could not save the history to " << history.path()
        << "; this run is not recorded\n";
    return false;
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
    const BenchConfig& standard = env.reference.shape;
    const bool custom = options.shape.width != standard.width ||
                        options.shape.height != standard.height ||
                        options.shape.samples_per_pixel != standard.samples_per_pixel ||
                        options.shape.max_depth != standard.max_depth ||
                        options.shape.tile_size != standard.tile_size;
    const bool record = options.record_history && !custom;
    const bool submit = options.submit && !custom && static_cast<bool>(env.submit);
    if (custom && !options.json) {
        out << "Custom configuration (" << options.shape.width << "x" << options.shape.height
            << ", " << options.shape.samples_per_pixel << " spp, depth " << options.shape.max_depth
            << ", tiles of " << options.shape.tile_size
            << "): results are not recorded or submitted.\n";
    }
    std::optional<HistoryStore> history;
    bool history_lost = false;
    if (record) {
        history.emplace(env.history_path.empty() ? HistoryStore() : HistoryStore(env.history_path));
        history->load();
    }

    install_interrupt_handler();
    BenchmarkRunner runner;
    runner.set_reference(env.reference);
    if (env.inject_fault) {
        runner.inject_fault_in_next_run();
    }
    bool any_invalid = false;
    CpuUsageMonitor monitor;
    ProgressDisplay progress(err, env.progress_on_terminal);
    std::vector<RunRecord> records;
    const std::vector<std::int32_t> plan = planned_thread_counts(options);

    for (std::size_t n = 0; n < plan.size(); ++n) {
        BenchConfig config = options.shape;
        config.threads = plan[n];
        const auto index =
            static_cast<std::int32_t>(n % static_cast<std::size_t>(options.runs)) + 1;
        progress.begin(run_label(config.threads, index, options.runs));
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
            progress.update(done, total,
                            runner.start_time() > 0 ? runner.live_elapsed_seconds() : 0.0);
        }
        monitor.update(false);
        progress.end();

        if (!runner.result_ready.load()) {
            const std::int32_t total = runner.preview.tiles_total.load();
            const std::int32_t done = runner.preview.tiles_done.load();
            char line[200];
            std::snprintf(line, sizeof line,
                          "Cancelled: the %s run stopped at %d/%d tiles (%.1f %%) after %.3f s; "
                          "it is not recorded.",
                          bench_mode_for(config.threads), done, total,
                          total > 0 ? 100.0 * done / total : 0.0, runner.result.time_seconds);
            err << line << '\n';
            return 130;
        }
        RunRecord record_of_run{runner.result, monitor.average()};
        runner.result_ready.store(false);
        records.push_back(record_of_run);
        if (!options.json) {
            out << result_line(record_of_run) << std::endl;
        }

        // A wrong image proves nothing about speed: it is shown, never kept.
        const bool invalid = record_of_run.result.valid.has_value() && !*record_of_run.result.valid;
        any_invalid = any_invalid || invalid;
        if ((record || submit) && !invalid) {
            HistoryEntry entry;
            entry.date = record_of_run.result.date;
            entry.cpu = env.cpu_name;
            entry.type = record_of_run.result.type;
            entry.score = record_of_run.result.score;
            entry.time_seconds = record_of_run.result.time_seconds;
            entry.threads = record_of_run.result.threads;
            if (record) {
                history_lost = !record_in_history(*history, entry, err) || history_lost;
            }
            if (submit) {
                const std::string status = env.submit(entry);
                if (!options.json) {
                    out << "Leaderboard: " << status << std::endl;
                }
            }
        }
    }

    if (image &&
        !image->write(runner.preview.pixels(), runner.preview.width, runner.preview.height)) {
        err << "quilvane-cli: writing the image file '" << image->path() << "' failed\n";
        return 1;
    }

    std::vector<std::int32_t> single_scores;
    std::vector<std::int32_t> multi_scores;
    for (const RunRecord& r : records) {
        (r.result.type == "single" ? single_scores : multi_scores).push_back(r.result.score);
    }
    if (options.json) {
        nlohmann::json runs = nlohmann::json::array();
        for (const RunRecord& r : records) {
            runs.push_back({{"type", r.result.type},
                            {"score", r.result.score},
                            {"time_seconds", r.result.time_seconds},
                            {"threads", r.result.threads},
                            {"date", r.result.date},
                            {"cpu_average", r.cpu_average},
                            {"valid", valid_json(r.result)},
                            {"invalid_tiles", r.result.invalid_tiles}});
        }
        nlohmann::json summaries = nlohmann::json::object();
        if (!single_scores.empty())
            summaries["single"] = summary_json(summarize_scores(single_scores));
        if (!multi_scores.empty())
            summaries["multi"] = summary_json(summarize_scores(multi_scores));
        const nlohmann::json doc = {{"config",
                                     {{"width", options.shape.width},
                                      {"height", options.shape.height},
                                      {"samples_per_pixel", options.shape.samples_per_pixel},
                                      {"max_depth", options.shape.max_depth},
                                      {"tile_size", options.shape.tile_size},
                                      {"runs", options.runs},
                                      {"thread_counts", plan}}},
                                    {"custom", custom},
                                    {"program_version", program_version()},
                                    {"runs", runs},
                                    {"summaries", summaries}};
        out << doc.dump(2) << std::endl;
    } else if (options.runs > 1) {
        for (const auto* scores : {&single_scores, &multi_scores}) {
            if (scores->empty())
                continue;
            const RunSummary s = summarize_scores(*scores);
            char line[200];
            std::snprintf(line, sizeof line,
                          "%-6s  runs=%zu  median=%.1f  min=%d  max=%d  cv=%.2f%%",
                          scores == &single_scores ? "single" : "multi", scores->size(), s.median,
                          s.min, s.max, s.coefficient_of_variation * 100.0);
            out << line << std::endl;
        }
    }
    // A wrong image outweighs a lost save: it says the processor cannot be trusted.
    if (any_invalid) {
        return 3;
    }
    return history_lost ? 1 : 0;
}

}  // namespace quilvane
