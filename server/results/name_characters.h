#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quilvane {

// The character data come from utf8proc (and the script of a character from ICU), so they
// follow the Unicode version those libraries carry.

// The reason a text sent as field must be refused for a character that hides or reorders
// text on the page: a format character (category Cf: zero-width characters, bidirectional
// controls, the byte-order mark), a line or paragraph separator (U+2028, U+2029), any other
// default-ignorable character (the Hangul fillers U+115F, U+1160, U+3164, variation
// selectors, the combining grapheme joiner U+034F) or the blank Braille pattern U+2800.
// nullopt when there is none. The text must be valid UTF-8.
std::optional<std::string> hidden_character_fault(std::string_view field,
                                                  std::string_view utf8_text);

// The reason a processor name must be refused for a word that mixes scripts, such as a
// Latin word with a Cyrillic letter in it; digits, punctuation and marks belong to every
// script, and Han may join the Japanese kana and Korean Hangul as those languages write it.
// nullopt when every word keeps to one script. The text must be valid UTF-8.
std::optional<std::string> mixed_script_fault(std::string_view utf8_text);

// The text with every space separator (category Zs, e.g. U+00A0, U+2007, U+3000) written as
// an ASCII blank, so that names that differ only in the kind of space rank together. The
// text must be valid UTF-8.
std::string with_spaces_as_blanks(std::string_view utf8_text);

// The key a processor name ranks under: compatibility forms (fullwidth letters, ligatures)
// folded to their plain letters, case folded, accents and other marks removed,
// default-ignorable characters and U+2800 dropped, and white space trimmed and reduced to
// single blanks. Names with one key are one processor. Text that is not valid UTF-8 is
// returned as it is.
std::string processor_name_key(std::string_view utf8_text);

}  // namespace quilvane
