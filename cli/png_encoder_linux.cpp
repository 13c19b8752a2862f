// The PNG encoder through libpng's simplified write interface, which handles
// libpng's errors itself and reports them as a return value.

#include <png.h>

#include <cstring>

#include "cli/png_encoder.h"

namespace quilvane {

std::string encode_png(const std::vector<std::uint8_t>& rgba, std::int32_t width,
                       std::int32_t height) {
    if (width <= 0 || height <= 0 ||
        rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        return {};
    }
    std::vector<std::uint8_t> rgb(rgba.size() / 4 * 3);
    for (std::size_t from = 0, to = 0; from < rgba.size(); from += 4, to += 3) {
        std::memcpy(&rgb[to], &rgba[from], 3);
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    // A bound on the file's size, so that one pass writes it.
    std::string out(PNG_IMAGE_PNG_SIZE_MAX(image), '\0');
    png_alloc_size_t size = out.size();
    if (png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return {};
    }
    out.resize(size);
    return out;
}

}  // namespace quilvane
