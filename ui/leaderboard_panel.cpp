#include "ui/leaderboard_panel.h"

#include <imgui.h>

#include "app/open_in_browser.h"
#include "leaderboard/cpu_name.h"
#include "ui/palette.h"

namespace quilvane {

namespace {

constexpr float kRefreshOffset = 55.0f;  // from the content region's right edge

void draw_status_line(LeaderboardClient& client) {
    const StatusLine line = status_line_for(client.in_flight.load(), client.copy_status());
    if (line.text.empty()) {
        return;
    }
    // Texts from the server go through "%s" so a '%' shows as is.
    ImGui::TextColored(line.colour, "%s", line.text.c_str());
}

// The right edge of the content region in window coordinates.
float content_region_right() {
    return ImGui::GetCursorScreenPos().x - ImGui::GetWindowPos().x +
           ImGui::GetContentRegionAvail().x;
}

void draw_ranking_tab(LeaderboardClient& client, const char* label, const char* type,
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
    ImGui::TableSetupColumn("#", ImGuiTableColumnFlags_WidthFixed, 30);
    ImGui::TableSetupColumn("CPU", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("Score", ImGuiTableColumnFlags_WidthFixed, 60);
    ImGui::TableSetupColumn("Runs", ImGuiTableColumnFlags_WidthFixed, 40);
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
        if (own) {
            ImGui::TextColored(palette::kAccent, "%s", entry.cpu.c_str());
        } else {
            ImGui::TextWrapped("%s", entry.cpu.c_str());
        }
        ImGui::TableSetColumnIndex(2);
        ImGui::Text("%d", entry.avg_score);
        ImGui::TableSetColumnIndex(3);
        ImGui::TextColored(palette::kLabelGrey, "%d", entry.runs);
    }
    ImGui::EndTable();
}

void draw_leaderboard_panel(AppState& app) {
    LeaderboardClient& client = app.leaderboard;
    draw_status_line(client);

    ImGui::SameLine(content_region_right() - kRefreshOffset);
    if (ImGui::SmallButton("Refresh")) {
        client.start_fetch("single");
        client.start_fetch("multi");
    }
    draw_result_link(client.copy_result_url(),
                     [](const std::string& url) { open_in_browser(url); });
    ImGui::Spacing();

    if (ImGui::BeginTabBar("##lb_type")) {
        const std::string& own_cpu = app.system_info.cpu_name;
        draw_ranking_tab(client, "Single-Core", "single", own_cpu, "##lb_single");
        draw_ranking_tab(client, "Multi-Core", "multi", own_cpu, "##lb_multi");
        ImGui::EndTabBar();
    }
}

}  // namespace quilvane
