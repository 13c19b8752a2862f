#pragma once

namespace quilvane {

// True when standard error is a terminal, where progress may redraw one line.
bool stderr_is_terminal();

}  // namespace quilvane
