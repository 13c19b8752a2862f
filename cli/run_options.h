#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/argument_reader.h"
#include "cli/command_usage.h"  // shape_option_specs
#include "engine/bench/bench_config.h"

namespace quilvane {

enum class RunMode { single, multi, both };

// What `quilvane-cli run` was asked to do.
struct RunOptions {
    RunMode mode = RunMode::both;
    std::int32_t multi_threads = 0;  // 0: the hardware-concurrency count
    std::int32_t runs = 1;
    // --runs auto: repeat each test until its median is known within ±1 %, at most
    // ten runs or --max-minutes for the whole command.
    bool runs_auto = false;
    double max_minutes = 15.0;
    BenchConfig shape;  // samples, depth, tile and image size; threads unused
    std::string image_path;
    bool json = false;
    bool record_history = true;
    bool submit = true;
    std::string server;   // HOST[:PORT], empty for the built-in leaderboard
    std::string ca_file;  // extra trusted PEM for --server

    // Any parameter other than the benchmark's fixed ones makes the run custom: it is
    // printed, never recorded or submitted (differs_in_shape against the fixed shape).
    bool custom() const;
};

// True when `shape` renders another image than `standard`: size, samples, depth or
// tile size (the thread count never changes the image).
bool differs_in_shape(const BenchConfig& shape, const BenchConfig& standard);

struct ParsedRunOptions {
    std::optional<RunOptions> options;
    std::string error;  // one line, when options is empty
};

// The options of `run`, with their help.
const std::vector<OptionSpec>& run_option_specs();

// Parses the arguments after the command word.
ParsedRunOptions parse_run_options(const std::vector<std::string>& args);

// Reads those options into `shape`; the one-line error, or empty.
std::string read_shape_options(const ReadArguments& read, BenchConfig& shape);

// True when `image_path` names this process's standard output (/dev/stdout and
// its other names).
bool writes_to_standard_output(const std::string& image_path);

// Parses a positive finite decimal number; nothing for anything else.
std::optional<double> parse_positive_decimal(const std::string& text);

// Parses a whole positive number; nothing for anything else (signs, junk, overflow, 0).
std::optional<std::int32_t> parse_positive(const std::string& text);

// "--flag needs a whole number of at least 1, not 'x'", or for a number beyond
// parse_positive's range, that it is too large.
std::string positive_number_error(const std::string& flag, const std::string& text);

// The command's usage, from command_usages().
std::string run_usage();

}  // namespace quilvane
