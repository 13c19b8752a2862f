#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace quilvane {

// An image output opened before any work starts, so an unwritable path is reported
// at once; written when the run is done. PNG for names ending in .png, binary PPM
// (P6, RGB, top row first) otherwise.
class ImageFile {
  public:
    // Nothing, with a one-line reason in error, when the file cannot be created.
    static std::optional<ImageFile> open(const std::string& path, std::string& error);

    // rgba: width x height pixels, four bytes each, top row first. False when the
    // image cannot be encoded or written.
    bool write(const std::vector<std::uint8_t>& rgba, std::int32_t width, std::int32_t height);

    const std::string& path() const { return path_; }

  private:
    ImageFile(std::string path, std::ofstream stream, bool png)
        : path_(std::move(path)), stream_(std::move(stream)), png_(png) {}

    std::string path_;
    std::ofstream stream_;
    bool png_;
};

// The PPM file's bytes, exposed for tests (the PNG's: cli/png_encoder.h).
std::string encode_ppm(const std::vector<std::uint8_t>& rgba, std::int32_t width,
                       std::int32_t height);

}  // namespace quilvane
