// The Linux shell: a GLFW window with an OpenGL 3.3 core context, Dear ImGui's
// GLFW and OpenGL 3 backends, and the preview texture on that context.

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <thread>

#include "app/app_start_up.h"
#include "app/app_state.h"
#include "app/frame_pacer.h"
#include "app/gl_state.h"
#include "app/theme.h"
#include "app/window_program.h"
#include "ui/font_scope.h"
#include "ui/main_layout.h"

namespace quilvane {

namespace {

constexpr int kWindowWidth = 1600;
constexpr int kWindowHeight = 900;
constexpr const char* kWindowTitle = "Quilvane v2.0 - CPU Benchmark";
constexpr const char* kGlslVersion = "#version 330";
constexpr float kClearColour[4] = {0.051f, 0.051f, 0.051f, 1.0f};  // the theme's window grey

// A framebuffer size reported by the window system, applied by the frame loop
// at the top of the next frame; several reports between two frames collapse to
// the last.
struct ResizeRequest {
    bool pending = false;
    int width = 0;
    int height = 0;
};

// The state the window's callbacks reach through the window's user pointer.
struct WindowContext {
    ResizeRequest resize;
    int framebuffer_width = 0;
    int framebuffer_height = 0;
};

void on_framebuffer_size(GLFWwindow* window, int width, int height) {
    // A minimised window reports a zero size: no request.
    if (width <= 0 || height <= 0) {
        return;
    }
    auto* context = static_cast<WindowContext*>(glfwGetWindowUserPointer(window));
    context->resize = ResizeRequest{true, width, height};
}

struct WindowDeleter {
    void operator()(GLFWwindow* window) const { glfwDestroyWindow(window); }
};
using WindowPtr = std::unique_ptr<GLFWwindow, WindowDeleter>;

// glfwInit for the scope; terminate() ends it earlier at its place in the
// shutdown order.
class GlfwSession {
  public:
    GlfwSession() : ok_(start()) {}
    ~GlfwSession() { terminate(); }
    GlfwSession(const GlfwSession&) = delete;
    GlfwSession& operator=(const GlfwSession&) = delete;
    bool ok() const { return ok_; }
    void terminate() {
        if (ok_) {
            glfwTerminate();
            ok_ = false;
        }
    }

  private:
    // GLFW reports why it cannot start (no display, no OpenGL 3) through the callback:
    // without it the program would end without a word.
    static bool start() {
        glfwSetErrorCallback(print_error);
        return glfwInit() == GLFW_TRUE;
    }
    static void print_error(int code, const char* description) {
        std::fprintf(stderr, "quilvane: GLFW error 0x%X: %s\n", static_cast<unsigned>(code),
                     description != nullptr ? description : "(no description)");
    }

