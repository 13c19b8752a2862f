#include "cli/run_options.h"

#include <charconv>
#include <cmath>
#include <utility>

#include "engine/bench/scaling_plan.h"

namespace quilvane {

bool differs_in_shape(const BenchConfig& shape, const BenchConfig& standard) {
    return shape.width != standard.width || shape.height != standard.height ||
           shape.samples_per_pixel != standard.samples_per_pixel ||
           shape.max_depth != standard.max_depth || shape.tile_size != standard.tile_size;
}

bool RunOptions::custom() const {
    return differs_in_shape(shape, benchmark_config(1));
}

std::optional<double> parse_positive_decimal(const std::string& text) {
    double value = 0.0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    const auto [ptr, ec] = std::from_chars(begin, end, value);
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
    if (text.empty() || ec != std::errc{} || ptr != end || value <= 0) {
        return std::nullopt;
    }
    return value;
}

std::string positive_number_error(const std::string& flag, const std::string& text) {
    const bool digits_only = !text.empty() &&
                             text.find_first_not_of("0123456789") == std::string::npos &&
                             text.find_first_not_of('0') != std::string::npos;
    if (digits_only) {
        return flag + " is too large: " + text + " (at most 2147483647)";
    }
    return flag + " needs a whole number of at least 1, not '" + text + "'";
}

const char* run_usage() {
    return "usage: quilvane-cli [run] [--mode single|multi|both] [--threads N]\n"
           "                    [--runs K|auto] [--max-minutes M]\n"
           "                    [--width W] [--height H] [--spp S] [--depth D] [--tile T]\n"
           "                    [--image FILE.png|FILE.ppm] [--json] [--no-history] [--no-submit]\n"
           "                    [--server HOST[:PORT]] [--ca-file PEM]\n"
           "       quilvane-cli stress [--minutes M] [--threads N] [--json] [--inject-fault]\n"
           "       quilvane-cli scaling [--json] [--max N] [--no-history]\n"
           "       quilvane-cli history [--json | --csv] | delete N\n"
           "       quilvane-cli sysinfo [--json]\n"
           "       quilvane-cli digests [--threads N] | --check K\n"
           "       quilvane-cli machine-id [--reset]\n"
           "       quilvane-cli leaderboard [--type single|multi] [--json] [--server HOST[:PORT]]"
           " [--ca-file PEM]\n"
           "       quilvane-cli config [submit on|off]\n"
           "       quilvane-cli help [COMMAND]\n"
           "       quilvane-cli --version\n";
}

namespace {

bool ends_with(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

const std::vector<OptionSpec>& run_option_specs() {
    const BenchConfig fixed = benchmark_config(1);
    const auto standard = [](std::int32_t value) { return " (" + std::to_string(value) + ")"; };
    static const std::vector<OptionSpec> specs = {
        {"--mode", "single|multi|both", "which runs: single-core, multi-core or both (both)", ""},
        {"--threads", "N", "threads of the multi-core run (every logical processor)", ""},
        {"--runs", "K|auto",
         "runs of each mode; several print a median, min, max and spread; auto repeats until "
         "the median is known within 1 % (1)",
         ""},
        {"--max-minutes", "M", "with --runs auto: stop adding runs after M minutes in all (15)",
         ""},
        {"--width", "W", "image width" + standard(fixed.width) + "; any shape change: custom", ""},
        {"--height", "H", "image height" + standard(fixed.height), ""},
        {"--spp", "S", "samples per pixel" + standard(fixed.samples_per_pixel), ""},
        {"--depth", "D", "bounces per path, at most 1000" + standard(fixed.max_depth), ""},
        {"--tile", "T", "tile size in pixels" + standard(fixed.tile_size), ""},
        {"--image", "FILE", "write the last run's image (.png or .ppm) once the runs are done",
         "--image needs a file name"},
        {"--json", "", "print the results as one JSON document", ""},
        {"--no-history", "", "do not record the runs in the history", ""},
        {"--no-submit", "", "do not submit the runs to the leaderboard", ""},
        {"--server", "HOST[:PORT]", "the leaderboard to submit to", "--server needs HOST[:PORT]"},
        {"--ca-file", "PEM", "also trust the certificates of this PEM file",
         "--ca-file needs a PEM file"},
    };
    return specs;
}

ParsedRunOptions parse_run_options(const std::vector<std::string>& args) {
    const ReadArguments read = read_arguments(run_option_specs(), args);
    if (!read.error.empty()) {
        return {std::nullopt, read.error};
    }
    RunOptions o;
    o.shape = benchmark_config(1);
    if (const std::string* mode = read.value("--mode")) {
        if (*mode == "both") {
            o.mode = RunMode::both;
        } else if (const std::optional<BenchMode> one = parse_bench_mode(*mode)) {
            o.mode = *one == BenchMode::single ? RunMode::single : RunMode::multi;
        } else {
            return {std::nullopt, "unknown mode '" + *mode + "' (use single, multi or both)"};
        }
    }
    const std::pair<const char*, std::int32_t*> numbers[] = {
        {"--threads", &o.multi_threads}, {"--width", &o.shape.width},
        {"--height", &o.shape.height},   {"--spp", &o.shape.samples_per_pixel},
        {"--depth", &o.shape.max_depth}, {"--tile", &o.shape.tile_size},
    };
    if (const std::string* runs = read.value("--runs")) {
        if (*runs == "auto") {
            o.runs_auto = true;
        } else {
            const auto n = parse_positive(*runs);
            if (!n) {
                return {std::nullopt, positive_number_error("--runs", *runs)};
            }
            o.runs = *n;
        }
    }
    if (const std::string* text = read.value("--max-minutes")) {
        const auto minutes = parse_positive_decimal(*text);
        if (!minutes || *minutes > 10080.0) {
            return {std::nullopt,
                    "--max-minutes needs a number of minutes above 0 and at most a week, not '" +
                        *text + "'"};
        }
        o.max_minutes = *minutes;
    }
    for (const auto& [flag, target] : numbers) {
        if (const std::string* text = read.value(flag)) {
            const auto n = parse_positive(*text);
            if (!n) {
                return {std::nullopt, positive_number_error(flag, *text)};
            }
            *target = *n;
        }
    }
    if (const std::string* image = read.value("--image")) {
        if (image->empty()) {
            return {std::nullopt, "--image needs a file name"};
        }
        if (!ends_with(*image, ".png") && !ends_with(*image, ".ppm")) {
            return {std::nullopt, "--image must name a .png or .ppm file, not '" + *image + "'"};
        }
        o.image_path = *image;
    }
    if (const std::string* server = read.value("--server")) {
        if (server->empty()) {
            return {std::nullopt, "--server needs HOST[:PORT]"};
        }
        o.server = *server;
    }
    if (const std::string* ca_file = read.value("--ca-file")) {
        if (ca_file->empty()) {
            return {std::nullopt, "--ca-file needs a PEM file"};
        }
        o.ca_file = *ca_file;
    }
    o.json = read.has("--json");
    o.record_history = !read.has("--no-history");
    o.submit = !read.has("--no-submit");
    if (o.shape.max_depth > 1000) {
        return {std::nullopt, "--depth is at most 1000"};
    }
    if (o.multi_threads > kMaxRunThreads) {
        return {std::nullopt, "--threads is at most 4096"};
    }
    // The whole image must fit the 32-bit pixel arithmetic of the renderer.
    if (std::int64_t{o.shape.width} * o.shape.height > 16384LL * 16384LL) {
        return {std::nullopt, "the image is too large (at most 16384 x 16384 pixels)"};
    }
    return {o, {}};
}

}  // namespace quilvane
