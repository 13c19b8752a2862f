#pragma once

#include <string>
#include <string_view>

#include "server/store/result_tables.h"

namespace quilvane {

// The three places where the pages ask how a name or a machine may be shown in public. Each
// is one function so that a stricter rule changes every page at once.

// The key a search compares processor names by: case and blanks do not matter.
std::string processor_search_key(std::string_view name);

// What a page may show of the machine that made a result; empty shows nothing.
std::string public_machine_label(const StoredResult& result);

// Whether the operator has still to review the result's processor name: its own page says
// so, and public lists leave it out.
bool awaiting_review(const StoredResult& result);

}  // namespace quilvane
