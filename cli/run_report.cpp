/*
 * Turns finished runs into what the user reads: a text line for each run, and a closing report.
 * report_runs sorts the scores by run type and then writes the JSON document, the stability lines
 * of --runs auto, or plain summaries when several runs were asked for; a single counted run gets
 * no closing text. The scores keep the order of the outcome's run list, which matters because
 * outliers are named by their position in it. Text and JSON draw on the same helpers for medians,
 * intervals and outliers, so a change there shows in both.
 */
#include "cli/run_report.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>

#include "cli/run_summary.h"
#include "engine/bench/run_checks.h"
#include "engine/bench/score_version.h"
#include "history/run_record.h"
#include "sysinfo/logical_processors.h"
#include "version/program_version.h"

namespace quilvane {

namespace {

// An unknown figure is written as null instead of being left out, so each run in the document has
// the same keys.
nlohmann::json optional_json(const std::optional<double>& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// The energy figures as the history entry keeps them.
HistoryEntry energy_figures(const FinishedRun& r) {
    // A scratch entry that is never stored: json_report takes the joules, watts and points per
    // watt from it and drops it. Going through set_run_energy avoids a second copy of that
    // arithmetic here.
    HistoryEntry figures = history_entry_for(r.result, "");
    set_run_energy(figures, r.energy.joules);
    return figures;
}

// Three answers: true, false, or null for a run without a verdict. A reader must not take null for
// false.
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
    // The key exists only when true, so its absence means the machine was not reported as
    // emulated.
    if (info.emulated) {
        machine["emulated"] = true;
    }
    return machine;
}

// A median is a whole score unless it lies between two.
std::string median_text(double median) {
    char text[32];
    // Scores 1000 and 1001 have the median 1000.5 and print as `1000.5`; 1000 and 1002 give
    // `1001`. The exact comparison is sound because whole numbers and halves of this size have no
    // rounding in a double.
    std::snprintf(text, sizeof text, median == std::floor(median) ? "%.0f" : "%.1f", median);
    return text;
}

// Null when the type has no recorded stop, which callers take to mean there is no stability to
// report. The pointer leads into `outcome` and lives no longer than it.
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
        // Positions count from 0 within one type's scores, so position 2 becomes run 3 of that
        // type. In a command with both types this is not the index in the document's `runs` list.
        outliers.push_back(position + 1);
    }
    // Stays null when there are too few runs for an interval; the stop reason and the outliers are
    // written all the same.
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
    // No run is filtered out: one with a wrong image is listed too, with its verdict and tile
    // count, and its score also enters the summary.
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
    // Created as an object so that an interruption before any run finished gives `{}` rather than
    // null.
    nlohmann::json summaries = nlohmann::json::object();
    for (const BenchMode type : kBenchModes) {
        const std::vector<std::int32_t>& scores =
            type == BenchMode::single ? single_scores : multi_scores;
        if (scores.empty())
            continue;
        nlohmann::json& summary = summaries[to_text(type)];
        // The assignment replaces the whole value, so the stability keys have to be merged in
        // after it. Unlike the text report, the document has a summary even for a single run.
        summary = summary_json(summarize_scores(scores));
        if (const StopReason* stopped = stop_reason_of(outcome, type)) {
            summary.update(stability_json(scores, *stopped));
        }
    }
    // `runs` is the string "auto" or a number, so a reader has to expect both kinds. The thread
    // counts come from the outcome, not from the options, where 0 may stand for the hardware
    // count.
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
    // Walks over pointers because the label is chosen by address: two lists with equal scores
    // still get their own type name.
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
    // An interruption can leave a type without any finished run; returning here keeps the median
    // from being asked of an empty list.
    if (scores.empty() || stopped == nullptr) {
        return;
    }
    const std::vector<double> values(scores.begin(), scores.end());
    const std::optional<MedianInterval> interval = median_interval(values);
    char line[240];
    // Whatever is neither stable nor max_runs is worded as the time limit, so a new StopReason
    // needs its own branch here.
    const char* how = *stopped == StopReason::stable     ? "stable"
                      : *stopped == StopReason::max_runs ? "not stable within the run limit"
                                                         : "stopped by the time limit";
    if (interval) {
        // half_width() is a fraction of the median: 0.008 is shown as `+/-0.80%`.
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

}  // namespace

// Only the fixed-width start is built in a buffer. The notes after it vary in length and are
// appended to a string, so they cannot be cut off, and each brings its own two leading spaces so
// that an empty one leaves no gap.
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
    // The text leaves energy out when it was not measured, while the JSON document has its energy
    // keys for each run.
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

// Ends with its own newline, unlike result_line, so the caller must not add another.
std::string custom_notice(const BenchConfig& shape) {
    return "Custom configuration (" + std::to_string(shape.width) + "x" +
           std::to_string(shape.height) + ", " + std::to_string(shape.samples_per_pixel) +
           " spp, depth " + std::to_string(shape.max_depth) + ", tiles of " +
           std::to_string(shape.tile_size) + "): results are not recorded or submitted.\n";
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
    // JSON comes first because it replaces the text reports altogether. runs_auto is tested before
    // the count, which is still 1 in that case and would print nothing.
    if (options.json) {
        // The replace handler puts a substitute character where a string, such as a processor
        // name, is not valid UTF-8. The default handler would throw and lose the whole report.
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

}  // namespace quilvane
