#pragma once

#include <string_view>

namespace quilvane {

// True when text is well-formed UTF-8: shortest encodings only, no surrogates, nothing
// above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// True when valid UTF-8 text holds a C0 or C1 control character or DEL.
bool has_control_character(std::string_view utf8_text);

}  // namespace quilvane
