#pragma once

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "leaderboard/leaderboard_entry.h"
#include "ui/app_state.h"

namespace quilvane {

// The leaderboard tab: the request status (shortened to the column, whole in
// a tooltip), Refresh on its own line, and the single-core and multi-core
// rankings with this machine's rows highlighted.
void draw_leaderboard_panel(AppState& app);

// The lasting submit setting into `app` (at start-up), and its checkbox, which
// saves each change at once; a settings file that cannot be read is left alone
// (submitting stays off) and its reason shown instead of the checkbox.
inline constexpr const char* kSubmitSettingLabel = "Submit my results to the leaderboard";
void load_submit_setting(AppState& app);
void draw_submit_setting(AppState& app);

// The status line above the rankings: "Loading..." while requests run, else
// the newer of the last fetch error and the last submission's status; nothing
// when both are empty.
inline constexpr ImVec4 kFetchErrorRed{0.6f, 0.2f, 0.2f, 1.0f};
inline constexpr ImVec4 kSubmitErrorRed{0.8f, 0.2f, 0.2f, 1.0f};
struct StatusLine {
    std::string text;
    ImVec4 colour{};
};
StatusLine status_line_for(std::int32_t in_flight, const LeaderboardClient::StatusTexts& texts);

// The page of the last accepted submission, when the service named one: a
// button that hands `url` to `open` (the system's browser in the window), with
// the address as its tooltip. Nothing when `url` is empty.
inline constexpr const char* kOpenResultLabel = "Open result page";
void draw_result_link(const std::string& url, const std::function<void(const std::string&)>& open);

// One ranking as a table; rows whose processor equals `own_cpu_name` exactly
// are highlighted.
void draw_leaderboard_table(const std::vector<LeaderboardEntry>& entries,
                            const std::string& own_cpu_name, const char* table_id);

}  // namespace quilvane
