// The Windows shell: a Win32 window on a Direct3D 11 swap chain, Dear ImGui's
// Win32 and DX11 backends, and the start-up, frame and shutdown orders.

#include "app/windows_program_win32.h"

#include <imgui.h>
#include <imgui_impl_dx11.h>
#include <imgui_impl_win32.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "app/app_start_up.h"
#include "app/app_state.h"
#include "app/dx11_state_win32.h"
#include "app/frame_pacer.h"
#include "app/theme.h"
#include "ui/font_scope.h"
#include "ui/main_layout.h"

// Declared by the backend's header only inside a disabled block, so that the
// header needs no <windows.h>.
extern IMGUI_IMPL_API LRESULT ImGui_ImplWin32_WndProcHandler(HWND window, UINT message,
                                                             WPARAM wparam, LPARAM lparam);

namespace quilvane {

namespace {

constexpr const wchar_t* kWindowClassName = L"QuilvaneWindowClass";
constexpr const wchar_t* kWindowTitle = L"Quilvane v2.0 - CPU Benchmark";
constexpr int kWindowWidth = 1600;  // outer size in physical pixels, not scaled by DPI
constexpr int kWindowHeight = 900;
constexpr int kLargeIconResource = 107;
constexpr int kSmallIconResource = 108;
constexpr float kClearColour[4] = {0.051f, 0.051f, 0.051f, 1.0f};  // the theme's window grey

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

// Centred on the primary screen; the position is negative on a smaller screen.
HWND create_main_window(HINSTANCE instance) {
    const int x = (GetSystemMetrics(SM_CXSCREEN) - kWindowWidth) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - kWindowHeight) / 2;
    return CreateWindowExW(0, kWindowClassName, kWindowTitle, WS_OVERLAPPEDWINDOW, x, y,
                           kWindowWidth, kWindowHeight, nullptr, nullptr, instance, nullptr);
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

void apply_pending_resize(ResizeRequest& resize, DX11State& gpu) {
    if (!resize.pending) {
        return;
    }
    resize.pending = false;
    gpu.release_render_target();
    gpu.swap_chain->ResizeBuffers(0, resize.width, resize.height, DXGI_FORMAT_UNKNOWN, 0);
    gpu.create_render_target();
}

// One frame of the interface; false when the window turned out to be covered.
// A hidden window runs the panels' logic (a run's result is still collected,
// Run Both still goes on) but draws and presents nothing.
bool draw_frame(AppState& app, DX11State& gpu, bool visible) {
    ImGui_ImplDX11_NewFrame();
    ImGui_ImplWin32_NewFrame();
    ImGui::NewFrame();
    {
        const FontScope ui_font(app.font_ui);
        draw_main_layout(app);
    }
    ImGui::Render();
    if (!visible) {
        return false;
    }

    gpu.context->OMSetRenderTargets(1, &gpu.main_rtv, nullptr);
    if (gpu.main_rtv != nullptr) {
        gpu.context->ClearRenderTargetView(gpu.main_rtv, kClearColour);
    }
    ImGui_ImplDX11_RenderDrawData(ImGui::GetDrawData());
    // Vertical sync where the system has it; the pacer keeps the rate down
    // where Present does not wait (software adapters, covered windows).
    return gpu.swap_chain->Present(1, 0) != DXGI_STATUS_OCCLUDED;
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

// The frame loop, paced by FramePacer: between frames it sleeps until a
// message arrives or the next frame is due. Returns when WM_QUIT is taken.
void run_frame_loop(HWND window, ResizeRequest& resize, DX11State& gpu, AppState& app) {
    FramePacer pacer(std::max(1u, std::thread::hardware_concurrency()));
    FrameCostMeter meter;
    const Stopwatch clock;
    bool occluded = false;
    bool message_arrived = false;  // input since the last frame
    while (true) {
        if (occluded) {
            // A test present draws nothing; it tells whether the window shows again.
            occluded = gpu.swap_chain->Present(0, DXGI_PRESENT_TEST) == DXGI_STATUS_OCCLUDED;
        }
        const bool hidden = occluded || IsIconic(window) != 0;
        const FrameActivity activity = hidden                      ? FrameActivity::hidden
                                       : app.runner.running.load() ? FrameActivity::running
                                                                   : FrameActivity::idle;
        const double wait = pacer.wait_before_next(clock.now(), activity, message_arrived);
        if (wait > 0.0) {
            const auto milliseconds = static_cast<DWORD>(std::ceil(wait * 1000.0));
            // Any message ends the wait; only input (keys, mouse) brings the
            // next frame forward. Other messages, such as the timers and
            // repaints a system may post several times a second, are handled
            // without a frame of their own.
            if (MsgWaitForMultipleObjectsEx(0, nullptr, milliseconds, QS_ALLINPUT,
                                            MWMO_INPUTAVAILABLE) == WAIT_OBJECT_0 &&
                HIWORD(GetQueueStatus(QS_INPUT)) != 0) {
                message_arrived = true;
            }
            if (!pump_messages()) {
                return;
            }
            continue;
        }
        if (!pump_messages()) {
            return;
        }
        const double started = clock.now();
        meter.frame_starting(process_cpu_seconds(), activity);
        apply_pending_resize(resize, gpu);
        const bool shown = draw_frame(app, gpu, !hidden);
        occluded = !hidden && !shown;
        pacer.frame_done(started, meter.cost(clock.now() - started), activity);
        message_arrived = false;
    }
}

}  // namespace

int run_windows_program(HINSTANCE instance, int show_command) {
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    register_window_class(instance);
    const HWND window = create_main_window(instance);
    if (window == nullptr) {
        return 1;
    }
    ResizeRequest resize;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&resize));

    DX11State gpu;
    if (!create_device_and_swap_chain(window, gpu)) {
        gpu.release_all();
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        return 1;
    }
    gpu.create_render_target();
    ShowWindow(window, show_command);
    UpdateWindow(window);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    apply_theme();
    ImGui_ImplWin32_Init(window);
    ImGui_ImplDX11_Init(gpu.device, gpu.context);

    {
        AppState app;
        start_up_app_state(app, gpu, GetDpiForWindow(window));

        run_frame_loop(window, resize, gpu, app);

        // The run is told to stop first, so no core stays busy while the rest
        // shuts down; leaderboard requests are abandoned, not waited for, and
        // end before the GUI and the device go. The run thread is joined when
        // `app` is destroyed, last.
        app.runner.request_cancel();
        app.leaderboard.abort_all();
        ImGui_ImplDX11_Shutdown();
        ImGui_ImplWin32_Shutdown();
        ImGui::DestroyContext();
        gpu.release_all();
        DestroyWindow(window);
        UnregisterClassW(kWindowClassName, instance);
    }
    return 0;
}

}  // namespace quilvane
