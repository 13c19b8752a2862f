#pragma once

#include <string>
#include <string_view>

namespace quilvane {

// A text shortened to a width in the current font: the whole text where it
// fits, else its longest start that fits with "..." after it, never cutting a
// UTF-8 character in two.
struct FittedText {
    std::string shown;
    bool truncated = false;
};
FittedText fit_text_to_width(std::string_view text, float width);

}  // namespace quilvane
