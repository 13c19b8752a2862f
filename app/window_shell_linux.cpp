// The Linux shell: GLFW and OpenGL 3, for the portable window program.
// Implemented: window (title, icon, placed by place_main_window in the primary
// monitor's work area at its content scale, hidden until its context exists), OpenGL 3.3 core
// context with swap interval 1, preview texture (GlState), event pump with timeout (input told by
// an early wake), minimised state, framebuffer resize applied at the next frame, DPI from the
// primary monitor's content scale, Dear ImGui's GLFW and OpenGL 3 backends, clear and buffer swap,
// hide, release and close; the pointer's position restored where it comes back into the window.
// Not implemented: occlusion (a covered X11 window keeps drawing at the
// pace of an idle one).

#include "app/window_shell_linux.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "app/font_files.h"
#include "app/gl_state.h"
#include "app/process_cpu_time.h"
#include "app/window_icon_pixels.h"
#include "ui/window_identity.h"
#include "ui/window_placement.h"

namespace quilvane {

namespace {

constexpr const char* kGlslVersion = "#version 330";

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

// The GUI library's backend forgets where the pointer is when it leaves the
// window and, when it comes back, restores the last position the GUI had
// processed, counting on GLFW to report the new one. GLFW reports none when the
// pointer comes back to the very place it left from, and while a run goes on
// the GUI processes input seconds late, so the restored position could be an
// old one: a click on Stop, where Start had been clicked, landed elsewhere.
// The pointer's real position follows the backend's guess.
void on_cursor_enter(GLFWwindow* window, int entered) {
    ImGui_ImplGlfw_CursorEnterCallback(window, entered);
    if (entered == GLFW_TRUE) {
        double x = 0.0;
        double y = 0.0;
        glfwGetCursorPos(window, &x, &y);
        ImGui::GetIO().AddMousePosEvent(static_cast<float>(x), static_cast<float>(y));
    }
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
    return WindowPtr(glfwCreateWindow(kMainWindowWidth, kMainWindowHeight, window_title().c_str(),
                                      nullptr, nullptr));
}

// The primary monitor's content scale (1 where the system does not tell).
float primary_content_scale() {
    float x_scale = 1.0f;
    float y_scale = 1.0f;
    if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
        glfwGetMonitorContentScale(monitor, &x_scale, &y_scale);
    }
    return x_scale > 0.0f ? x_scale : 1.0f;
}

// Sized by the display scale and placed in the primary monitor's work area
// with the window manager's frame (none without a window manager), before the
// window is shown.
void place_on_primary_monitor(GLFWwindow* window) {
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    if (monitor == nullptr) {
        return;
    }
    ScreenRect work_area;
    glfwGetMonitorWorkarea(monitor, &work_area.x, &work_area.y, &work_area.width,
                           &work_area.height);
    if (work_area.width <= 0 || work_area.height <= 0) {
        return;
    }
    WindowFrame frame;
    glfwGetWindowFrameSize(window, &frame.left, &frame.top, &frame.right, &frame.bottom);
    const ScreenRect placed = place_main_window(work_area, primary_content_scale(), frame);
    glfwSetWindowSize(window, placed.width, placed.height);
    glfwSetWindowPos(window, placed.x, placed.y);
}

// The program's own icon, the artwork of the Windows program's.
void set_window_icon(GLFWwindow* window) {
    std::vector<GLFWimage> images;
    for (const window_icon::Image& image : window_icon::kImages) {
        // GLFW copies the pixels and never writes them.
        images.push_back(
            GLFWimage{image.size, image.size, const_cast<unsigned char*>(image.pixels)});  // NOLINT
    }
    glfwSetWindowIcon(window, static_cast<int>(images.size()), images.data());
}

class GlfwShell final : public WindowShell {
  public:
    // `glfw` has started and `window` has been created.
    GlfwShell(std::unique_ptr<GlfwSession> glfw, WindowPtr window)
        : glfw_(std::move(glfw)), window_(std::move(window)) {
        glfwSetWindowUserPointer(window_.get(), &context_);
        glfwSetFramebufferSizeCallback(window_.get(), on_framebuffer_size);
        glfwMakeContextCurrent(window_.get());
        glfwSwapInterval(1);
        set_window_icon(window_.get());
        place_on_primary_monitor(window_.get());
        glfwGetFramebufferSize(window_.get(), &context_.framebuffer_width,
                               &context_.framebuffer_height);
        glfwShowWindow(window_.get());
    }

    void start_gui_backends() override {
        ImGui_ImplGlfw_InitForOpenGL(window_.get(), true);
        glfwSetCursorEnterCallback(window_.get(), on_cursor_enter);  // after the backend's
        ImGui_ImplOpenGL3_Init(kGlslVersion);
    }
    void stop_gui_backends() override {
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplGlfw_Shutdown();
    }

    // The primary monitor's content scale as a DPI.
    unsigned dpi() const override {
        return static_cast<unsigned>(std::lround(96.0f * primary_content_scale()));
    }
    IGpuBackend& preview_backend() override { return gl_state_; }
    FontFiles font_files() const override { return find_font_files(); }

    double now() const override { return glfwGetTime(); }
    double process_cpu_seconds() const override { return quilvane::process_cpu_seconds(); }
    double thread_cpu_seconds() const override { return quilvane::thread_cpu_seconds(); }

    // Any event (input, expose, close) ends the wait early; an early wake is
    // taken as input.
    PumpedEvents pump_events(double timeout_seconds) override {
        PumpedEvents events;
        if (timeout_seconds > 0.0) {
            const double before = glfwGetTime();
            glfwWaitEventsTimeout(timeout_seconds);
            events.input = glfwGetTime() - before < timeout_seconds;
        } else {
            glfwPollEvents();
        }
        events.quit = glfwWindowShouldClose(window_.get()) == GLFW_TRUE;
        return events;
    }
    bool hidden() override {
        return glfwGetWindowAttrib(window_.get(), GLFW_ICONIFIED) == GLFW_TRUE;
    }

    void begin_frame() override {
        if (context_.resize.pending) {
            context_.resize.pending = false;
            context_.framebuffer_width = context_.resize.width;
            context_.framebuffer_height = context_.resize.height;
        }
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
    }
    void present_frame() override {
        glViewport(0, 0, context_.framebuffer_width, context_.framebuffer_height);
        glClearColor(kClearColour[0], kClearColour[1], kClearColour[2], kClearColour[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glfwSwapBuffers(window_.get());
    }

    void hide() override { glfwHideWindow(window_.get()); }
    void release_device() override { gl_state_.release(); }
    void close_window() override {
        window_.reset();
        glfw_->terminate();
    }

  private:
    std::unique_ptr<GlfwSession> glfw_;
    WindowContext context_;  // reached by the window's callbacks: outlives the window
    WindowPtr window_;
    GlState gl_state_;
};

}  // namespace

std::unique_ptr<WindowShell> open_window_shell() {
    auto glfw = std::make_unique<GlfwSession>();
    if (!glfw->ok()) {
        return nullptr;
    }
    WindowPtr window = create_window();
    if (!window) {
        return nullptr;
    }
    return std::make_unique<GlfwShell>(std::move(glfw), std::move(window));
}

}  // namespace quilvane
