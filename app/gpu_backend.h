#pragma once

#include <imgui.h>

namespace quilvane {

// The graphics device as the panels see it: one preview texture that the UI
// creates at the start of a run and fills with the runner's image every frame
// of the run. Each window system provides one implementation; the panels work
// with any, including none at all (AppState::gpu left null).
class IGpuBackend {
  public:
    virtual ~IGpuBackend() = default;

    // Replaces the preview texture by a new one of this size. A failure is
    // silent: has_texture() is false afterwards and the size keeps its old value.
    virtual void create_texture(int width, int height) = 0;
    // Copies a whole RGBA8 image (rows top to bottom, width * 4 bytes each)
    // into the texture, re-creating it first when the size differs. Does
    // nothing before the first create_texture or with null pixels.
    virtual void upload(const void* pixels, int width, int height) = 0;
    // The handle to give to ImGui::Image.
    virtual ImTextureID texture_view() const = 0;
    virtual bool has_texture() const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
};

}  // namespace quilvane
