#pragma once

#include "ui/gpu_backend.h"

namespace quilvane {

// The preview texture on an OpenGL 3 context: an RGBA8 texture re-created at
// the start of each run and filled with one sub-image update per finished tile. Every call needs
// the window's context to be current. The destructor releases nothing; the shell calls release() at
// its point in the shutdown.
class GlState final : public IGpuBackend {
  public:
    GlState() = default;
    GlState(const GlState&) = delete;
    GlState& operator=(const GlState&) = delete;

    void create_texture(int width, int height) override;
    void upload(const void* pixels, int width, int height) override;
    void upload_rect(const void* pixels, int row_pitch, int x, int y, int w, int h) override;
    ImTextureID texture_view() const override { return static_cast<ImTextureID>(texture_); }
    bool has_texture() const override { return texture_ != 0; }
    int width() const override { return width_; }
    int height() const override { return height_; }

    // Deletes the preview texture, if any.
    void release();

  private:
    unsigned int texture_ = 0;  // GL texture name; 0 for none
    int width_ = 0;
    int height_ = 0;
};

}  // namespace quilvane
