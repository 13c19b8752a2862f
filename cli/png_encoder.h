#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quilvane {

// Encodes width x height pixels of four bytes each (RGBA, top row first) as a PNG
// file of 8-bit RGB: the alpha bytes are left out. Empty when the encoder fails (a
// PNG file is never empty). libpng on Linux, the Windows Imaging Component on
// Windows.
std::string encode_png(const std::vector<std::uint8_t>& rgba, std::int32_t width,
                       std::int32_t height);

}  // namespace quilvane
