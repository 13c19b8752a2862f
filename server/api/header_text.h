#pragma once

#include <string>
#include <string_view>

namespace quilvane {

// The little text handling that header and query values need: HTTP allows spaces and tabs
// around a value, and compares tokens and host names in ASCII without regard to case.

// text without the spaces and tabs at its ends.
std::string_view trimmed(std::string_view text);

// text with ASCII capitals made small; other bytes (UTF-8 included) as they are.
std::string ascii_lowercase(std::string_view text);

// Whether a and b are equal but for the case of ASCII letters.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace quilvane
