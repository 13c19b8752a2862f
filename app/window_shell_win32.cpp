// The Windows shell: Win32 and Direct3D 11, for the portable window program.
// Implemented: per-monitor DPI awareness, window class with icons 107 and 108,
// window (title, outer size by place_main_window: the DPI's scale, within the
// primary monitor's work area), Direct3D 11
// device and swap chain (hardware, feature level 11_0, no fallback),
// back-buffer view and preview texture (DX11State), message pump with timeout
// (input told by the queue's status), minimised and occluded state (a test
// present tells when a covered window shows again), swap-chain resize at the
// next frame, DPI from GetDpiForWindow, Dear ImGui's Win32 and DX11 backends,
// clear and Present(1, 0), hide, release in order, window destroyed and class
// unregistered.

#include "app/window_shell_win32.h"

#include <imgui.h>
#include <imgui_impl_dx11.h>
#include <imgui_impl_win32.h>

#include <cmath>
#include <memory>
#include <string>

#include "app/dx11_state_win32.h"
#include "app/font_files.h"
#include "app/process_cpu_time.h"
#include "ui/window_identity.h"
#include "ui/window_placement.h"

// Declared by the backend's header only inside a disabled block, so that the
// header needs no <windows.h>.
extern IMGUI_IMPL_API LRESULT ImGui_ImplWin32_WndProcHandler(HWND window, UINT message,
                                                             WPARAM wparam, LPARAM lparam);

namespace quilvane {

namespace {

constexpr const wchar_t* kWindowClassName = L"QuilvaneWindowClass";
constexpr int kLargeIconResource = 107;
constexpr int kSmallIconResource = 108;

// A client size reported by WM_SIZE, applied by the frame loop at the top of
// the next frame; several reports between two frames collapse to the last.
// The window procedure reaches it through the window's user data.
struct ResizeRequest {
    bool pending = false;
    UINT width = 0;
    UINT height = 0;
};

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (ImGui_ImplWin32_WndProcHandler(window, message, wparam, lparam) != 0) {
        return 1;
    }
    switch (message) {
        case WM_SIZE:
            // The swap chain is resized by the frame loop, never in here.
            if (wparam != SIZE_MINIMIZED) {
                auto* resize =
                    reinterpret_cast<ResizeRequest*>(GetWindowLongPtrW(window, GWLP_USERDATA));
                if (resize != nullptr) {
                    resize->width = static_cast<UINT>(LOWORD(lparam));
                    resize->height = static_cast<UINT>(HIWORD(lparam));
                    resize->pending = true;
                }
            }
            return 0;
        case WM_SYSCOMMAND:
            // Alt alone must not open the window menu.
            if ((wparam & 0xFFF0) == SC_KEYMENU) {
                return 0;
            }
            break;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

void register_window_class(HINSTANCE instance) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = window_proc;
    window_class.cbClsExtra = 0;
    window_class.cbWndExtra = 0;
    window_class.hInstance = instance;
    window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kLargeIconResource));
    window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    window_class.lpszMenuName = nullptr;
    window_class.lpszClassName = kWindowClassName;
    window_class.hIconSm = LoadIconW(instance, MAKEINTRESOURCEW(kSmallIconResource));
    // A failed registration shows up as a failed window creation.
    RegisterClassExW(&window_class);
}

// The primary monitor's work area: the screen less the task bar.
ScreenRect primary_work_area() {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    const HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    if (GetMonitorInfoW(monitor, &info) == 0) {
        return ScreenRect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    }
    const RECT& work = info.rcWork;
    return ScreenRect{work.left, work.top, work.right - work.left, work.bottom - work.top};
}

// Created on the primary monitor, so that its DPI is that monitor's, then
// sized by that DPI and placed in the work area (outer size: the title bar
// and borders are inside it), before it is first shown.
HWND create_main_window(HINSTANCE instance) {
    const ScreenRect work_area = primary_work_area();
    const std::string title = window_title();
    const std::wstring wide_title(title.begin(), title.end());  // plain ASCII
    const HWND window = CreateWindowExW(
        0, kWindowClassName, wide_title.c_str(), WS_OVERLAPPEDWINDOW, work_area.x, work_area.y,
        kMainWindowWidth, kMainWindowHeight, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) {
        return nullptr;
    }
    const float scale = static_cast<float>(GetDpiForWindow(window)) / 96.0f;
    const ScreenRect placed = place_main_window(work_area, scale, WindowFrame{});
    SetWindowPos(window, nullptr, placed.x, placed.y, placed.width, placed.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    return window;
}

// Hardware driver at feature level 11_0 only: there is no fallback.
bool create_device_and_swap_chain(HWND window, DX11State& gpu) {
    DXGI_SWAP_CHAIN_DESC desc{};
    desc.BufferDesc.Width = 0;  // the client area
    desc.BufferDesc.Height = 0;
    desc.BufferDesc.RefreshRate.Numerator = 60;
    desc.BufferDesc.RefreshRate.Denominator = 1;
    desc.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.BufferDesc.ScanlineOrdering = DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED;
    desc.BufferDesc.Scaling = DXGI_MODE_SCALING_UNSPECIFIED;
    desc.SampleDesc.Count = 1;
    desc.SampleDesc.Quality = 0;
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 2;
    desc.OutputWindow = window;
    desc.Windowed = TRUE;
    desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    desc.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;

    const D3D_FEATURE_LEVEL feature_level = D3D_FEATURE_LEVEL_11_0;
    const HRESULT result = D3D11CreateDeviceAndSwapChain(
        nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &feature_level, 1, D3D11_SDK_VERSION, &desc,
        &gpu.swap_chain, &gpu.device, nullptr, &gpu.context);
    return SUCCEEDED(result) && gpu.swap_chain != nullptr && gpu.device != nullptr &&
           gpu.context != nullptr;
}

// Dispatches every queued message; false once WM_QUIT has been taken.
bool pump_messages() {
    bool quit = false;
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
        if (message.message == WM_QUIT) {
            quit = true;
        }
    }
    return !quit;
}

