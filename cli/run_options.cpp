/*
 * Turns the argument words of `run` into a RunOptions or a one-line error. parse_run_options
 * matches the words against the option table, then passes one RunOptions through three readers and
 * a last check of combinations, which needs the values the readers stored. Each step answers with
 * a string, empty for success, and the first error ends the work. Numbers go through two strict
 * parsers that accept a text only when the whole of it is a number in range.
 */
#include "cli/run_options.h"

#include "cli/command_usage.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <utility>

#include "engine/bench/scaling_plan.h"

namespace quilvane {

// Compared field by field, so swapped width and height differ although the pixel count is equal. A
// new BenchConfig field that alters the image has to be compared here too, or a run that changes
// it would still count as standard.
bool differs_in_shape(const BenchConfig& shape, const BenchConfig& standard) {
    return shape.width != standard.width || shape.height != standard.height ||
           shape.samples_per_pixel != standard.samples_per_pixel ||
           shape.max_depth != standard.max_depth || shape.tile_size != standard.tile_size;
}

// Judged by values, not by which flags were given: a shape flag that repeats the benchmark's own
// number leaves the run standard.
bool RunOptions::custom() const {
    return differs_in_shape(shape, benchmark_config(1));
}

std::optional<double> parse_positive_decimal(const std::string& text) {
    double value = 0.0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // from_chars stops at the first character it cannot use, so `5x` is caught by ptr falling
    // short of end. It also reads `inf` and `nan` as numbers, which is why the value must be
    // finite. Exponents are accepted: `1e3` gives 1000.
    if (text.empty() || ec != std::errc{} || ptr != end || !std::isfinite(value) || value <= 0.0) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::int32_t> parse_positive(const std::string& text) {
    std::int32_t value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // `2147483648` fails through ec (out of range) and `12abc` through ptr. `-5` parses well and
    // is stopped only by the sign test, as is `0`.
    if (text.empty() || ec != std::errc{} || ptr != end || value <= 0) {
        return std::nullopt;
    }
    return value;
}

// Meant for a text parse_positive has refused: digits that are not all zeros can then only have
// been out of range. `000` has no other digit, so it gets the "at least 1" message.
std::string positive_number_error(const std::string& flag, const std::string& text) {
    const bool digits_only = !text.empty() &&
                             text.find_first_not_of("0123456789") == std::string::npos &&
                             text.find_first_not_of('0') != std::string::npos;
    if (digits_only) {
        return flag + " is too large: " + text + " (at most 2147483647)";
    }
    return flag + " needs a whole number of at least 1, not '" + text + "'";
}

std::string run_usage() {
    return command_usage("run");
}

namespace {

// The length test must come first, as the unsigned subtraction would wrap for a text shorter than
// the suffix.
bool ends_with(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// An existing path that is neither a regular file nor a folder: a device, a pipe.
bool names_device_or_pipe(const std::string& path) {
    // The error_code overload keeps a bad path from throwing. A path that does not exist gives
    // false, so a new file still needs a known ending.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    return !error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
           !std::filesystem::is_directory(status);
}

}  // namespace

bool writes_to_standard_output(const std::string& image_path) {
    if (image_path.empty()) {
        return false;
    }
    if (image_path == "/dev/stdout" || image_path == "/dev/fd/1" ||
        image_path == "/proc/self/fd/1") {
        return true;
    }
    // Another name of the same file (a link to the terminal, say).
    std::error_code error;
    // Compares the files the names resolve to, so with output redirected to `out.png`, the path
    // `out.png` counts as standard output as well. A failed lookup, such as a missing file, means
    // no.
    return std::filesystem::equivalent(image_path, "/dev/stdout", error) && !error;
}

// Fields whose flag is absent keep the value the caller put in. Values are stored as they are
// read, so after an error `shape` may be partly changed and should be dropped, as
// parse_run_options does.
std::string read_shape_options(const ReadArguments& read, BenchConfig& shape) {
    const std::pair<const char*, std::int32_t*> numbers[] = {
        {"--width", &shape.width},           {"--height", &shape.height},
        {"--spp", &shape.samples_per_pixel}, {"--depth", &shape.max_depth},
        {"--tile", &shape.tile_size},
    };
    for (const auto& [flag, target] : numbers) {
        if (const std::string* text = read.value(flag)) {
            const auto n = parse_positive(*text);
            if (!n) {
                return positive_number_error(flag, *text);
            }
            *target = *n;
        }
    }
    if (shape.max_depth > 1000) {
        return "--depth is at most 1000";
    }
    // The whole image must fit the 32-bit pixel arithmetic of the renderer.
    if (std::int64_t{shape.width} * shape.height > 16384LL * 16384LL) {
        // The limit is on the product, not on each side: 32768 x 8192 is exactly 16384 x 16384
        // pixels and passes. Widening to 64 bits before multiplying keeps two large sides from
        // overflowing.
        return "the image is too large (at most 16384 x 16384 pixels)";
    }
    return {};
}

const std::vector<OptionSpec>& run_option_specs() {
    return command_options("run");
}

namespace {

// --mode, --runs, --max-minutes and --threads into `o`; the one-line error, or empty.
std::string read_which_runs(const ReadArguments& read, RunOptions& o) {
    if (const std::string* mode = read.value("--mode")) {
        if (*mode == "both") {
            o.mode = RunMode::both;
        } else if (const std::optional<BenchMode> one = parse_bench_mode(*mode)) {
            o.mode = *one == BenchMode::single ? RunMode::single : RunMode::multi;
        } else {
            return "unknown mode '" + *mode + "' (use single, multi or both)";
        }
    }
    if (const std::string* runs = read.value("--runs")) {
        if (*runs == "auto") {
            // `runs` keeps its default of 1 here, so code that looks at the count has to test
            // runs_auto first.
            o.runs_auto = true;
        } else {
            const auto n = parse_positive(*runs);
            if (!n) {
                return positive_number_error("--runs", *runs);
            }
            o.runs = *n;
        }
    }
    if (const std::string* text = read.value("--max-minutes")) {
        const auto minutes = parse_positive_decimal(*text);
        // 10080 minutes are 7 x 24 x 60, and exactly that many are still accepted.
        if (!minutes || *minutes > 10080.0) {
            return "--max-minutes needs a number of minutes above 0 and at most a week, not '" +
                   *text + "'";
        }
        o.max_minutes = *minutes;
    }
    if (const std::string* text = read.value("--threads")) {
        const auto n = parse_positive(*text);
        if (!n) {
            return positive_number_error("--threads", *text);
        }
        // Zero cannot be typed, so the hardware count is had only by leaving the flag out. The
        // upper limit is checked later, in refused_combination.
        o.multi_threads = *n;
    }
    return {};
}

// --image, --server, --ca-file and the flags into `o`; the one-line error, or empty.
std::string read_where_results_go(const ReadArguments& read, RunOptions& o) {
    // Endings are compared exactly, so `a.PNG` is refused unless it names a device. The file
    // system is asked only about names without either ending.
    if (const std::string* image = read.value("--image")) {
        if (image->empty()) {
            return "--image needs a file name";
        }
        // A device or a pipe takes the image as it comes (binary PPM); a file
        // needs the name of its format.
        if (!ends_with(*image, ".png") && !ends_with(*image, ".ppm") &&
            !names_device_or_pipe(*image) && !writes_to_standard_output(*image)) {
            return "--image must name a .png or .ppm file or a device such as /dev/stdout, not '" +
                   *image + "'";
        }
        o.image_path = *image;
    }
    if (const std::string* server = read.value("--server")) {
        if (server->empty()) {
            return "--server needs HOST[:PORT]";
        }
        o.server = *server;
    }
    if (const std::string* ca_file = read.value("--ca-file")) {
        if (ca_file->empty()) {
            return "--ca-file needs a PEM file";
        }
        o.ca_file = *ca_file;
    }
    o.json = read.has("--json");
    o.record_history = !read.has("--no-history");
    o.submit = !read.has("--no-submit");
    return {};
}

// Options that would change nothing are refused rather than silently ignored, and
// the JSON document and the image cannot share standard output.
std::string refused_combination(const ReadArguments& read, const RunOptions& o) {
    if (o.multi_threads > kMaxRunThreads) {
        return "--threads is at most 4096";
    }
    // Asks whether the flag was given, since max_minutes has a default and its value cannot tell.
    if (read.has("--max-minutes") && !o.runs_auto) {
        return "--max-minutes limits --runs auto only; without it the runs are counted";
    }
    if (read.has("--threads") && o.mode == RunMode::single) {
        return "--threads sets the multi-core run's threads; --mode single runs one thread";
    }
    if (o.json && writes_to_standard_output(o.image_path)) {
        return "--json and --image " + o.image_path +
               " both write to standard output; write the image to a file";
    }
    return {};
}

}  // namespace

ParsedRunOptions parse_run_options(const std::vector<std::string>& args) {
    const ReadArguments read = read_arguments(run_option_specs(), args);
    if (!read.error.empty()) {
        return {std::nullopt, read.error};
    }
    RunOptions o;
    // Starting from the benchmark's own shape makes a run without shape flags standard, as
    // custom() compares with the same configuration.
    o.shape = benchmark_config(1);
    // Each step only when those before it found nothing wrong: the first error is said.
    std::string error = read_which_runs(read, o);
    if (error.empty()) {
        error = read_shape_options(read, o.shape);
    }
    if (error.empty()) {
        error = read_where_results_go(read, o);
    }
    if (error.empty()) {
        error = refused_combination(read, o);
    }
    if (!error.empty()) {
        return {std::nullopt, error};
    }
    return {o, {}};
}

}  // namespace quilvane
