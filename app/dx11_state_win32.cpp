/*
 * Holds the preview texture and the swap chain's back-buffer view as Direct3D 11 objects.
 * create_texture has to succeed before either upload does anything; the uploads then write through
 * the immediate context, and texture_view hands the shader view to the GUI. A released pointer
 * goes back to null, so the null checks tell which objects exist at the moment.
 */
#include "app/dx11_state_win32.h"

#include <cstdint>
#include <vector>

#include "ui/preview_rect.h"

namespace quilvane {

namespace {

// Takes the pointer by reference to null the caller's own copy, so releasing the same member twice
// does nothing the second time.
template <typename T>
void release(T*& object) {
    if (object != nullptr) {
        object->Release();
        object = nullptr;
    }
}

}  // namespace

void DX11State::create_texture(int width, int height) {
    // The view goes before the texture it refers to, and both go before the size check, so a
    // refused size leaves no texture rather than the old one.
    release(preview_srv);
    release(preview_texture);
    if (device == nullptr || width <= 0 || height <= 0) {
        return;
    }

    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = static_cast<UINT>(width);
    desc.Height = static_cast<UINT>(height);
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;  // the byte order of the runner's pixels
    desc.SampleDesc.Count = 1;
    desc.SampleDesc.Quality = 0;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    desc.CPUAccessFlags = 0;
    desc.MiscFlags = 0;
    // Cleared once per run, so tiles not yet uploaded show as nothing.
    const std::vector<unsigned char> clear(static_cast<std::size_t>(width) *
                                           static_cast<std::size_t>(height) * 4);
    D3D11_SUBRESOURCE_DATA initial{};
    initial.pSysMem = clear.data();
    initial.SysMemPitch = static_cast<UINT>(width) * 4u;
    device->CreateTexture2D(&desc, &initial, &preview_texture);

    if (preview_texture != nullptr) {
        device->CreateShaderResourceView(preview_texture, nullptr, &preview_srv);
        preview_width = width;
        preview_height = height;
    }
}

void DX11State::upload(const void* pixels, int width, int height) {
    if (preview_texture == nullptr || pixels == nullptr) {
        return;
    }
    if (width != preview_width || height != preview_height) {
        create_texture(width, height);
        if (preview_texture == nullptr) {
            return;
        }
    }
    context->UpdateSubresource(preview_texture, 0, nullptr, pixels, static_cast<UINT>(width) * 4u,
                               0);
}

void DX11State::upload_rect(const void* pixels, int row_pitch, int x, int y, int w, int h) {
    if (preview_texture == nullptr || pixels == nullptr ||
        !preview_rect_fits(row_pitch, x, y, w, h, preview_width, preview_height)) {
        return;
    }
    D3D11_BOX box{};
    box.left = static_cast<UINT>(x);
    box.top = static_cast<UINT>(y);
    box.front = 0;
    // Right and bottom are exclusive: x = 64 with w = 32 gives 96 and covers columns 64 to 95.
    // `pixels` points at the rectangle's first pixel, not the image's.
    box.right = static_cast<UINT>(x + w);
    box.bottom = static_cast<UINT>(y + h);
    box.back = 1;
    context->UpdateSubresource(preview_texture, 0, &box, pixels, static_cast<UINT>(row_pitch), 0);
}

ImTextureID DX11State::texture_view() const {
    return static_cast<ImTextureID>(reinterpret_cast<std::uintptr_t>(preview_srv));
}

void DX11State::create_render_target() {
    if (swap_chain == nullptr) {
        return;
    }
    ID3D11Texture2D* back_buffer = nullptr;
    swap_chain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&back_buffer));
    if (back_buffer != nullptr) {
        device->CreateRenderTargetView(back_buffer, nullptr, &main_rtv);
        // GetBuffer added a reference and the view keeps its own, so this one is dropped at once;
        // a leftover reference would make a later ResizeBuffers fail.
        back_buffer->Release();
    }
}

void DX11State::release_render_target() {
    release(main_rtv);
}

void DX11State::release_all() {
    release(main_rtv);
    release(preview_srv);
    release(preview_texture);
    release(swap_chain);
    release(context);
    release(device);
}

}  // namespace quilvane
