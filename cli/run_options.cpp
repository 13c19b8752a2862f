#include "cli/run_options.h"

#include <charconv>
#include <cmath>

namespace quilvane {

bool RunOptions::custom() const {
    const BenchConfig fixed = benchmark_config(1);
    return shape.width != fixed.width || shape.height != fixed.height ||
           shape.samples_per_pixel != fixed.samples_per_pixel ||
           shape.max_depth != fixed.max_depth || shape.tile_size != fixed.tile_size;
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

const char* run_usage() {
    return "usage: quilvane-cli [run] [--mode single|multi|both] [--threads N]\n"
           "                    [--runs K|auto] [--max-minutes M]\n"
           "                    [--width W] [--height H] [--spp S] [--depth D] [--tile T]\n"
           "                    [--image FILE.png|FILE.ppm] [--json] [--no-history] [--no-submit]\n"
           "                    [--server HOST[:PORT]] [--ca-file PEM]\n"
           "       quilvane-cli stress [--minutes M] [--threads N] [--json] [--inject-fault]\n"
           "       quilvane-cli scaling [--json] [--max N] [--no-history]\n"
           "       quilvane-cli history [--json]\n"
           "       quilvane-cli sysinfo [--json]\n"
           "       quilvane-cli leaderboard [--type single|multi] [--json] [--server HOST[:PORT]]"
           " [--ca-file PEM]\n"
           "       quilvane-cli --version\n";
}

namespace {

bool ends_with(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

ParsedRunOptions parse_run_options(const std::vector<std::string>& args) {
    RunOptions o;
    o.shape = benchmark_config(1);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& flag = args[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) {
                return std::nullopt;
            }
            return args[++i];
        };
        auto number = [&](std::int32_t& out) -> std::string {
            const auto text = value();
            if (!text) {
                return flag + " needs a value";
            }
            const auto n = parse_positive(*text);
            if (!n) {
                return flag + " needs a whole number of at least 1, not '" + *text + "'";
            }
            out = *n;
            return {};
        };
        std::string error;
        if (flag == "--mode") {
            const auto text = value();
            if (!text) {
                error = "--mode needs a value";
            } else if (*text == "single") {
                o.mode = RunMode::single;
            } else if (*text == "multi") {
                o.mode = RunMode::multi;
            } else if (*text == "both") {
                o.mode = RunMode::both;
            } else {
                error = "unknown mode '" + *text + "' (use single, multi or both)";
            }
        } else if (flag == "--threads") {
            error = number(o.multi_threads);
        } else if (flag == "--runs") {
            if (i + 1 < args.size() && args[i + 1] == "auto") {
                ++i;
                o.runs_auto = true;
            } else {
                o.runs_auto = false;
                error = number(o.runs);
            }
        } else if (flag == "--max-minutes") {
            const auto text = value();
            const auto minutes = text ? parse_positive_decimal(*text) : std::nullopt;
            if (!text) {
                error = "--max-minutes needs a value";
            } else if (!minutes || *minutes > 10080.0) {
                error =
                    "--max-minutes needs a number of minutes above 0 and at most a week, not '" +
                    *text + "'";
            } else {
                o.max_minutes = *minutes;
            }
        } else if (flag == "--width") {
            error = number(o.shape.width);
        } else if (flag == "--height") {
            error = number(o.shape.height);
        } else if (flag == "--spp") {
            error = number(o.shape.samples_per_pixel);
        } else if (flag == "--depth") {
            error = number(o.shape.max_depth);
        } else if (flag == "--tile") {
            error = number(o.shape.tile_size);
        } else if (flag == "--image") {
            const auto text = value();
            if (!text || text->empty()) {
                error = "--image needs a file name";
            } else if (!ends_with(*text, ".png") && !ends_with(*text, ".ppm")) {
                error = "--image must name a .png or .ppm file, not '" + *text + "'";
            } else {
                o.image_path = *text;
            }
        } else if (flag == "--server") {
            const auto text = value();
            if (!text || text->empty()) {
                error = "--server needs HOST[:PORT]";
            } else {
                o.server = *text;
            }
        } else if (flag == "--ca-file") {
            const auto text = value();
            if (!text || text->empty()) {
                error = "--ca-file needs a PEM file";
            } else {
                o.ca_file = *text;
            }
        } else if (flag == "--json") {
            o.json = true;
        } else if (flag == "--no-history") {
            o.record_history = false;
        } else if (flag == "--no-submit") {
            o.submit = false;
        } else {
            error = "unknown option '" + flag + "'";
        }
        if (!error.empty()) {
            return {std::nullopt, error};
        }
    }
    if (o.shape.max_depth > 1000) {
        return {std::nullopt, "--depth is at most 1000"};
    }
    if (o.multi_threads > 4096) {
        return {std::nullopt, "--threads is at most 4096"};
    }
    // The whole image must fit the 32-bit pixel arithmetic of the renderer.
    if (std::int64_t{o.shape.width} * o.shape.height > 16384LL * 16384LL) {
        return {std::nullopt, "the image is too large (at most 16384 x 16384 pixels)"};
    }
    return {o, {}};
}

}  // namespace quilvane
