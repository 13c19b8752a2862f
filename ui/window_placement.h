#pragma once

namespace quilvane {

// A rectangle on the desktop, in physical pixels.
struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const ScreenRect&) const = default;
};

// What the window system draws around the window's size as the platform
// counts it (a title bar and borders around a client area; zero where the size
// is the outer one already).
struct WindowFrame {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The main window's size at a display scale of 1.
inline constexpr int kMainWindowWidth = 1600;
inline constexpr int kMainWindowHeight = 900;

// Where the main window opens: its size scaled by the display (1.5 at 144 DPI),
// centred in the monitor's work area (the screen less task bars and docks)
// with its frame; where that is too small, as large as fits, frame and title
// bar inside the work area, so that nothing of the window is off-screen and it
// can always be dragged. The result is the rectangle of the size the platform
// counts, without `frame`.
ScreenRect place_main_window(const ScreenRect& work_area, float display_scale,
                             const WindowFrame& frame);

}  // namespace quilvane
