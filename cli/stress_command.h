#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/argument_reader.h"
#include "engine/bench/stress_session.h"

namespace quilvane {

// The longest stress test the options take: a week.
inline constexpr double kMaxStressMinutes = 10080.0;

// Said before the loops when --inject-fault is given: an UNSTABLE verdict is
// then the check at work, not the processor's fault.
inline constexpr const char* kFaultInjectedText =
    "Fault injected (--inject-fault): one bit of the first loop's image is flipped on purpose";

// What `quilvane-cli stress` was asked to do.
struct StressOptions {
    double minutes = 10.0;     // --minutes, or --seconds / 60
    bool in_seconds = false;   // given as --seconds: said in seconds
    std::int32_t threads = 0;  // 0: the hardware-concurrency count
    bool json = false;
    bool inject_fault = false;
    // --width, --height, --spp, --depth, --tile: another image than the
    // benchmark's, checked against a first render of it on this machine.
    std::optional<BenchConfig> custom_shape;
};

struct ParsedStressOptions {
    std::optional<StressOptions> options;
    std::string error;  // one line, when options is empty
};

// The options of `stress`, with their help.
const std::vector<OptionSpec>& stress_option_specs();

ParsedStressOptions parse_stress_options(const std::vector<std::string>& args);

// What the stress command runs on. Tests shrink the image and the minute.
struct StressEnvironment {
    BenchConfig shape = benchmark_config(1);
    ReferenceDigests reference = benchmark_reference();
    std::int64_t minute_ns = 60'000'000'000;
    std::function<StressSensorSample()> sensors;  // empty: every reading n/a
    std::function<bool()> interrupted;            // empty: Ctrl-C
    std::int32_t poll_ms = 100;
    bool progress_on_terminal = false;  // the loop in progress redrawn on `err`
    int terminal_columns = 80;
};

// Runs the stability test and prints a line per loop, then the verdict and the score
// drift. Exit codes: 0 stable, 3 unstable, 130 interrupted (after the summary).
int run_stress_command(const StressOptions& options, const StressEnvironment& env,
                       std::ostream& out, std::ostream& err);

// The command's usage, from command_usages().
std::string stress_usage();

}  // namespace quilvane
