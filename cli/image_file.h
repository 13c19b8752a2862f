#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quilvane {

// An image output checked before any work starts, so an unwritable path is reported
// at once; written when the run is done. PNG for names ending in .png, binary PPM
// (P6, RGB, top row first) otherwise.
//
// A regular file (or a new one) is replaced in one step: the image goes to a
// temporary file beside it that is renamed over it, so a run that is cancelled
// or fails leaves an existing file as it was. A symbolic link keeps pointing at
// its file, which is the one replaced. Anything else (a device, a pipe) and
// standard output (/dev/stdout, wherever it leads) are written directly, after
// what was written there before.
class ImageFile {
  public:
    // Nothing, with a one-line reason in error, when the file cannot be written.
    static std::optional<ImageFile> open(const std::string& path, std::string& error);

    // rgba: width x height pixels, four bytes each, top row first. False, with the
    // cause in `error`, when the image cannot be encoded or written.
    bool write(const std::vector<std::uint8_t>& rgba, std::int32_t width, std::int32_t height,
               std::string& error) const;

    // The name as given.
    const std::string& path() const { return path_; }

  private:
    ImageFile(std::string path, std::string target, bool replace, bool png)
        : path_(std::move(path)), target_(std::move(target)), replace_(replace), png_(png) {}

    std::string path_;
    std::string target_;  // the file written: the path with its links followed
    bool replace_;        // through a temporary file renamed over the target
    bool png_;
};

// The PPM file's bytes, exposed for tests (the PNG's: cli/png_encoder.h).
std::string encode_ppm(const std::vector<std::uint8_t>& rgba, std::int32_t width,
                       std::int32_t height);

}  // namespace quilvane
