#pragma once

#include <d3d11.h>
#include <dxgi.h>

#include "ui/gpu_backend.h"

namespace quilvane {

// The Direct3D 11 objects of the window: device, immediate context, swap chain
// and back-buffer view, which the shell creates, plus the preview texture and
// its view, which the UI creates through IGpuBackend. Every object is released
// explicitly at its place in the shutdown order; the destructor releases
// nothing, so the order is never left to member destruction.
class DX11State final : public IGpuBackend {
  public:
    DX11State() = default;
    DX11State(const DX11State&) = delete;
    DX11State& operator=(const DX11State&) = delete;

    void create_texture(int width, int height) override;
    void upload(const void* pixels, int width, int height) override;
    void upload_rect(const void* pixels, int row_pitch, int x, int y, int w, int h) override;
    ImTextureID texture_view() const override;
    bool has_texture() const override { return preview_srv != nullptr; }
    int width() const override { return preview_width; }
    int height() const override { return preview_height; }

    // The view of swap-chain buffer 0; stays null when there is no buffer.
    void create_render_target();
    void release_render_target();
    // Releases and nulls, in this order: main_rtv, preview_srv,
    // preview_texture, swap_chain, context, device.
    void release_all();

    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    IDXGISwapChain* swap_chain = nullptr;
    ID3D11RenderTargetView* main_rtv = nullptr;
    ID3D11Texture2D* preview_texture = nullptr;
    ID3D11ShaderResourceView* preview_srv = nullptr;
    int preview_width = 0;
    int preview_height = 0;
};

}  // namespace quilvane
