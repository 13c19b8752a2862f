#pragma once

#include "ui/fonts.h"
#include "ui/gpu_backend.h"

namespace quilvane {

// What one turn of a shell's event pump saw.
struct PumpedEvents {
    bool input = false;  // a key or the mouse: the next frame should come soon
    bool quit = false;   // the window was closed: the frame loop ends
};

// The part of the window that differs by platform: the window itself, its
// graphics device, its event pump and the GUI library's platform and renderer
// backends. The frame loop, the start-up steps that follow the window and the
// shutdown order are written once, on this interface (ui/window_program.h).
// A shell is opened (window created and shown, device ready) by its platform's
// factory; everything here runs on the UI thread.
class WindowShell {
  public:
    virtual ~WindowShell() = default;

    // The GUI library's platform and renderer backends, once the current
    // context exists and has its theme; and their end, before the context goes.
    virtual void start_gui_backends() = 0;
    virtual void stop_gui_backends() = 0;

    // The window's DPI (96 at a scale of 1), the preview texture's backend and
    // this system's font files, for the start-up.
    virtual unsigned dpi() const = 0;
    virtual IGpuBackend& preview_backend() = 0;
    virtual FontFiles font_files() const = 0;

    // Seconds on a monotonic clock, the processor time of the whole process
    // so far, and that of the calling (UI) thread, for the frame pacing.
    virtual double now() const = 0;
    virtual double process_cpu_seconds() const = 0;
    virtual double thread_cpu_seconds() const = 0;

    // Handles every pending event, first waiting up to `timeout_seconds` for
    // one when there is none (0: no wait).
    virtual PumpedEvents pump_events(double timeout_seconds) = 0;
    // Minimised, or covered so that nothing drawn would be seen.
    virtual bool hidden() = 0;

    // One frame: begin_frame applies a pending resize and starts the backends'
    // frame (before ImGui::NewFrame); present_frame draws the rendered GUI and
    // shows it (after ImGui::Render). A hidden window's frames are begun but
    // never presented.
    virtual void begin_frame() = 0;
    virtual void present_frame() = 0;

    // Shutdown steps, in the order the program calls them: the window
    // disappears from the screen; the graphics device's objects are released
    // (after the GUI context is gone); the window and the window system go.
    virtual void hide() = 0;
    virtual void release_device() = 0;
    virtual void close_window() = 0;
};

}  // namespace quilvane
