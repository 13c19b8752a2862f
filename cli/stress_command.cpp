/*
 * Renders an image over and over for a set time, checks its tiles against reference digests and
 * reports whether the results stayed right. Parsing turns the arguments into StressOptions; the
 * run then builds StressSettings from them and from the environment, and starts a StressSession.
 * For a custom shape, a first render has to supply the digests before the session starts. The
 * command polls the session, prints loops as they finish and draws progress on `err`, so that
 * `out` carries only results. The session's verdict decides the exit code.
 */
#include "cli/stress_command.h"
#include "cli/exit_codes.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

#include "cli/command_usage.h"
#include "cli/interrupt.h"
#include "cli/progress_display.h"
#include "cli/run_options.h"
#include "engine/bench/benchmark_runner.h"
#include "engine/bench/tile_digest.h"
#include "sysinfo/logical_processors.h"
#include "version/program_version.h"

namespace quilvane {

namespace {

// A missing reading becomes null, so a script can tell it from a measured 0.
nlohmann::json reading_json(const std::optional<double>& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

std::string loop_line(const StressLoop& loop) {
    char line[200];
    std::snprintf(line, sizeof line,
                  "loop %d  seconds=%.3f  score=%d  clock_mhz=%s  temperature_c=%s  "
                  "invalid_tiles=%d",
                  loop.number, loop.seconds, loop.score, reading_text(loop.clock_mhz, 0).c_str(),
                  reading_text(loop.temperature_c, 1).c_str(), loop.invalid_tiles);
    return line;
}

// With a single finished loop, first and last are the same loop and both scores shown are equal.
// The plus flag in the format gives a rise its sign too, as in "+1.5 %".
std::string drift_line(const StressSession& session) {
    const std::vector<StressLoop>& loops = session.loops();
    char line[160];
    if (loops.empty()) {
        std::snprintf(line, sizeof line, "Score drift: n/a (no loop finished)");
    } else {
        std::snprintf(line, sizeof line, "Score drift: %+.1f %% (first loop %d, last loop %d)",
                      session.score_drift_percent(), loops.front().score, loops.back().score);
    }
    return line;
}

std::string count_of(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The verdict over the finished loops, with singulars where they belong.
std::string verdict_line(const StressSession& session) {
    // Counts tiles and loops separately: loops with 0, 3 and 1 invalid tiles give "UNSTABLE: 4
    // invalid tiles in 2 of 3 loops". The result rests on finished loops alone and knows nothing
    // of an interruption.
    std::int64_t invalid = 0;
    std::size_t failed_loops = 0;
    for (const StressLoop& loop : session.loops()) {
        invalid += loop.invalid_tiles;
        failed_loops += loop.invalid_tiles > 0 ? 1 : 0;
    }
    const std::size_t loops = session.loops().size();
    if (invalid == 0) {
        return "STABLE: " + count_of(loops, "loop", "loops") + ", 0 errors";
    }
    return "UNSTABLE: " +
           count_of(static_cast<std::size_t>(invalid), "invalid tile", "invalid tiles") + " in " +
           std::to_string(failed_loops) + " of " + count_of(loops, "loop", "loops");
}

// Drift needs two loops to compare. With fewer, null keeps a script from reading a 0 as a measured
// steady score.
nlohmann::json drift_json(const StressSession& session) {
    return session.loops().size() >= 2 ? nlohmann::json(session.score_drift_percent())
                                       : nlohmann::json(nullptr);
}

const char* verdict_word(StressVerdict verdict) {
    switch (verdict) {
        case StressVerdict::stable:
            return "stable";
        case StressVerdict::unstable:
            return "unstable";
        // Leaves the switch for the return below it, which also gives the function a value on
        // every path.
        case StressVerdict::interrupted:
            break;
    }
    return "interrupted";
}

// "at least 10 minutes", "at least 1.5 minutes", "at least 30 seconds".
std::string duration_text(const StressOptions& options) {
    // The length is stored in minutes whichever option was used, so --seconds 90, kept as 1.5, is
    // multiplied back to "90 seconds". Only an amount of exactly 1 takes the singular.
    const double amount = options.in_seconds ? options.minutes * 60.0 : options.minutes;
    std::ostringstream text;
    text << amount << (options.in_seconds ? " second" : " minute") << (amount == 1.0 ? "" : "s");
    return text.str();
}

// Renders `shape` once to learn the digests every later render of it must
// match; nothing when interrupted.
std::optional<std::vector<std::uint64_t>> first_render_digests(
    const BenchConfig& shape, const std::function<bool()>& interrupted, std::int32_t poll_ms) {
    BenchmarkRunner runner;
    runner.start(shape);
    // A cancel request doesn't end the wait; the runner must stop first. What is returned then
    // hangs on result_ready, not on whether an interrupt was seen.
    while (runner.running.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
        if (interrupted()) {
            runner.request_cancel();
        }
    }
    if (!runner.result_ready.load()) {
        return std::nullopt;
    }
    // The digests are cut by the shape's tile size, so they fit only renders that use the same
    // tile size.
    return image_tile_digests(runner.preview, shape.tile_size);
}

}  // namespace

std::string stress_usage() {
    return command_usage("stress");
}

const std::vector<OptionSpec>& stress_option_specs() {
    return command_options("stress");
}

ParsedStressOptions parse_stress_options(const std::vector<std::string>& args) {
    const ReadArguments read = read_arguments(stress_option_specs(), args, "argument");
    if (!read.error.empty()) {
        return {std::nullopt, read.error};
    }
    StressOptions o;
    o.json = read.has("--json");
    o.inject_fault = read.has("--inject-fault");
    // Both options write to `minutes`, so giving the two together is refused before either value
    // is read.
    if (read.has("--minutes") && read.has("--seconds")) {
        return {std::nullopt, "--minutes and --seconds cannot be combined"};
    }
    if (const std::string* text = read.value("--minutes")) {
        const std::optional<double> minutes = parse_positive_decimal(*text);
        if (!minutes || *minutes > kMaxStressMinutes) {
            return {std::nullopt,
                    "--minutes needs a number of minutes above 0 and at most a week, not '" +
                        *text + "'"};
        }
        o.minutes = *minutes;
    }
    if (const std::string* text = read.value("--seconds")) {
        const std::optional<double> seconds = parse_positive_decimal(*text);
        // The limit is the same week in seconds: 10080 * 60 = 604800, which is itself still
        // accepted.
        if (!seconds || *seconds > kMaxStressMinutes * 60.0) {
            return {std::nullopt,
                    "--seconds needs a number of seconds above 0 and at most a week, not '" +
                        *text + "'"};
        }
        o.minutes = *seconds / 60.0;
        o.in_seconds = true;
    }
    if (const std::string* text = read.value("--threads")) {
        const std::optional<std::int32_t> value = parse_positive(*text);
        if (!value) {
            return {std::nullopt, positive_number_error("--threads", *text)};
        }
        o.threads = *value;
    }
    // Starts from the benchmark's shape, so options that aren't given keep its values.
    BenchConfig shape = benchmark_config(1);
    if (std::string error = read_shape_options(read, shape); !error.empty()) {
        return {std::nullopt, error};
    }
    // Compares the outcome, not which options were given: spelling out the benchmark's own width
    // leaves custom_shape empty, and the built-in reference stays in use.
    if (differs_in_shape(shape, benchmark_config(1))) {
        o.custom_shape = shape;
    }
    return {o, {}};
}

int run_stress_command(const StressOptions& options, const StressEnvironment& env,
                       std::ostream& out, std::ostream& err) {
    StressSettings settings;
    settings.config = options.custom_shape ? *options.custom_shape : env.shape;
    // Set after the shape is copied, so the thread count comes from the option or the processor
    // count and never from the shape.
    settings.config.threads = options.threads > 0 ? options.threads : logical_processor_count();
    settings.reference = env.reference;
    // Scaled by the environment's minute: 1.5 minutes at 60,000,000,000 ns make 90,000,000,000 ns.
    // A shorter minute shrinks the test without touching the options. The week's limit comes to
    // about 6.05e14 ns, well within 64 bits.
    settings.duration_ns =
        static_cast<std::int64_t>(options.minutes * static_cast<double>(env.minute_ns));
    settings.inject_fault = options.inject_fault;
    settings.sensors = env.sensors;

    std::function<bool()> interrupted = env.interrupted;
    if (!interrupted) {
        install_interrupt_handler();
        interrupted = interrupt_requested;
    }
    if (!options.json) {
        out << "Stability test: "
            << count_of(static_cast<std::size_t>(settings.config.threads), "thread", "threads")
            << ", at least " << duration_text(options) << ", every image checked tile by tile"
            << std::endl;
        if (options.inject_fault) {
            out << kFaultInjectedText << std::endl;
        }
    }
    // Declared outside the block below so the digests live as long as the session, however the
    // reference holds on to them.
    std::vector<std::uint64_t> own_digests;
    if (options.custom_shape) {
        // No built-in digests for this image: a first render on this machine is
        // the reference the loops are checked against.
        if (!options.json) {
            out << "Custom image " << settings.config.width << "x" << settings.config.height << ", "
                << settings.config.samples_per_pixel
                << " spp: checked against a first render of it on this machine" << std::endl;
        }
        // Uses the settings' final configuration, thread count included. An interrupt here ends
        // the command before a session exists, so even with --json there is no document, just the
        // message on `err`.
        auto digests = first_render_digests(settings.config, interrupted, env.poll_ms);
        if (!digests) {
            err << "quilvane-cli: stress: interrupted\n";
            return kExitInterrupted;
        }
        own_digests = std::move(*digests);
        settings.reference = {settings.config, own_digests};
    }

    StressSession session;
    session.start(settings);
    const auto started = std::chrono::steady_clock::now();
    std::size_t printed = 0;
    bool progress_drawn = false;
    // Returns to the start of the line and erases it, but only if progress was drawn; `err` gets
    // no escape codes when progress is off.
    const auto clear_progress = [&] {
        if (progress_drawn) {
            err << "\r\x1b[2K" << std::flush;
            progress_drawn = false;
        }
    };
    while (session.running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(env.poll_ms));
        // Leaves at once without another poll, so a loop that finished since the last poll isn't
        // fetched by this function.
        if (interrupted()) {
            session.stop();
            break;
        }
        session.poll();
        // The progress line is erased before a loop line is written, since both streams may share
        // one terminal and the text would run together.
        if (!options.json && printed < session.loops().size()) {
            clear_progress();
        }
        // `printed` is the index of the next loop to show, so several loops that finish between
        // two polls are each printed once and in order.
        for (; !options.json && printed < session.loops().size(); ++printed) {
            out << loop_line(session.loops()[printed]) << std::endl;
        }
        // Asks running() again because the poll above may have ended the session, and then there
        // is no next loop to draw.
        if (env.progress_on_terminal && session.running()) {
            // The loop in progress, redrawn in place: its tiles and the time so far.
            const std::string label = "loop " + std::to_string(session.loops().size() + 1) + "  ";
            const double elapsed =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            // The label takes its share of the width first: in 80 columns, "loop 1" with its two
            // spaces leaves 72 for the progress text.
            err << "\r\x1b[2K" << label
                << progress_line(session.tiles_done(), session.tiles_total(), elapsed,
                                 env.terminal_columns - static_cast<int>(label.size()))
                << std::flush;
            progress_drawn = true;
        }
    }
    clear_progress();

    const StressVerdict verdict = session.verdict();
    if (options.json) {
        nlohmann::json loops = nlohmann::json::array();
        for (const StressLoop& loop : session.loops()) {
            loops.push_back({{"seconds", loop.seconds},
                             {"score", loop.score},
                             {"clock_mhz", reading_json(loop.clock_mhz)},
                             {"temperature_c", reading_json(loop.temperature_c)},
                             {"invalid_tiles", loop.invalid_tiles}});
        }
        out << nlohmann::json{{"loops", loops},
                              {"verdict", verdict_word(verdict)},
                              {"fault_injected", options.inject_fault},
                              {"score_drift_percent", drift_json(session)},
                              {"threads", settings.config.threads},
                              {"minutes", options.minutes},
                              {"custom", options.custom_shape.has_value()},
                              {"program_version", program_version()}}
                   .dump(2)
            << std::endl;
    } else if (session.loops().empty() && verdict == StressVerdict::interrupted) {
        out << "Interrupted before the first loop finished: no verdict." << std::endl;
    } else {
        if (verdict == StressVerdict::interrupted) {
            out << "Interrupted: the loop in progress is not counted." << std::endl;
        }
        // After an interruption this still says STABLE or UNSTABLE for the finished loops, whereas
        // the JSON verdict and the exit code follow the session's verdict.
        out << verdict_line(session) << '\n' << drift_line(session) << std::endl;
        if (options.inject_fault && verdict == StressVerdict::unstable) {
            out << "(the fault was injected with --inject-fault: the check works)" << std::endl;
        }
    }
    // Comes after the summary, so an interrupted test still shows what it measured before the exit
    // code is returned.
    if (verdict == StressVerdict::interrupted) {
        err << "quilvane-cli: stress: interrupted\n";
        return kExitInterrupted;
    }
    return verdict == StressVerdict::unstable ? kExitInvalidResult : kExitOk;
}

}  // namespace quilvane
