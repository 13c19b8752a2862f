/*
 * Shortens text by measuring prefixes in the current font, which assumes a longer prefix is never
 * narrower.
 */
#include "ui/fitted_text.h"

#include <imgui.h>

namespace quilvane {

namespace {

constexpr std::string_view kEllipsis = "...";

float width_of(std::string_view text) {
    return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
}

// UTF-8 continuation bytes have the form 10xxxxxx.
bool continues_a_character(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

FittedText fit_text_to_width(std::string_view text, float width) {
    if (width_of(text) <= width) {
        return FittedText{std::string(text), false};
    }
    // Binary search over the byte length, then back to a character's start.
    std::size_t lo = 0;
    std::size_t hi = text.size();
    // Negative when even the dots do not fit; the search then ends at 0 and only the dots are
    // returned.
    const float room = width - width_of(kEllipsis);
    while (lo < hi) {
        // Rounded up so that each pass makes progress: with lo = 4 and hi = 5, rounding down could
        // test 4 forever.
        const std::size_t mid = (lo + hi + 1) / 2;
        if (width_of(text.substr(0, mid)) <= room) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    while (lo > 0 && lo < text.size() && continues_a_character(text[lo])) {
        --lo;
    }
    return FittedText{std::string(text.substr(0, lo)) + std::string(kEllipsis), true};
}

}  // namespace quilvane
