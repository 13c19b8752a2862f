#pragma once

#include <imgui.h>

namespace quilvane {

// The graphics device as the panels see it: one preview texture that the UI
// creates at the start of a run and fills, tile by tile, with the parts of the
// runner's image that have finished. Each window system provides one implementation; the panels
// work with any, including none at all (AppState::gpu left null).
class IGpuBackend {
  public:
    virtual ~IGpuBackend() = default;

    // Replaces the preview texture by a new one of this size, cleared to
    // transparent black. A failure is silent: has_texture() is false afterwards
    // and the size keeps its old value.
    virtual void create_texture(int width, int height) = 0;
    // Copies a whole RGBA8 image (rows top to bottom, width * 4 bytes each)
    // into the texture, re-creating it first when the size differs. Does
    // nothing before the first create_texture or with null pixels.
    virtual void upload(const void* pixels, int width, int height) = 0;
    // Copies a w x h rectangle of RGBA8 pixels into the texture at (x, y).
    // `pixels` points at the rectangle's top-left pixel and rows are
    // `row_pitch` bytes apart. Does nothing without a texture, with null pixels
    // or with a rectangle that is empty or not inside the texture.
    virtual void upload_rect(const void* pixels, int row_pitch, int x, int y, int w, int h) = 0;
    // The handle to give to ImGui::Image.
    virtual ImTextureID texture_view() const = 0;
    virtual bool has_texture() const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
};

}  // namespace quilvane
