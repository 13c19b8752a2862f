#include "cli/image_file.h"

#include <cerrno>
#include <cstring>

#include "cli/png_encoder.h"

namespace quilvane {

namespace {

bool ends_with(const std::string& s, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

}  // namespace

std::string encode_ppm(const std::vector<std::uint8_t>& rgba, std::int32_t width,
                       std::int32_t height) {
    std::string out = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    out.reserve(out.size() + rgba.size() / 4 * 3);
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        out.append(reinterpret_cast<const char*>(&rgba[i]), 3);
    }
    return out;
}

std::optional<ImageFile> ImageFile::open(const std::string& path, std::string& error) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    if (!stream) {
        error = "cannot write the image file '" + path + "': " + std::strerror(errno);
        return std::nullopt;
    }
    return ImageFile(path, std::move(stream), ends_with(path, ".png"));
}

bool ImageFile::write(const std::vector<std::uint8_t>& rgba, std::int32_t width,
                      std::int32_t height) {
    const std::string bytes =
        png_ ? encode_png(rgba, width, height) : encode_ppm(rgba, width, height);
    if (bytes.empty()) {
        return false;  // the encoder failed
    }
    stream_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    stream_.flush();
    return static_cast<bool>(stream_);
}

}  // namespace quilvane
