#pragma once

#include <string>
#include <string_view>

namespace quilvane {

// Text made safe for HTML element content and quoted attribute values.
std::string escape_html(std::string_view text);

// Text made safe as one query value: everything but unreserved characters percent-encoded.
std::string url_encode(std::string_view text);

// The shared frame of every page: head, style and header; then page_end closes it.
std::string page_start(std::string_view title);
std::string page_end();

}  // namespace quilvane
