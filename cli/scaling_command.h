#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/argument_reader.h"
#include "engine/bench/bench_config.h"
#include "engine/bench/run_clocks.h"
#include "engine/bench/tile_digest.h"
#include "sysinfo/core_classes.h"

namespace quilvane {

// What `quilvane-cli scaling` runs on. Tests shrink the image.
struct ScalingEnvironment {
    BenchConfig shape = benchmark_config(1);
    ReferenceDigests reference = benchmark_reference();
    std::int32_t logical_processors = 0;  // 0: the hardware-concurrency count
    std::int32_t physical_cores = 0;      // 0: unknown
    CoreClasses classes;
    std::string cpu_name;
    std::string history_path;  // empty: where the history store's location rule puts it
    bool record_history = true;
    RunClocks clocks;
    std::function<bool()> interrupted;  // empty: Ctrl-C
};

// `quilvane-cli scaling [--json] [--max N] [--no-history]`: the benchmark's image at
// 1, 2, 4, … threads; a line per point with time, score, speed-up and efficiency.
// Each point is kept in the history as type "scaling" and never submitted. Exit
// codes: 0 done, 2 bad arguments, 3 a point computed a wrong image or failed its
// timer check, 130 interrupted (with --json after the points measured so far, marked
// "interrupted": true).
int run_scaling_command(const std::vector<std::string>& args, const ScalingEnvironment& env,
                        std::ostream& out, std::ostream& err);

// The options of `scaling`, with their help.
const std::vector<OptionSpec>& scaling_option_specs();

// The same on this machine.
int run_scaling_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The command's usage, from command_usages().
std::string scaling_usage();

}  // namespace quilvane
