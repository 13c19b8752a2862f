#include "cli/image_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "cli/png_encoder.h"
#include "cli/run_options.h"
#include "history/file_replace.h"

namespace quilvane {

namespace {

namespace fs = std::filesystem;

bool ends_with(const std::string& s, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// The C library's words for the last failure, or a plain fallback where the
// platform does not set errno.
std::string last_cause() {
    return errno != 0 ? std::strerror(errno) : "the file system refused the write";
}

// True when a temporary file can be made beside `target`, as the final write
// will (the probe is removed again).
bool can_write_beside(const std::string& target) {
    const std::optional<std::string> probe = write_temporary_beside(target, {});
    if (!probe) {
        return false;
    }
    std::error_code ignored;
    fs::remove(*probe, ignored);
    return true;
}

std::string cannot_write(const std::string& path, const std::string& cause) {
    return "cannot write the image file '" + path + "': " + cause;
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
    const bool png = ends_with(path, ".png");
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (fs::exists(status)) {
        if (fs::is_directory(status)) {
            error = cannot_write(path, "it is a folder");
            return std::nullopt;
        }
        // Opened for appending, which checks the permission and changes nothing.
        errno = 0;
        if (!std::ofstream(path, std::ios::binary | std::ios::app)) {
            error = cannot_write(path, last_cause());
            return std::nullopt;
        }
        // Standard output stays the stream it is, even when the shell sent it to
        // a file: the image follows the text already written there.
        if (!fs::is_regular_file(status) || writes_to_standard_output(path)) {
            return ImageFile(path, path, false, png);
        }
        const fs::path target = fs::canonical(path, ec);
        if (ec) {
            error = cannot_write(path, ec.message());
            return std::nullopt;
        }
        const std::string folder = target.parent_path().string();
        if (!can_write_beside(target.string())) {
            error = cannot_write(path, "its folder '" + folder + "' is not writable");
            return std::nullopt;
        }
        return ImageFile(path, target.string(), true, png);
    }
    const fs::path parent = fs::absolute(fs::path(path), ec).parent_path();
    if (ec || !fs::is_directory(parent, ec)) {
        error = cannot_write(path, "the folder '" + parent.string() + "' does not exist");
        return std::nullopt;
    }
    if (!can_write_beside(path)) {
        error = cannot_write(path, "the folder '" + parent.string() + "' is not writable");
        return std::nullopt;
    }
    return ImageFile(path, path, true, png);
}

bool ImageFile::write(const std::vector<std::uint8_t>& rgba, std::int32_t width,
                      std::int32_t height, std::string& error) const {
    const std::string bytes =
        png_ ? encode_png(rgba, width, height) : encode_ppm(rgba, width, height);
    if (bytes.empty()) {
        error = "the image could not be encoded";
        return false;
    }
    errno = 0;
    if (replace_) {
        const std::optional<std::string> temporary = write_temporary_beside(target_, bytes);
        if (!temporary) {
            error = last_cause();
            return false;
        }
        errno = 0;
        if (!replace_with_temporary(*temporary, target_)) {
            error = last_cause();
            return false;
        }
        return true;
    }
    // Appending: a device or pipe takes the bytes as they come, and standard
    // output redirected to a file keeps what was printed before the image.
    std::ofstream stream(target_, std::ios::binary | std::ios::app);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    stream.flush();
    if (!stream) {
        error = last_cause();
        return false;
    }
    return true;
}

}  // namespace quilvane