    bool ok_;
};

// Hidden until the context exists, so a failure leaves nothing on screen.
WindowPtr create_window() {
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    return WindowPtr(glfwCreateWindow(kWindowWidth, kWindowHeight, kWindowTitle, nullptr, nullptr));
}

// Centred on the primary monitor; negative when the screen is smaller.
void centre_on_primary_monitor(GLFWwindow* window) {
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor != nullptr ? glfwGetVideoMode(monitor) : nullptr;
    if (mode == nullptr) {
        return;
    }
    glfwSetWindowPos(window, (mode->width - kWindowWidth) / 2, (mode->height - kWindowHeight) / 2);
}

// The primary monitor's content scale as a DPI (96 at a scale of 1).
unsigned primary_monitor_dpi() {
    float x_scale = 1.0f;
    float y_scale = 1.0f;
    if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
        glfwGetMonitorContentScale(monitor, &x_scale, &y_scale);
    }
    if (!(x_scale > 0.0f)) {
        x_scale = 1.0f;
    }
    return static_cast<unsigned>(std::lround(96.0f * x_scale));
}

void apply_pending_resize(WindowContext& context) {
    if (!context.resize.pending) {
        return;
    }
    context.resize.pending = false;
    context.framebuffer_width = context.resize.width;
    context.framebuffer_height = context.resize.height;
}

// One frame of the interface. A hidden window runs the panels' logic (a run's
// result is still collected, Run Both still goes on) but draws nothing.
void draw_frame(AppState& app, const WindowContext& context, bool visible) {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    {
        const FontScope ui_font(app.font_ui);
        draw_main_layout(app);
    }
    ImGui::Render();
    if (!visible) {
        return;
    }

    glViewport(0, 0, context.framebuffer_width, context.framebuffer_height);
    glClearColor(kClearColour[0], kClearColour[1], kClearColour[2], kClearColour[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

FrameActivity activity_of(GLFWwindow* window, const AppState& app) {
    if (glfwGetWindowAttrib(window, GLFW_ICONIFIED) == GLFW_TRUE) {
        return FrameActivity::hidden;
    }
    return app.runner.running.load() ? FrameActivity::running : FrameActivity::idle;
}

// The frame loop, paced by FramePacer: between frames it sleeps in the event
// wait, and any event (input, expose, close) ends the sleep early.
void run_frame_loop(GLFWwindow* window, WindowContext& context, AppState& app) {
    FramePacer pacer(std::max(1u, std::thread::hardware_concurrency()));
    FrameCostMeter meter;
    bool event_arrived = false;
    while (!glfwWindowShouldClose(window)) {
        const FrameActivity activity = activity_of(window, app);
        const double wait = pacer.wait_before_next(glfwGetTime(), activity, event_arrived);
        if (wait > 0.0) {
            const double before = glfwGetTime();
            glfwWaitEventsTimeout(wait);
            event_arrived = event_arrived || glfwGetTime() - before < wait;
            continue;
        }
        glfwPollEvents();
        if (glfwWindowShouldClose(window)) {
            break;
        }
        const double started = glfwGetTime();
        meter.frame_starting(process_cpu_seconds(), activity);
        apply_pending_resize(context);
        const bool visible = activity != FrameActivity::hidden;
        draw_frame(app, context, visible);
        if (visible) {
            glfwSwapBuffers(window);
        }
        pacer.frame_done(started, meter.cost(glfwGetTime() - started), activity);
        event_arrived = false;
    }
}

}  // namespace

int run_window_program(const LeaderboardEndpoint& leaderboard_endpoint) {
    GlfwSession glfw;
    if (!glfw.ok()) {
        return 1;
    }
    WindowPtr window = create_window();
    if (!window) {
        return 1;
    }
    WindowContext context;
    glfwSetWindowUserPointer(window.get(), &context);
    glfwSetFramebufferSizeCallback(window.get(), on_framebuffer_size);
    glfwMakeContextCurrent(window.get());
    glfwSwapInterval(1);
    glfwGetFramebufferSize(window.get(), &context.framebuffer_width, &context.framebuffer_height);
    centre_on_primary_monitor(window.get());
    glfwShowWindow(window.get());

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    apply_theme();
    ImGui_ImplGlfw_InitForOpenGL(window.get(), true);
    ImGui_ImplOpenGL3_Init(kGlslVersion);

    GlState gl_state;
    {
        AppState app(leaderboard_endpoint);
        start_up_app_state(app, gl_state, primary_monitor_dpi());

        run_frame_loop(window.get(), context, app);

        // The window goes at once. The run is told to stop first, so no core
        // stays busy while the rest shuts down; leaderboard requests are
        // abandoned, not waited for, and end before the GUI and the device go.
        // The run thread is joined when `app` is destroyed, last.
        glfwHideWindow(window.get());
        app.runner.request_cancel();
        app.leaderboard.abort_all();
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext();
        gl_state.release();
        window.reset();
        glfw.terminate();
    }
    return 0;
}

}  // namespace quilvane
