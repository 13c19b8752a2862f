#pragma once

#include <string>
#include <string_view>

namespace quilvane {

// A query string's value as sent: %XX becomes its byte and + a blank (a form's encoding); a
// broken escape stays as written.
std::string percent_decoded(std::string_view text);

}  // namespace quilvane
