#pragma once

#include "ui/fonts.h"

namespace quilvane {

// The font files of this system for the interface and the figures; a path is
// empty when no suitable file was found.
FontFiles find_font_files();

}  // namespace quilvane
