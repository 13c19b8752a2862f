/*
 * Lists the display adapters that DXGI enumerates, each with a UTF-8 name and its dedicated video
 * memory, and passes them to apply_gpu_choice together with the SystemInfo. If no DXGI factory can
 * be created, the list is empty.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <dxgi.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "sysinfo/system_info.h"
#include "sysinfo/system_info_rules.h"

namespace quilvane {
namespace {

// COM objects are reference counted, so ownership ends with Release and not with delete.
// unique_ptr does not call this for a null pointer.
struct ComReleaser {
    void operator()(IUnknown* object) const { object->Release(); }
};
template <typename T>
using ComPtr = std::unique_ptr<T, ComReleaser>;

std::string utf8_of(const wchar_t* text) {
    // A length of -1 means the text is null-terminated and the returned size includes the
    // terminator. "GPU" therefore gives 4, an empty text 1 and a failure 0; the last two both
    // become an empty string.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) {
        return {};
    }
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
    utf8.resize(static_cast<std::size_t>(size - 1));  // without the terminator
    return utf8;
}

// Every adapter in enumeration order with its dedicated video memory; each
// adapter is released as soon as its description has been read.
std::vector<GpuCandidate> dxgi_adapters() {
    IDXGIFactory* raw_factory = nullptr;
    if (FAILED(CreateDXGIFactory(__uuidof(IDXGIFactory), reinterpret_cast<void**>(&raw_factory)))) {
        return {};
    }
    const ComPtr<IDXGIFactory> factory(raw_factory);
    std::vector<GpuCandidate> candidates;
    for (UINT index = 0;; ++index) {
        IDXGIAdapter* raw_adapter = nullptr;
        const HRESULT result = factory->EnumAdapters(index, &raw_adapter);
        // Not found is the normal end of the list. Any other failure ends it as well, and the
        // adapters gathered so far are kept.
        if (result == DXGI_ERROR_NOT_FOUND || FAILED(result)) {
            break;
        }
        const ComPtr<IDXGIAdapter> adapter(raw_adapter);
        DXGI_ADAPTER_DESC desc{};
        // An adapter whose description cannot be read is left out, and the enumeration goes on
        // with the next one.
        if (SUCCEEDED(adapter->GetDesc(&desc))) {
            // The array holds 128 wide characters. Ending it here keeps utf8_of, which reads up to
            // a terminator, within its bounds.
            desc.Description[127] = L'\0';
            candidates.push_back({utf8_of(desc.Description), desc.DedicatedVideoMemory});
        }
    }
    return candidates;
}

}  // namespace

void probe_gpu(SystemInfo& info) {
    constexpr std::size_t kMaxNameBytes = 127;  // a 128-byte buffer with its terminator
    const std::vector<GpuCandidate> candidates = dxgi_adapters();
    apply_gpu_choice(candidates, kMaxNameBytes, info);
}

}  // namespace quilvane
