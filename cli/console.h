#pragma once

namespace quilvane {

// True when standard error is a terminal, where progress may redraw one line.
bool stderr_is_terminal();

// The width in columns of the terminal standard error writes to; 80 when it is
// not known.
int stderr_terminal_width();

}  // namespace quilvane
