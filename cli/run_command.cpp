#include "cli/run_command.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "cli/exit_codes.h"
#include "cli/image_file.h"
#include "cli/interrupt.h"
#include "cli/progress_display.h"
#include "cli/run_summary.h"
#include "engine/bench/benchmark_session.h"
#include "engine/bench/run_checks.h"
#include "engine/bench/score_version.h"
#include "engine/bench/stable_runs.h"
#include "history/history_notice.h"
#include "history/history_store.h"
#include "history/run_record.h"
#include "sysinfo/cpu_usage_monitor.h"
#include "sysinfo/logical_processors.h"
#include "sysinfo/package_energy.h"
#include "version/program_version.h"

namespace quilvane {

namespace {

// A completed run with the processors' average load while it ran: unknown for a
// run too short for one sample (under half a second).
struct FinishedRun {
    BenchResult result;
    std::optional<float> cpu_average;
    EnergyFigure energy;
};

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
    } else if (count == 0) {  // repeated until stable: no count known in advance
        std::snprintf(label, sizeof label, " %d", index);
        text += label;
    }
    return text;
}

std::string result_line(const FinishedRun& r, const std::string& power_note, bool emulated) {
    char cpu[32] = "n/a";
    if (r.cpu_average) {
        std::snprintf(cpu, sizeof cpu, "%.1f%%", static_cast<double>(*r.cpu_average));
    }
    char line[160];
    std::snprintf(line, sizeof line,
                  "%-6s  threads=%d  seconds=%.3f  score=%d  score_version=%d  cpu=%s  ",
                  to_text(r.result.type), r.result.threads, r.result.time_seconds, r.result.score,
                  kScoreVersion, cpu);
    std::string text = line + validity_text(r.result);
    const std::string busy = busy_text(r.result, logical_processor_count());
    if (!busy.empty()) {
        text += "  " + busy;
    }
    if (r.energy.joules) {
        text += "  energy: " + energy_text(r.energy, r.result.time_seconds, r.result.score);
    }
    if (!power_note.empty()) {
        text += "  " + power_note;
    }
    if (emulated) {
        text += "  emulated: this program runs under another processor's emulation";
    }
    return text;
}

