#pragma once

#include <string>

namespace quilvane::testing {

// A cache size as the probe formats it: "N/A", or digits followed by " KB" or " MB".
inline bool is_cache_text(const std::string& text) {
    if (text == "N/A") {
        return true;
    }
    const auto digits = text.find_first_not_of("0123456789");
    return digits != 0 && digits != std::string::npos &&
           (text.substr(digits) == " KB" || text.substr(digits) == " MB");
}

}  // namespace quilvane::testing
