/*
 * Trims and compares header text without allocating, and lowercases into a new string, touching
 * ASCII letters only and ignoring the process locale.
 */
#include "server/api/header_text.h"

#include <algorithm>

namespace quilvane {

namespace {

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    // A non-blank character exists here, so the second search cannot fail. For " ab " first is 1
    // and the last is 2, giving length 2.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string ascii_lowercase(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), ascii_lower);
    return result;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_lower(x) == ascii_lower(y);
           });
}

}  // namespace quilvane
