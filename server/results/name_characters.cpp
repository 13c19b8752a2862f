#include "server/results/name_characters.h"

#include <utf8proc.h>

#include <cstdio>

namespace quilvane {

namespace {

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

}  // namespace

std::optional<std::string> hidden_character_fault(std::string_view utf8_text) {
    std::optional<std::string> fault;
    for_each_character(utf8_text, [&](utf8proc_int32_t code_point, std::string_view) {
        const utf8proc_category_t category = utf8proc_category(code_point);
        if (category == UTF8PROC_CATEGORY_CF || category == UTF8PROC_CATEGORY_ZL ||
            category == UTF8PROC_CATEGORY_ZP) {
            fault = "cpu_name must not contain invisible or text-direction characters (" +
                    code_point_text(code_point) + ")";
            return false;
        }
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

}  // namespace quilvane
