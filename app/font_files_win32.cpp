#include "app/font_files.h"

namespace quilvane {

// Segoe UI and Consolas from the system's font folder; a missing file falls
// back to the GUI library's built-in font when it is loaded.
FontFiles find_font_files() {
    return FontFiles{"C:\\Windows\\Fonts\\segoeui.ttf", "C:\\Windows\\Fonts\\consola.ttf"};
}

}  // namespace quilvane