// Seconds on the performance counter.
class Stopwatch {
  public:
    Stopwatch() {
        LARGE_INTEGER frequency{};
        QueryPerformanceFrequency(&frequency);
        seconds_per_tick_ = 1.0 / static_cast<double>(frequency.QuadPart);
    }
    double now() const {
        LARGE_INTEGER ticks{};
        QueryPerformanceCounter(&ticks);
        return static_cast<double>(ticks.QuadPart) * seconds_per_tick_;
    }

  private:
    double seconds_per_tick_ = 0.0;
};

class Win32Shell final : public WindowShell {
  public:
    // `window` has been created with the class of this module. The window
    // procedure reaches the resize request through the window's user data.
    Win32Shell(HINSTANCE instance, HWND window) : instance_(instance), window_(window) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&resize_));
    }

    // The device, the swap chain and the back-buffer view; on failure every
    // object created is released and the window no longer reaches this shell.
    bool create_device() {
        if (!create_device_and_swap_chain(window_, gpu_)) {
            gpu_.release_all();
            SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
            return false;
        }
        gpu_.create_render_target();
        return true;
    }

    void show(int show_command) {
        ShowWindow(window_, show_command);
        UpdateWindow(window_);
    }

    void start_gui_backends() override {
        ImGui_ImplWin32_Init(window_);
        ImGui_ImplDX11_Init(gpu_.device, gpu_.context);
    }
    void stop_gui_backends() override {
        ImGui_ImplDX11_Shutdown();
        ImGui_ImplWin32_Shutdown();
    }

    unsigned dpi() const override { return GetDpiForWindow(window_); }
    IGpuBackend& preview_backend() override { return gpu_; }
    FontFiles font_files() const override { return find_font_files(); }

    double now() const override { return clock_.now(); }
    double process_cpu_seconds() const override { return quilvane::process_cpu_seconds(); }
    double thread_cpu_seconds() const override { return quilvane::thread_cpu_seconds(); }

    PumpedEvents pump_events(double timeout_seconds) override {
        PumpedEvents events;
        if (timeout_seconds > 0.0) {
            const auto milliseconds = static_cast<DWORD>(std::ceil(timeout_seconds * 1000.0));
            // Any message ends the wait; only input (keys, mouse) brings the
            // next frame forward. Other messages, such as the timers and
            // repaints a system may post several times a second, are handled
            // without a frame of their own.
            events.input = MsgWaitForMultipleObjectsEx(0, nullptr, milliseconds, QS_ALLINPUT,
                                                       MWMO_INPUTAVAILABLE) == WAIT_OBJECT_0 &&
                           HIWORD(GetQueueStatus(QS_INPUT)) != 0;
        }
        events.quit = !pump_messages();
        return events;
    }

    // A covered window stays hidden until a test present, which draws
    // nothing, says it shows again.
    bool hidden() override {
        if (occluded_) {
            occluded_ = gpu_.swap_chain->Present(0, DXGI_PRESENT_TEST) == DXGI_STATUS_OCCLUDED;
        }
        return occluded_ || IsIconic(window_) != 0;
    }

    void begin_frame() override {
        if (resize_.pending) {
            resize_.pending = false;
            gpu_.release_render_target();
            gpu_.swap_chain->ResizeBuffers(0, resize_.width, resize_.height, DXGI_FORMAT_UNKNOWN,
                                           0);
            gpu_.create_render_target();
        }
        ImGui_ImplDX11_NewFrame();
        ImGui_ImplWin32_NewFrame();
    }
    void present_frame() override {
        gpu_.context->OMSetRenderTargets(1, &gpu_.main_rtv, nullptr);
        if (gpu_.main_rtv != nullptr) {
            gpu_.context->ClearRenderTargetView(gpu_.main_rtv, kClearColour.data());
        }
        ImGui_ImplDX11_RenderDrawData(ImGui::GetDrawData());
        // Vertical sync where the system has it; the pacer keeps the rate down
        // where Present does not wait (software adapters, covered windows).
        occluded_ = gpu_.swap_chain->Present(1, 0) == DXGI_STATUS_OCCLUDED;
    }

    void hide() override { ShowWindow(window_, SW_HIDE); }
    void release_device() override { gpu_.release_all(); }
    void close_window() override {
        DestroyWindow(window_);
        UnregisterClassW(kWindowClassName, instance_);
    }

  private:
    HINSTANCE instance_;
    HWND window_;
    ResizeRequest resize_;
    DX11State gpu_;
    const Stopwatch clock_;
    bool occluded_ = false;
};

}  // namespace

std::unique_ptr<WindowShell> open_window_shell(HINSTANCE instance, int show_command) {
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    register_window_class(instance);
    const HWND window = create_main_window(instance);
    if (window == nullptr) {
        return nullptr;
    }
    auto shell = std::make_unique<Win32Shell>(instance, window);
    if (!shell->create_device()) {
        return nullptr;
    }
    shell->show(show_command);
    return shell;
}

}  // namespace quilvane
