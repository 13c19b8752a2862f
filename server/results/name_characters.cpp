#include "server/results/name_characters.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <utf8proc.h>

#include <cstdio>
#include <memory>

#include "contract/cpu_name.h"

namespace quilvane {

namespace {

// The blank Braille pattern draws as an empty cell but is a symbol (So), not a
// default-ignorable character, so the Unicode data alone do not mark it invisible.
constexpr utf8proc_int32_t kBrailleBlank = 0x2800;

// Calls visit(code point, its bytes) for each character; stops at the first invalid one.
template <class Visit>
void for_each_character(std::string_view text, Visit&& visit) {
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    for (std::size_t at = 0; at < text.size();) {
        utf8proc_int32_t code_point = 0;
        const utf8proc_ssize_t length = utf8proc_iterate(
            bytes + at, static_cast<utf8proc_ssize_t>(text.size() - at), &code_point);
        if (length <= 0) {
            return;
        }
        if (!visit(code_point, text.substr(at, static_cast<std::size_t>(length)))) {
            return;
        }
        at += static_cast<std::size_t>(length);
    }
}

std::string code_point_text(utf8proc_int32_t code_point) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(code_point));
    return text;
}

bool is_hidden(utf8proc_int32_t code_point) {
    const utf8proc_category_t category = utf8proc_category(code_point);
    return category == UTF8PROC_CATEGORY_CF || category == UTF8PROC_CATEGORY_ZL ||
           category == UTF8PROC_CATEGORY_ZP || utf8proc_get_property(code_point)->ignorable ||
           code_point == kBrailleBlank;
}

bool is_white_space(utf8proc_int32_t code_point) {
    return code_point == ' ' || utf8proc_category(code_point) == UTF8PROC_CATEGORY_ZS;
}

// The script a character counts for within a word; Common and Inherited (digits,
// punctuation, combining marks) count for none. Japanese writes Han with its kana and Korean
// Han with Hangul, so those are one script here.
UScriptCode word_script(utf8proc_int32_t code_point) {
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(code_point, &status);
    if (U_FAILURE(status) || script == USCRIPT_COMMON || script == USCRIPT_INHERITED ||
        script == USCRIPT_UNKNOWN) {
        return USCRIPT_COMMON;
    }
    if (script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA || script == USCRIPT_HANGUL ||
        script == USCRIPT_BOPOMOFO) {
        return USCRIPT_HAN;
    }
    return script;
}

}  // namespace

std::optional<std::string> hidden_character_fault(std::string_view field,
                                                  std::string_view utf8_text) {
    std::optional<std::string> fault;
    for_each_character(utf8_text, [&](utf8proc_int32_t code_point, std::string_view) {
        if (is_hidden(code_point)) {
            fault = std::string(field) +
                    " must not contain invisible or text-direction characters (" +
                    code_point_text(code_point) + ")";
            return false;
        }
        return true;
    });
    return fault;
}

std::optional<std::string> mixed_script_fault(std::string_view utf8_text) {
    std::optional<std::string> fault;
    UScriptCode word = USCRIPT_COMMON;
    for_each_character(utf8_text, [&](utf8proc_int32_t code_point, std::string_view) {
        if (is_white_space(code_point)) {
            word = USCRIPT_COMMON;
            return true;
        }
        const UScriptCode script = word_script(code_point);
        if (script == USCRIPT_COMMON) {
            return true;
        }
        if (word != USCRIPT_COMMON && word != script) {
            fault = std::string("cpu_name must not mix scripts within a word (") +
                    uscript_getName(word) + " and " + uscript_getName(script) + ", " +
                    code_point_text(code_point) + ")";
            return false;
        }
        word = script;
        return true;
    });
    return fault;
}

std::string with_spaces_as_blanks(std::string_view utf8_text) {
    std::string result;
    result.reserve(utf8_text.size());
    for_each_character(utf8_text, [&](utf8proc_int32_t code_point, std::string_view bytes) {
        if (utf8proc_category(code_point) == UTF8PROC_CATEGORY_ZS) {
            result += ' ';
        } else {
            result += bytes;
        }
        return true;
    });
    return result;
}

std::string processor_name_key(std::string_view utf8_text) {
    utf8proc_uint8_t* mapped = nullptr;
    // COMPAT with COMPOSE is NFKC; IGNORE drops the default-ignorable characters; STRIPMARK
    // drops the marks a decomposition leaves; LUMP writes look-alike dashes, quotes and
    // spaces as their ASCII forms.
    const utf8proc_ssize_t length = utf8proc_map(
        reinterpret_cast<const utf8proc_uint8_t*>(utf8_text.data()),
        static_cast<utf8proc_ssize_t>(utf8_text.size()), &mapped,
        static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPAT | UTF8PROC_COMPOSE |
                                       UTF8PROC_CASEFOLD | UTF8PROC_IGNORE | UTF8PROC_STRIPMARK |
                                       UTF8PROC_LUMP));
    if (length < 0) {
        return std::string(utf8_text);
    }
    const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owner(mapped, &std::free);
    const std::string_view folded(reinterpret_cast<const char*>(mapped),
                                  static_cast<std::size_t>(length));
    std::string visible;
    visible.reserve(folded.size());
    for_each_character(folded, [&](utf8proc_int32_t code_point, std::string_view bytes) {
        if (!is_hidden(code_point)) {
            visible += bytes;
        }
        return true;
    });
    return normalized_cpu_name(with_spaces_as_blanks(visible));
}

}  // namespace quilvane
