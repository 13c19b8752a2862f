#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "server/ranking.h"

namespace quilvane {

// Text made safe for HTML element content and quoted attribute values.
std::string escape_html(std::string_view text);

// The public page: both rankings side by side in the application's dark look. Holds no
// script; every name is escaped.
std::string render_leaderboard_page(const std::vector<RankingRow>& single_core,
                                    const std::vector<RankingRow>& multi_core);

}  // namespace quilvane
