#pragma once

#include <string>
#include <string_view>

namespace quilvane {

// One CSV text field (RFC 4180): the text as it is, or quoted with its inner quotes doubled
// when it holds a comma, a quote or a line break. A text that a spreadsheet would take for a
// formula (beginning with =, +, -, @, a tab or a carriage return) is written with a leading
// ' so that it opens as the text it is. Numbers are written by the caller as they are, never
// through here, so they stay numbers. Shared by the command line's history export and the
// service's result export.
inline std::string csv_field(std::string_view text) {
    const bool formula =
        !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
    std::string field = formula ? "'" : "";
    field += text;
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        return field;
    }
    std::string quoted = "\"";
    for (const char c : field) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

}  // namespace quilvane
