/*
 * Decides whether a URL may go to the browser, first by its scheme and then by its bytes; the rest
 * is not parsed.
 */
#include "app/open_in_browser.h"

namespace quilvane {
namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view lower_prefix) {
    if (text.size() < lower_prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < lower_prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != lower_prefix[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool is_browser_url(std::string_view url) {
    std::size_t scheme_end = 0;
    if (starts_with_ignoring_case(url, "https://")) {
        scheme_end = 8;
    } else if (starts_with_ignoring_case(url, "http://")) {
        scheme_end = 7;
    } else {
        return false;
    }
    if (url.size() == scheme_end) {
        return false;  // no host
    }
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        // Leaves '!' (0x21) to '~' (0x7e); blank and DEL fall just outside.
        if (byte <= 0x20 || byte >= 0x7f) {
            return false;
        }
    }
    return true;
}

}  // namespace quilvane
