#pragma once

#include <string>
#include <vector>

#include "app/app_state.h"
#include "leaderboard/leaderboard_entry.h"

namespace quilvane {

// The leaderboard tab: the request status, Refresh, and the single-core and
// multi-core rankings with this machine's rows highlighted.
void draw_leaderboard_panel(AppState& app);

// One ranking as a table; rows whose processor equals `own_cpu_name` exactly
// are highlighted.
void draw_leaderboard_table(const std::vector<LeaderboardEntry>& entries,
                            const std::string& own_cpu_name, const char* table_id);

}  // namespace quilvane
