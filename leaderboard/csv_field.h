#pragma once

#include <string>
#include <string_view>

namespace quilvane {

// One CSV field (RFC 4180): the text as it is, or quoted with its inner quotes
// doubled when it holds a comma, a quote or a line break. Shared by the command
// line's history export and the service's result export.
inline std::string csv_field(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(text);
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

}  // namespace quilvane
