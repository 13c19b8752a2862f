#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quilvane {

// The character data come from utf8proc, so they follow the Unicode version it carries.

// The reason a processor name must be refused for a character that hides or reorders text
// on the page: a format character (category Cf: zero-width characters, bidirectional
// controls, the byte-order mark) or a line or paragraph separator (U+2028, U+2029). nullopt
// when there is none. The text must be valid UTF-8.
std::optional<std::string> hidden_character_fault(std::string_view utf8_text);

// The text with every space separator (category Zs, e.g. U+00A0, U+2007, U+3000) written as
// an ASCII blank, so that names that differ only in the kind of space rank together. The
// text must be valid UTF-8.
std::string with_spaces_as_blanks(std::string_view utf8_text);

}  // namespace quilvane
