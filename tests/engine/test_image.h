/*
 * Shared pieces for tests that render a small image and compare it byte for byte: a fixed 96 x 54
 * configuration, the SHA-256 of its RGB bytes, and the conversion from the preview's RGBA pixels
 * to the bytes that get hashed.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/bench/benchmark_runner.h"
#include "sha256.h"

namespace quilvane::testing {

// R, G, B bytes of every pixel, alpha dropped.
inline std::vector<std::uint8_t> rgb_bytes(const PreviewImage& image) {
    const std::vector<std::uint8_t> rgba = image.pixels();
    std::vector<std::uint8_t> rgb;
    // Four bytes in, three out: 96 x 54 pixels come as 20736 bytes and leave as 15552.
    rgb.reserve(rgba.size() / 4 * 3);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgb.insert(rgb.end(), rgba.begin() + static_cast<std::ptrdiff_t>(i),
                   rgba.begin() + static_cast<std::ptrdiff_t>(i + 3));
    }
    return rgb;
}

// The reference configuration with a known image hash.
inline BenchConfig reference_config(std::int32_t threads) {
    BenchConfig config;
    config.width = 96;
    config.height = 54;
    config.samples_per_pixel = 8;
    config.max_depth = 50;
    config.tile_size = 16;
    config.threads = threads;
    return config;
}
inline constexpr const char* reference_rgb_sha256 =
    "5dd281ccf03d0d7d9a817fc89448c9631cd821f1fdae853a32092660b8c8a823";

}  // namespace quilvane::testing
