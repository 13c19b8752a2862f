// The PNG encoder through the Windows Imaging Component: a PNG encoder writing
// into a stream in memory, with COM initialised for the call.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <objbase.h>
#include <wincodec.h>

#include "cli/png_encoder.h"

namespace quilvane {

namespace {

// Owns one reference to a COM object.
template <typename T>
class ComRef {
  public:
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() {
        if (p_ != nullptr) {
            p_->Release();
        }
    }
    T** out() { return &p_; }
    T* operator->() const { return p_; }
    T* get() const { return p_; }

  private:
    T* p_ = nullptr;
};

// COM for the calling thread during one call; left alone when the thread has it in
// another mode already.
class ComScope {
  public:
    ComScope() : initialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    ~ComScope() {
        if (initialised_) {
            CoUninitialize();
        }
    }

  private:
    bool initialised_;
};

// The encoder's own byte order: blue, green, red.
std::vector<std::uint8_t> bgr_rows(const std::vector<std::uint8_t>& rgba) {
    std::vector<std::uint8_t> bgr(rgba.size() / 4 * 3);
    for (std::size_t from = 0, to = 0; from < rgba.size(); from += 4, to += 3) {
        bgr[to] = rgba[from + 2];
        bgr[to + 1] = rgba[from + 1];
        bgr[to + 2] = rgba[from];
    }
    return bgr;
}

bool write_frame(IWICBitmapEncoder& encoder, std::vector<std::uint8_t>& bgr, UINT width,
                 UINT height) {
    ComRef<IWICBitmapFrameEncode> frame;
    ComRef<IPropertyBag2> options;
    if (FAILED(encoder.CreateNewFrame(frame.out(), options.out())) ||
        FAILED(frame->Initialize(options.get())) || FAILED(frame->SetSize(width, height))) {
        return false;
    }
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    // The encoder names the format it will write; anything else is not 8-bit RGB.
    if (FAILED(frame->SetPixelFormat(&format)) ||
        !IsEqualGUID(format, GUID_WICPixelFormat24bppBGR)) {
        return false;
    }
    const UINT stride = width * 3;
    return SUCCEEDED(
               frame->WritePixels(height, stride, static_cast<UINT>(bgr.size()), bgr.data())) &&
           SUCCEEDED(frame->Commit());
}

std::string stream_contents(IStream& stream) {
    STATSTG stat{};
    if (FAILED(stream.Stat(&stat, STATFLAG_NONAME)) || stat.cbSize.QuadPart == 0 ||
        stat.cbSize.QuadPart > 0x7fffffffu) {
        return {};
    }
    std::string bytes(static_cast<std::size_t>(stat.cbSize.QuadPart), '\0');
    const LARGE_INTEGER start{};
    ULONG read = 0;
    if (FAILED(stream.Seek(start, STREAM_SEEK_SET, nullptr)) ||
        FAILED(stream.Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read)) ||
        read != bytes.size()) {
        return {};
    }
    return bytes;
}

}  // namespace

std::string encode_png(const std::vector<std::uint8_t>& rgba, std::int32_t width,
                       std::int32_t height) {
    if (width <= 0 || height <= 0 ||
        rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        return {};
    }
    std::vector<std::uint8_t> bgr = bgr_rows(rgba);
    const ComScope com;
    ComRef<IWICImagingFactory> factory;
    ComRef<IStream> stream;
    ComRef<IWICBitmapEncoder> encoder;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, reinterpret_cast<void**>(factory.out()))) ||
        FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.out())) ||
        FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out())) ||
        FAILED(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache))) {
        return {};
    }
    if (!write_frame(*encoder.get(), bgr, static_cast<UINT>(width), static_cast<UINT>(height)) ||
        FAILED(encoder->Commit())) {
        return {};
    }
    return stream_contents(*stream.get());
}

}  // namespace quilvane