nlohmann::json optional_json(const std::optional<double>& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// The energy figures as the history entry keeps them.
HistoryEntry energy_figures(const FinishedRun& r) {
    HistoryEntry figures = history_entry_for(r.result, "");
    set_run_energy(figures, r.energy.joules);
    return figures;
}

nlohmann::json valid_json(const BenchResult& result) {
    return result.valid ? nlohmann::json(*result.valid) : nlohmann::json(nullptr);
}

// The spread in per cent, as the text shows it.
nlohmann::json summary_json(const RunSummary& s) {
    return {{"median", s.median},
            {"min", s.min},
            {"max", s.max},
            {"coefficient_of_variation_percent", s.coefficient_of_variation * 100.0}};
}

// The machine as `sysinfo --json` names it: what a result needs to be compared.
nlohmann::json machine_json(const SystemInfo& info) {
    nlohmann::json machine = {{"cpu_name", info.cpu_name},
                              {"physical_cores", info.physical_cores},
                              {"logical_processors", info.logical_processors},
                              {"cpu_ghz", info.cpu_ghz},
                              {"ram_total_mb", info.ram_total_mb},
                              {"os_name", info.os_name}};
    if (info.emulated) {
        machine["emulated"] = true;
    }
    return machine;
}

// A median is a whole score unless it lies between two.
std::string median_text(double median) {
    char text[32];
    std::snprintf(text, sizeof text, median == std::floor(median) ? "%.0f" : "%.1f", median);
    return text;
}

std::string custom_notice(const BenchConfig& shape) {
    return "Custom configuration (" + std::to_string(shape.width) + "x" +
           std::to_string(shape.height) + ", " + std::to_string(shape.samples_per_pixel) +
           " spp, depth " + std::to_string(shape.max_depth) + ", tiles of " +
           std::to_string(shape.tile_size) + "): results are not recorded or submitted.\n";
}

// The history runs are recorded in, loaded; none when they are not recorded.
std::optional<HistoryStore> open_history(const RunOptions& options, const RunEnvironment& env,
                                         bool custom, std::ostream& err) {
    std::optional<HistoryStore> history;
    if (options.record_history && !custom) {
        history.emplace(env.history_path.empty() ? HistoryStore() : HistoryStore(env.history_path));
        history->load();
        if (history->has_unreadable_file()) {
            err << "quilvane-cli: " << unreadable_history_notice(*history) << '\n';
        }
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

void report_cancelled(const CancelledRun& run, std::ostream& err) {
    char line[200];
    std::snprintf(line, sizeof line,
                  "Cancelled: the %s run stopped at %d/%d tiles (%.1f %%) after %.3f s; "
                  "it is not recorded.",
                  to_text(bench_mode_for(run.threads)), run.tiles_done, run.tiles_total,
                  run.tiles_total > 0 ? 100.0 * run.tiles_done / run.tiles_total : 0.0,
                  run.seconds);
    err << line << '\n';
}

// Shows each run's progress and measures what the runner does not: the processors'
// average load and the energy the packages used. The energy counters are read
// around the whole run: the scene's build, a fraction of a second, is counted with
// the render.
class TerminalRunObserver final : public RunObserver {
  public:
    TerminalRunObserver(ProgressDisplay& progress, EnergyMeter& energy)
        : progress_(progress), energy_(energy) {}

    void run_starting(const SessionStep& step) override {
        monitor_.emplace();
        progress_.begin(step.warm_up ? std::string("Warm-up")
                                     : run_label(step.threads, step.index, step.count));
        energy_.start();
        monitor_->update(true);
    }
    void run_progress(bool running, const RunProgress& p) override {
        monitor_->update(running);
        progress_.update(p.tiles_done, p.tiles_total, p.elapsed_seconds);
    }
    void run_ended(bool completed) override {
        monitor_->update(false);
        progress_.end();
        cpu_average_.reset();
        if (completed && monitor_->sample_count() > 0) {
            cpu_average_ = monitor_->average();
        }
        last_energy_ = completed ? energy_.stop() : EnergyFigure{};
    }

    // Of the run that ended last: unknown for a run too short for one sample
    // (under half a second).
    std::optional<float> cpu_average() const { return cpu_average_; }
    const EnergyFigure& energy() const { return last_energy_; }

  private:
    ProgressDisplay& progress_;
    EnergyMeter& energy_;
    std::optional<CpuUsageMonitor> monitor_;
    std::optional<float> cpu_average_;
    EnergyFigure last_energy_;
};

// What the runs of one invocation came to.
struct RunsOutcome {
    std::vector<std::int32_t> thread_counts;  // as planned, in order
    std::vector<FinishedRun> runs;            // the completed ones
    bool cancelled = false;
    bool any_invalid = false;
    bool history_lost = false;
    // With --runs auto: why each mode stopped repeating.
    std::vector<std::pair<BenchMode, StopReason>> stopped;
};

// Prints, records and keeps one finished run.
void take_run(const FinishedRun& run, bool counts, const RunOptions& options,
              const RunEnvironment& env, const RunRecording& recording, RunsOutcome& outcome,
              std::ostream& out, std::ostream& err) {
    outcome.runs.push_back(run);
    if (!options.json) {
        const bool emulated = env.machine && env.machine->emulated;
        out << result_line(run, power_policy_note(env.power_policy), emulated) << std::endl;
    }
    outcome.any_invalid = outcome.any_invalid || !counts;
    outcome.history_lost =
        !record_run(run.result, recording, out, err, run.energy.joules) || outcome.history_lost;
}

// The runs the options ask for: single-core, then multi-core, each --runs times or
// (--runs auto) until stable within the time limit.
BenchmarkPlan plan_for(const RunOptions& options, const RunEnvironment& env) {
    BenchmarkPlan plan;
    plan.shape = options.shape;
    plan.reference = env.reference;
    if (options.mode != RunMode::multi) {
        plan.tests.push_back(1);
    }
    if (options.mode != RunMode::single) {
        plan.tests.push_back(options.multi_threads > 0 ? options.multi_threads
                                                       : logical_processor_count());
    }
    plan.runs = options.runs_auto ? 0 : options.runs;
    plan.time_limit_seconds = options.max_minutes * 60.0;
    plan.inject_fault = env.inject_fault;
    plan.clocks = env.clocks;
    return plan;
}

// Runs the plan, printing and recording each run as it finishes; stops at a
// cancelled run.
RunsOutcome run_and_record(BenchmarkSession& session, TerminalRunObserver& observer,
                           const RunOptions& options, const RunEnvironment& env,
                           const RunRecording& recording, std::ostream& out, std::ostream& err) {
    RunsOutcome outcome;
    install_interrupt_handler();
    session.start(plan_for(options, env));
    while (session.running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (interrupt_requested()) {
            session.stop();
        }
        // After a finished run the next poll starts the next one at once.
        while (const std::optional<SessionRun> run = session.poll()) {
            take_run({run->result, observer.cpu_average(), observer.energy()}, run->counts, options,
                     env, recording, outcome, out, err);
        }
    }
    if (const std::optional<CancelledRun>& cancelled = session.cancelled_run()) {
        report_cancelled(*cancelled, err);
    }
    outcome.cancelled = session.interrupted();
    outcome.thread_counts = session.thread_counts();
    outcome.stopped = session.stop_reasons();
    return outcome;
}

const StopReason* stop_reason_of(const RunsOutcome& outcome, BenchMode type) {
    for (const auto& [stopped_type, reason] : outcome.stopped) {
        if (stopped_type == type) {
            return &reason;
        }
    }
    return nullptr;
}

// What --runs auto found for one type: the interval of the median, why it stopped
// and the runs (numbered from 1) far from the rest.
nlohmann::json stability_json(const std::vector<std::int32_t>& scores, StopReason stopped) {
    const std::vector<double> values(scores.begin(), scores.end());
    const std::optional<MedianInterval> interval = median_interval(values);
    nlohmann::json outliers = nlohmann::json::array();
    for (const std::size_t position : outlier_positions(values)) {
        outliers.push_back(position + 1);
    }
    nlohmann::json interval_json = nullptr;
    if (interval) {
        interval_json = {{"confidence", 0.95},
                         {"low", interval->low},
                         {"high", interval->high},
                         {"half_width_percent", interval->half_width() * 100.0}};
    }
    return {{"stopped", stop_reason_text(stopped)},
            {"median_interval", interval_json},
            {"outlier_runs", outliers}};
}

nlohmann::json json_report(const RunOptions& options, const RunEnvironment& env, bool custom,
                           const RunsOutcome& outcome,
                           const std::vector<std::int32_t>& single_scores,
                           const std::vector<std::int32_t>& multi_scores) {
    nlohmann::json run_list = nlohmann::json::array();
    for (const FinishedRun& r : outcome.runs) {
        const HistoryEntry energy = energy_figures(r);
        run_list.push_back(
            {{"type", to_text(r.result.type)},
             {"score", r.result.score},
             {"score_version", kScoreVersion},
             {"time_seconds", r.result.time_seconds},
             {"threads", r.result.threads},
             {"date", r.result.date},
             {"cpu_average", r.cpu_average ? nlohmann::json(*r.cpu_average) : nullptr},
             {"valid", valid_json(r.result)},
             {"invalid_tiles", r.result.invalid_tiles},
             {"timer_ok", r.result.timer_ok},
             {"other_load_percent", optional_json(r.result.other_load_percent)},
             {"busy", r.result.busy},
             {"energy", energy_text(r.energy, r.result.time_seconds, r.result.score)},
             {"energy_joules", optional_json(energy.energy_joules)},
             {"average_watts", optional_json(energy.average_watts)},
             {"points_per_watt", optional_json(energy.points_per_watt)}});
    }
    nlohmann::json summaries = nlohmann::json::object();
    for (const BenchMode type : kBenchModes) {
        const std::vector<std::int32_t>& scores =
            type == BenchMode::single ? single_scores : multi_scores;
        if (scores.empty())
            continue;
        nlohmann::json& summary = summaries[to_text(type)];
        summary = summary_json(summarize_scores(scores));
        if (const StopReason* stopped = stop_reason_of(outcome, type)) {
            summary.update(stability_json(scores, *stopped));
        }
    }
    nlohmann::json report = {
        {"config",
         {{"width", options.shape.width},
          {"height", options.shape.height},
          {"samples_per_pixel", options.shape.samples_per_pixel},
          {"max_depth", options.shape.max_depth},
          {"tile_size", options.shape.tile_size},
          {"runs", options.runs_auto ? nlohmann::json("auto") : nlohmann::json(options.runs)},
          {"thread_counts", outcome.thread_counts}}},
        {"custom", custom},
        {"interrupted", outcome.cancelled},
        {"power_policy",
         {{"text", power_policy_text(env.power_policy)},
          {"performance", env.power_policy.performance}}},
        {"program_version", program_version()},
        {"runs", run_list},
        {"summaries", summaries}};
    if (env.machine) {
        report["machine"] = machine_json(*env.machine);
    }
    return report;
}

// One summary line per type that ran.
void print_summaries(const std::vector<std::int32_t>& single_scores,
                     const std::vector<std::int32_t>& multi_scores, std::ostream& out) {
    for (const auto* scores : {&single_scores, &multi_scores}) {
        if (scores->empty())
            continue;
        const RunSummary s = summarize_scores(*scores);
        char line[200];
        std::snprintf(line, sizeof line, "%-6s  runs=%zu  median=%s  min=%d  max=%d  cv=%.2f%%",
                      to_text(scores == &single_scores ? BenchMode::single : BenchMode::multi),
                      scores->size(), median_text(s.median).c_str(), s.min, s.max,
                      s.coefficient_of_variation * 100.0);
        out << line << std::endl;
    }
}

// With --runs auto, per type: how it stopped, the median's interval and the outliers.
void print_stability(const RunsOutcome& outcome, const std::vector<std::int32_t>& scores,
                     BenchMode mode, std::ostream& out) {
    const StopReason* stopped = stop_reason_of(outcome, mode);
    const char* type = to_text(mode);
    if (scores.empty() || stopped == nullptr) {
        return;
    }
    const std::vector<double> values(scores.begin(), scores.end());
    const std::optional<MedianInterval> interval = median_interval(values);
    char line[240];
    const char* how = *stopped == StopReason::stable     ? "stable"
                      : *stopped == StopReason::max_runs ? "not stable within the run limit"
                                                         : "stopped by the time limit";
    if (interval) {
        std::snprintf(line, sizeof line,
                      "%-6s  %s after %zu runs: median=%.1f  95%% interval %.0f..%.0f "
                      "(+/-%.2f%%)",
                      type, how, scores.size(), interval->median, interval->low, interval->high,
                      interval->half_width() * 100.0);
    } else {
        std::snprintf(line, sizeof line,
                      "%-6s  %s after %zu runs: median=%.1f  no 95%% interval (it needs 6 runs)",
                      type, how, scores.size(), median_of(values));
    }
    out << line << std::endl;
    for (const std::size_t position : outlier_positions(values)) {
        std::snprintf(line, sizeof line,
                      "%-6s  outlier: run %zu scored %d, more than %.0f median absolute "
                      "deviations from the median",
                      type, position + 1, scores[position], kOutlierDeviations);
        out << line << std::endl;
    }
}

// The JSON document, or with several runs per type the summary lines (each run's
// line was printed as it finished).
void report_runs(const RunOptions& options, const RunEnvironment& env, bool custom,
                 const RunsOutcome& outcome, std::ostream& out) {
    std::vector<std::int32_t> single_scores;
    std::vector<std::int32_t> multi_scores;
    for (const FinishedRun& r : outcome.runs) {
        (r.result.type == BenchMode::single ? single_scores : multi_scores)
            .push_back(r.result.score);
    }
    if (options.json) {
        out << json_report(options, env, custom, outcome, single_scores, multi_scores)
                   .dump(2, ' ', false, nlohmann::json::error_handler_t::replace)
            << std::endl;
    } else if (options.runs_auto) {
        print_stability(outcome, single_scores, BenchMode::single, out);
        print_stability(outcome, multi_scores, BenchMode::multi, out);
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

bool record_run(const BenchResult& result, const RunRecording& recording, std::ostream& out,
                std::ostream& err, std::optional<double> energy_joules) {
    RunDestinations to;
    to.history = recording.history;
    if (recording.submit) {
        to.submit = [&](const HistoryEntry& entry, const BenchResult& run) {
            const SubmitOutcome outcome = recording.submit(entry, run);
            if (!outcome.warning.empty()) {
                err << "quilvane-cli: " << outcome.warning << '\n';
            }
            // A failed submission does not change the run's outcome, but it is an
            // error all the same, so it goes where errors go, also with --json.
            if (outcome.status.starts_with("Submit error: ")) {
                err << "quilvane-cli: Leaderboard: " << outcome.status << std::endl;
            } else if (recording.print_status) {
                out << "Leaderboard: " << outcome.status << std::endl;
                if (!outcome.result_url.empty()) {
                    out << "Result: " << outcome.result_url << std::endl;
                }
            }
        };
    }
    // The run stays in the output; the exit code says it is not kept.
    to.lost_save = [&err](const HistoryStore& history) {
        err << "quilvane-cli: could not save the history to " << history.path() << " ("
            << history.save_failure() << "); this run is not recorded\n";
    };
    return record_finished_run(result, recording.cpu_name, to, energy_joules) !=
           RunRecordOutcome::not_saved;
}

int run_benchmark_command(const RunOptions& options, const RunEnvironment& env, std::ostream& out,
                          std::ostream& err) {
    std::optional<ImageFile> image;
    if (!options.image_path.empty()) {
        std::string error;
        image = ImageFile::open(options.image_path, error);
        if (!image) {
            err << "quilvane-cli: " << error << '\n' << run_usage();
            return kExitBadArguments;
        }
    }
    // Against the reference the runs are checked with, which tests shrink.
    const bool custom = differs_in_shape(options.shape, env.reference.shape);
    if (custom && !options.json) {
        out << custom_notice(options.shape);
    }
    std::optional<HistoryStore> history = open_history(options, env, custom, err);
    ProgressDisplay progress(err, env.progress_on_terminal, env.terminal_columns);
    const std::unique_ptr<EnergyMeter> meter =
        env.energy_root.empty() ? open_energy_meter()
                                : std::make_unique<PowercapEnergyMeter>(env.energy_root);
    TerminalRunObserver observer(progress, *meter);
    BenchmarkSession session(observer);
    const RunsOutcome outcome = run_and_record(
        session, observer, options, env, recording_for(options, env, custom, history), out, err);
    // The runs that finished are reported whatever happens next: they are already
    // recorded and submitted.
    report_runs(options, env, custom, outcome, out);
    if (outcome.cancelled) {
        return kExitInterrupted;  // the image of a cancelled run is not written
    }
    bool image_lost = false;
    if (image) {
        std::string error;
        if (!image->write(session.image().pixels(), session.image().width, session.image().height,
                          error)) {
            err << "quilvane-cli: writing the image file '" << image->path()
                << "' failed: " << error << '\n';
            image_lost = true;
        }
    }
    // A wrong image outweighs a lost file: it says the processor cannot be trusted.
    if (outcome.any_invalid) {
        return kExitInvalidResult;
    }
    return outcome.history_lost || image_lost ? kExitFailure : kExitOk;
}

}  // namespace quilvane
