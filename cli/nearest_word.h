#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quilvane {

// The candidate a mistyped `word` most likely meant: the one fewest single-letter
// edits away (an adjacent swap counts as one), if that is at most a third of the
// word's length, and at least one edit for words of up to five letters and two for
// longer ones. Empty when no candidate is that near.
std::string nearest_word(std::string_view word, const std::vector<std::string>& candidates);

}  // namespace quilvane
