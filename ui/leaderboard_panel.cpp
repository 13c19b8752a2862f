#include "ui/leaderboard_panel.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "contract/cpu_name.h"
#include "history/user_settings.h"
#include "ui/fitted_text.h"
#include "ui/palette.h"

namespace quilvane {

namespace {

// One line, shortened to the column's width; the whole text as a tooltip
// when shortened. Texts from the server are never format strings.
void draw_status_line(LeaderboardClient& client) {
    const StatusLine line = status_line_for(client.in_flight.load(), client.copy_status());
    if (line.text.empty()) {
        return;
    }
    const FittedText fitted = fit_text_to_width(line.text, ImGui::GetContentRegionAvail().x);
    ImGui::PushStyleColor(ImGuiCol_Text, line.colour);
    ImGui::TextUnformatted(fitted.shown.c_str());
    ImGui::PopStyleColor();
    if (fitted.truncated && ImGui::IsItemHovered()) {
        ImGui::SetTooltip("%s", line.text.c_str());
    }
}

// Refresh on a line of its own, against the right edge: wherever the status
// line ends and whatever the font's size, it stays whole and off the tabs.
bool draw_refresh_button() {
    const char* label = "Refresh";
    const float width = ImGui::CalcTextSize(label).x + ImGui::GetStyle().FramePadding.x * 2.0f;
    const float room = ImGui::GetContentRegionAvail().x;
    if (room > width) {
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + room - width);
    }
    return ImGui::SmallButton(label);
}

// Width of the widest of a heading and the numbers below it.
template <class Number>
float widest_number(const char* heading, const std::vector<LeaderboardEntry>& entries,
                    Number number) {
    float widest = ImGui::CalcTextSize(heading).x;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", number(i, entries[i]));
        widest = std::max(widest, ImGui::CalcTextSize(text).x);
    }
    return widest;
}

void draw_ranking_tab(LeaderboardClient& client, const char* label, BenchMode type,
                      const std::string& own_cpu_name, const char* table_id) {
    if (ImGui::BeginTabItem(label)) {
        const std::vector<LeaderboardEntry> entries = client.copy_entries(type);
        draw_leaderboard_table(entries, own_cpu_name, table_id);
        ImGui::EndTabItem();
    }
}

}  // namespace

StatusLine status_line_for(std::int32_t in_flight, const LeaderboardClient::StatusTexts& texts) {
    if (in_flight > 0) {
        return {"Loading...", palette::kAccent};
    }
    // The newest event wins: a failed refresh after a good submission must not
    // leave "Submitted OK" above rankings that are out of date.
    const bool show_fetch_error =
        !texts.fetch_error.empty() && (texts.submit_status.empty() || texts.fetch_error_is_newer);
    if (show_fetch_error) {
        return {texts.fetch_error, kFetchErrorRed};
    }
    if (!texts.submit_status.empty()) {
        const bool failed = texts.submit_status.find("error") != std::string::npos;
        return {texts.submit_status, failed ? kSubmitErrorRed : palette::kLabelGrey};
    }
    return {};
}

void draw_result_link(const std::string& url, const std::function<void(const std::string&)>& open) {
    if (url.empty()) {
        return;
    }
    if (ImGui::SmallButton(kOpenResultLabel)) {
        open(url);
    }
    ImGui::SetItemTooltip("%s", url.c_str());
}

void draw_leaderboard_table(const std::vector<LeaderboardEntry>& entries,
                            const std::string& own_cpu_name, const char* table_id) {
    if (entries.empty()) {
        ImGui::TextColored(palette::kEmptyGrey, "No data yet");
        return;
    }
    constexpr ImGuiTableFlags flags =
        ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders | ImGuiTableFlags_ScrollY;
    if (!ImGui::BeginTable(table_id, 4, flags, ImVec2(0, -1))) {
        return;
    }
    // The number columns as wide as their widest value in the current font:
    // six-digit scores and large fonts stay whole; the processor takes the rest.
    ImGui::TableSetupColumn("#", ImGuiTableColumnFlags_WidthFixed,
                            widest_number("#", entries, [](std::size_t i, const auto&) {
                                return static_cast<int>(i) + 1;
                            }));
    ImGui::TableSetupColumn("CPU", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn(
        "Score", ImGuiTableColumnFlags_WidthFixed,
        widest_number("Score", entries, [](std::size_t, const auto& e) { return e.avg_score; }));
    ImGui::TableSetupColumn(
        "Runs", ImGuiTableColumnFlags_WidthFixed,
        widest_number("Runs", entries, [](std::size_t, const auto& e) { return e.runs; }));
    ImGui::TableHeadersRow();

    for (std::size_t i = 0; i < entries.size(); ++i) {
        const LeaderboardEntry& entry = entries[i];
        ImGui::TableNextRow();
        const bool own = same_cpu_name(entry.cpu, own_cpu_name);
        if (own) {
            ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg1, IM_COL32(0, 212, 170, 32));
        }
        ImGui::TableSetColumnIndex(0);
        ImGui::Text("%d", static_cast<int>(i) + 1);
        ImGui::TableSetColumnIndex(1);
        // This machine's name wraps like every other, in the accent colour.
        if (own) {
            ImGui::PushStyleColor(ImGuiCol_Text, palette::kAccent);
        }
        ImGui::TextWrapped("%s", entry.cpu.c_str());
        if (own) {
            ImGui::PopStyleColor();
        }
        ImGui::TableSetColumnIndex(2);
        ImGui::Text("%d", entry.avg_score);
        ImGui::TableSetColumnIndex(3);
        ImGui::TextColored(palette::kLabelGrey, "%d", entry.runs);
    }
    ImGui::EndTable();
}

void load_submit_setting(AppState& app) {
    const LoadedSettings loaded = load_user_settings(user_settings_path(app.history.path()));
    app.submit_results = submit_allowed(loaded);
    app.settings_error = loaded.error;
}

void draw_submit_setting(AppState& app) {
    if (!app.settings_error.empty()) {
        const FittedText fitted =
            fit_text_to_width(app.settings_error, ImGui::GetContentRegionAvail().x);
        ImGui::TextColored(kSubmitErrorRed, "%s", fitted.shown.c_str());
        if (fitted.truncated && ImGui::IsItemHovered()) {
            ImGui::SetTooltip("%s", app.settings_error.c_str());
        }
        return;
    }
    bool submit = app.submit_results;
    if (!ImGui::Checkbox(kSubmitSettingLabel, &submit)) {
        return;
    }
    std::string error;
    if (save_user_settings(user_settings_path(app.history.path()), UserSettings{submit}, error)) {
        app.submit_results = submit;
    } else {
        app.settings_error = error;  // the choice did not last: say so, keep the old one
    }
}

void draw_leaderboard_panel(AppState& app) {
    LeaderboardClient& client = app.leaderboard;
    draw_status_line(client);
    if (draw_refresh_button()) {
        for (const BenchMode mode : kBenchModes) {
            client.start_fetch(mode);
        }
    }
    draw_result_link(client.copy_result_url(), [&app](const std::string& url) {
        if (app.open_url) {
            app.open_url(url);
        }
    });
    draw_submit_setting(app);
    ImGui::Spacing();

    if (ImGui::BeginTabBar("##lb_type")) {
        const std::string& own_cpu = app.system_info.cpu_name;
        draw_ranking_tab(client, "Single-Core", BenchMode::single, own_cpu, "##lb_single");
        draw_ranking_tab(client, "Multi-Core", BenchMode::multi, own_cpu, "##lb_multi");
        ImGui::EndTabBar();
    }
}

}  // namespace quilvane
