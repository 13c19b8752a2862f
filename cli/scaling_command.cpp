/*
 * Measures one image at a series of thread counts and reports time, score, speed-up and efficiency
 * for each. The overload without an environment checks the arguments, probes the machine and hands
 * over to the other one, which parses the same arguments again and drives a ScalingSession. The
 * session is started once and then polled from this thread. Each result poll() returns is printed
 * and recorded straight away, while the JSON report is built after the session has stopped being
 * busy.
 */
#include "cli/scaling_command.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>

#include "cli/command_usage.h"
#include "cli/exit_codes.h"
#include "cli/interrupt.h"
#include "cli/run_command.h"
#include "cli/run_options.h"
#include "engine/bench/scaling_session.h"
#include "history/history_store.h"
#include "history/run_record.h"
#include "sysinfo/logical_processors.h"
#include "sysinfo/system_info.h"
#include "sysinfo/system_run_clocks.h"
#include "version/program_version.h"

namespace quilvane {

namespace {

struct ScalingOptions {
    bool json = false;
    std::int32_t max_threads = 0;
    bool record_history = true;
};

std::optional<ScalingOptions> parse_scaling_options(const std::vector<std::string>& args,
                                                    std::string& error) {
    // Without --max, max_threads stays 0. A value given by the user must be at least 1, so 0 keeps
    // its meaning of "no limit given".
    const ReadArguments read = read_arguments(scaling_option_specs(), args);
    if (!read.error.empty()) {
        error = read.error;
        return std::nullopt;
    }
    ScalingOptions o;
    o.json = read.has("--json");
    o.record_history = !read.has("--no-history");
    if (const std::string* text = read.value("--max")) {
        const auto n = parse_positive(*text);
        if (!n) {
            error = "--max needs a whole number of threads of at least 1";
            return std::nullopt;
        }
        o.max_threads = *n;
    }
    return o;
}

// Efficiency is held as a fraction, so 0.875 is shown as 87.5%. snprintf cuts the line at 199
// characters instead of writing past the buffer.
std::string point_line(const ScalingPoint& p, const BenchResult& r) {
    char line[200];
    std::snprintf(line, sizeof line, "%7d  %9.3f  %7d  %7.2fx  %9.1f%%  %s%s", p.threads, p.seconds,
                  p.score, p.speedup, p.efficiency * 100.0, validity_text(r).c_str(),
                  p.shares_cores ? "  (threads share cores)" : "");
    return line;
}

}  // namespace

const std::vector<OptionSpec>& scaling_option_specs() {
    return command_options("scaling");
}

std::string scaling_usage() {
    return command_usage("scaling");
}

int run_scaling_command(const std::vector<std::string>& args, const ScalingEnvironment& env,
                        std::ostream& out, std::ostream& err) {
    std::string error;
    const std::optional<ScalingOptions> options = parse_scaling_options(args, error);
    if (!options) {
        err << "quilvane-cli: scaling: " << error << '\n' << scaling_usage();
        return kExitBadArguments;
    }
    const std::int32_t logical =
        env.logical_processors > 0 ? env.logical_processors : logical_processor_count();
    // With --json the document must be the sole output on `out`, so the heading is left out here
    // and the point lines are left out in the loop.
    if (!options->json) {
        out << "Thread scaling: " << logical << " logical processors, ";
        out << (env.physical_cores > 0 ? std::to_string(env.physical_cores) : "unknown")
            << " physical cores";
        const std::string classes = core_classes_text(env.classes);
        if (!classes.empty()) {
            out << " (" << classes << ")";
        }
        out << "\nthreads    seconds    score  speed-up  efficiency\n" << std::flush;
    }
    // Stays empty under --no-history, which is what the loop tests before recording a point.
    // Otherwise the store is loaded before the first point is added to it.
    std::optional<HistoryStore> history;
    if (options->record_history) {
        history.emplace(env.history_path.empty() ? HistoryStore() : HistoryStore(env.history_path));
        history->load();
    }
    // The Ctrl-C handler is installed only when the environment brings no callback of its own, so
    // a test with a callback leaves signal handling alone.
    std::function<bool()> interrupted = env.interrupted;
    if (!interrupted) {
        install_interrupt_handler();
        interrupted = interrupt_requested;
    }
    ScalingSettings settings;
    settings.shape = env.shape;
    settings.reference = env.reference;
    settings.logical_processors = logical;
    settings.physical_cores = env.physical_cores;
    settings.max_threads = options->max_threads;
    settings.clocks = env.clocks;
    ScalingSession session;
    session.start(settings);
    bool any_invalid = false;
    while (session.busy()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // stop() does not leave the loop: polling goes on until the session is no longer busy, and
        // a result that still arrives is printed and recorded like the others.
        if (interrupted()) {
            session.stop();
        }
        const std::optional<BenchResult> r = session.poll();
        if (!r) {
            continue;
        }
        // One point that doesn't count is remembered for the exit code, but the series goes on to
        // the next thread count.
        any_invalid = any_invalid || !run_counts(*r);
        if (!options->json) {
            // Relies on poll() having appended the point that belongs to the result it just
            // returned, so back() is that result's partner.
            out << point_line(session.points().back(), *r) << std::endl;
        }
        if (history) {
            record_scaling_point(*r, env.cpu_name, *history);
        }
    }
    // Judged by missing points, not by the interrupt itself: 3 points for 5 planned thread counts
    // mean cancelled, while a Ctrl-C noticed after the last point is in changes nothing.
    const bool cancelled = session.points().size() < session.thread_counts().size();
    if (cancelled) {
        err << "Cancelled: the scaling run stopped at " << session.current_threads()
            << " threads.\n";
    }
    const std::vector<ScalingPoint>& points = session.points();
    const std::vector<BenchResult>& results = session.results();
    if (options->json) {
        nlohmann::json list = nlohmann::json::array();
        // Points and results are read with the same index, so the two lists must keep equal length
        // and order.
        for (std::size_t i = 0; i < points.size(); ++i) {
            const ScalingPoint& p = points[i];
            list.push_back({{"threads", p.threads},
                            {"time_seconds", p.seconds},
                            {"score", p.score},
                            {"speedup", p.speedup},
                            {"efficiency", p.efficiency},
                            {"shares_cores", p.shares_cores},
                            {"valid", results[i].valid ? nlohmann::json(*results[i].valid)
                                                       : nlohmann::json(nullptr)},
                            {"timer_ok", results[i].timer_ok},
                            {"busy", results[i].busy}});
        }
        // The points measured before a Ctrl-C are reported all the same.
        nlohmann::json report = {{"logical_processors", logical},
                                 {"physical_cores", env.physical_cores},
                                 {"points", list},
                                 {"interrupted", cancelled},
                                 {"program_version", program_version()}};
        // These two keys are present only when performance processors were counted; readers of the
        // report must treat them as optional.
        if (env.classes.performance > 0) {
            report["performance_processors"] = env.classes.performance;
            report["efficiency_processors"] = env.classes.efficiency;
        }
        // The replace handler writes U+FFFD for bytes that aren't valid UTF-8, where the default
        // handler would throw and lose the report.
        out << report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << std::endl;
    }
    // Interruption outranks an invalid point: a cancelled run returns kExitInterrupted even when
    // an earlier point failed its check.
    if (cancelled) {
        return kExitInterrupted;
    }
    return any_invalid ? kExitInvalidResult : kExitOk;
}

int run_scaling_command(const std::vector<std::string>& args, std::ostream& out,
                        std::ostream& err) {
    std::string error;
    // Only the error matters here and the parsed options are dropped. Checking before the probe
    // lets a mistyped command fail at once.
    if (!parse_scaling_options(args, error)) {
        err << "quilvane-cli: scaling: " << error << '\n' << scaling_usage();
        return kExitBadArguments;
    }
    ScalingEnvironment env;
    const SystemInfo info = probe_system_info();
    env.physical_cores = info.physical_cores;
    env.cpu_name = info.cpu_name;
    env.classes = read_core_classes();
    env.clocks = system_run_clocks();
    return run_scaling_command(args, env, out, err);
}

}  // namespace quilvane
