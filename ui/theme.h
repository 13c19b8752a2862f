#pragma once

namespace quilvane {

// The window's look: flat near-black greys, square windows, rounded frames and
// children, teal and orange accents. Writes the current context's style once,
// right after the context is created; every size and colour it does not name
// keeps the dark preset's value.
void apply_theme();

}  // namespace quilvane
