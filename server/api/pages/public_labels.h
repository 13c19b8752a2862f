#pragma once

#include <string>
#include <string_view>

namespace quilvane {

// The key a search compares processor names by: the rankings' name key (case, accents,
// compatibility forms and invisible characters folded), blanks ignored.
std::string processor_search_key(std::string_view name);

}  // namespace quilvane
