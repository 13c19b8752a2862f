#pragma once

#include <imgui.h>

namespace quilvane::palette {

// Colours shared by several panels.
inline constexpr ImVec4 kAccent{0.0f, 0.831f, 0.667f, 1.0f};  // teal: headings, live values
inline constexpr ImVec4 kOrange{1.0f, 0.42f, 0.208f, 1.0f};   // second accent
inline constexpr ImVec4 kLabelGrey{0.5f, 0.5f, 0.5f, 1.0f};
inline constexpr ImVec4 kEmptyGrey{0.4f, 0.4f, 0.4f, 1.0f};  // "no data" texts

}  // namespace quilvane::palette
