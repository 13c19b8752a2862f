// `quilvane-cli run`: the benchmark session's runs, shown and recorded as they finish.
//   run_label, report_cancelled   what the terminal says of a run in progress or cut short
//   TerminalRunObserver           each run's progress line, processor load and energy
//   plan_for, run_and_record      the options as a plan, run to its end
//   record_run                    a finished run into the history and to the leaderboard
//   run_benchmark_command         the command: image file, history, exit code
// What is printed of the finished runs is in run_report.cpp.

#include "cli/run_command.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "cli/exit_codes.h"
#include "cli/image_file.h"
#include "cli/interrupt.h"
#include "cli/progress_display.h"
#include "cli/run_report.h"
#include "engine/bench/benchmark_session.h"
#include "history/history_notice.h"
#include "history/history_store.h"
#include "history/run_record.h"
#include "sysinfo/cpu_usage_monitor.h"
#include "sysinfo/logical_processors.h"
#include "sysinfo/package_energy.h"

namespace quilvane {

namespace {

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
