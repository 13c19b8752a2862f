#include "cli/image_file.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>

namespace quilvane {

namespace {

bool ends_with(const std::string& s, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

void put_u32_be(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v >> 24));
    out.push_back(static_cast<char>(v >> 16));
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v));
}

void put_chunk(std::string& out, const char* type, const std::string& data) {
    put_u32_be(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.append(type, 4);
    out += data;
    const auto* bytes = reinterpret_cast<const Bytef*>(out.data() + start);
    put_u32_be(out,
               static_cast<std::uint32_t>(crc32(0L, bytes, static_cast<uInt>(out.size() - start))));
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

std::string encode_png(const std::vector<std::uint8_t>& rgba, std::int32_t width,
                       std::int32_t height) {
    // Rows of filter byte 0 followed by RGB bytes.
    std::string raw;
    raw.reserve(static_cast<std::size_t>(height) * (1 + static_cast<std::size_t>(width) * 3));
    for (std::int32_t y = 0; y < height; ++y) {
        raw.push_back('\0');
        for (std::int32_t x = 0; x < width; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
            raw.append(reinterpret_cast<const char*>(&rgba[i]), 3);
        }
    }
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packed_size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
              reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()), 6);
    packed.resize(packed_size);

    std::string header;
    put_u32_be(header, static_cast<std::uint32_t>(width));
    put_u32_be(header, static_cast<std::uint32_t>(height));
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, no interlace

    std::string out("\x89PNG\r\n\x1a\n", 8);
    put_chunk(out, "IHDR", header);
    put_chunk(out, "IDAT", packed);
    put_chunk(out, "IEND", {});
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
    stream_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    stream_.flush();
    return static_cast<bool>(stream_);
}

}  // namespace quilvane
