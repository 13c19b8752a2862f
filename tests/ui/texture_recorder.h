#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "ui/gpu_backend.h"

namespace quilvane::test {

// A preview backend that keeps the texture's pixels in memory and counts what
// it is asked to do, so tests can compare what the panels uploaded with the
// runner's image.
class TextureRecorder final : public IGpuBackend {
  public:
    void create_texture(int w, int h) override {
        ++created;
        width_ = w;
        height_ = h;
        texels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0);
    }
    void upload(const void* pixels, int w, int h) override {
        ++uploads;
        if (pixels != nullptr && w == width_ && h == height_) {
            std::memcpy(texels.data(), pixels, texels.size());
        }
    }
    void upload_rect(const void* pixels, int row_pitch, int x, int y, int w, int h) override {
        ++rect_uploads;
        pixels_uploaded += static_cast<std::int64_t>(w) * h;
        const auto* from = static_cast<const std::uint8_t*>(pixels);
        for (int row = 0; row < h; ++row) {
            const std::size_t at =
                (static_cast<std::size_t>(y + row) * static_cast<std::size_t>(width_) +
                 static_cast<std::size_t>(x)) *
                4;
            std::memcpy(texels.data() + at, from + static_cast<std::size_t>(row) * row_pitch,
                        static_cast<std::size_t>(w) * 4);
        }
    }
    ImTextureID texture_view() const override { return 1; }
    bool has_texture() const override { return created > 0; }
    int width() const override { return width_; }
    int height() const override { return height_; }

    int created = 0;
    int uploads = 0;
    int rect_uploads = 0;
    std::int64_t pixels_uploaded = 0;
    std::vector<std::uint8_t> texels;  // RGBA rows, as the texture holds them

  private:
    int width_ = 0;
    int height_ = 0;
};

}  // namespace quilvane::test
