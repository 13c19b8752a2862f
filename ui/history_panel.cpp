/*
 * Draws the list of past runs anew each frame from app.history and carries out the two edits it
 * offers, deleting one run or clearing them all. Row buttons only report a press; the removal
 * waits until the table has been closed. Clearing takes two steps: a button opens a modal popup,
 * and the popup's own button empties the history. An empty history ends the panel early, before
 * the table, the clear button and the popup.
 */
#include "ui/history_panel.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "history/history_notice.h"
#include "ui/palette.h"

namespace quilvane {

namespace {

// Both the popup's visible title and its ImGui ID: OpenPopup and BeginPopupModal must be given the
// same string at the same ID level, or the popup never appears.
constexpr const char* kConfirmTitle = "Clear history?";
constexpr float kTableHeight = 200.0f;
constexpr float kConfirmButtonWidth = 120.0f;
constexpr ImVec4 kDeleteRed{0.4f, 0.1f, 0.1f, 1.0f};
constexpr ImVec4 kSaveFailedRed{0.8f, 0.2f, 0.2f, 1.0f};
// Used as a format string; its one %d takes the entry's score_version.
constexpr const char* kOlderVersionTooltip =
    "Score version %d: measured by an older engine, not compared with this version's scores";

float text_width(const char* text) {
    return ImGui::CalcTextSize(text).x;
}

// Without a default case, compilers that check switches over enums can point out a type added
// later; a value not handled here comes out grey.
ImVec4 type_colour(EntryType type) {
    switch (type) {
        case EntryType::single:
            return palette::kAccent;
        case EntryType::multi:
            return palette::kOrange;
        case EntryType::scaling:
            break;
    }
    return palette::kLabelGrey;  // a scaling point: kept, but no benchmark score
}

struct ColumnWidths {
    float number = 0.0f;
    float score = 0.0f;
    float time = 0.0f;
};

// Each of the widest of its heading and its values.
ColumnWidths column_widths(const std::vector<HistoryEntry>& entries) {
    // Starting from the headings keeps a column from becoming narrower than its own title when all
    // its values are short.
    ColumnWidths widths{text_width("#"), text_width("Score"), text_width("Time")};
    char text[32];
    // Row numbers run from 1 to the entry count, so the last one has the most digits: with 120
    // entries, "120" is measured.
    std::snprintf(text, sizeof text, "%zu", entries.size());
    widths.number = std::max(widths.number, text_width(text));
    for (const HistoryEntry& entry : entries) {
        std::snprintf(text, sizeof text, "%d", entry.score);
        widths.score = std::max(widths.score, text_width(text));
        // Must stay the same format as in draw_entry_row, or the width measured is not that of the
        // text drawn: 12.34 is measured and shown as "12.3s".
        std::snprintf(text, sizeof text, "%.1fs", entry.time_seconds);
        widths.time = std::max(widths.time, text_width(text));
    }
    return widths;
}

// One row; true when its delete button was pressed.
bool draw_entry_row(const HistoryEntry& entry, int index) {
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::Text("%d", index + 1);
    ImGui::TableSetColumnIndex(1);
    ImGui::TextColored(type_colour(entry.type), "%s", short_name(entry.type));
    ImGui::TableSetColumnIndex(2);
    if (is_current_version(entry)) {
        ImGui::Text("%d", entry.score);
    } else {
        // Another workload's score: shown, never compared with this one's.
        ImGui::TextColored(palette::kEmptyGrey, "%d", entry.score);
        // The tooltip belongs to the item drawn last, so this has to follow the score directly.
        ImGui::SetItemTooltip(kOlderVersionTooltip, entry.score_version);
    }
    ImGui::TableSetColumnIndex(3);
    ImGui::Text("%.1fs", entry.time_seconds);
    ImGui::TableSetColumnIndex(4);
    // Keeps at most the first ten characters; a shorter or empty date passes through whole, as
    // substr from 0 cannot throw.
    const std::string day = entry.date.substr(0, 10);
    ImGui::Text("%s", day.c_str());
    ImGui::SameLine();
    char id[32];
    // ImGui shows only what precedes "##" but builds the ID from the whole label, so each row's
    // "X" is a separate button: index 12 gives "X##del12".
    std::snprintf(id, sizeof id, "X##del%d", index);
    ImGui::PushStyleColor(ImGuiCol_Button, kDeleteRed);
    // A narrow frame around the "X": the Date column must hold it beside the date.
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(padding.x * 0.4f, padding.y));
    const bool pressed = ImGui::SmallButton(id);
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    return pressed;
}

void draw_table(AppState& app) {
    constexpr ImGuiTableFlags flags =
        ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders | ImGuiTableFlags_ScrollY;
    // Half the usual space between columns: five columns share the right-hand
    // column's width.
    const ImVec2 cell_padding = ImGui::GetStyle().CellPadding;
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(cell_padding.x * 0.5f, cell_padding.y));
    const bool table_open = ImGui::BeginTable("##history", 5, flags, ImVec2(0, kTableHeight));
    // Popped before the early return, so that the style stack is balanced whether or not the table
    // opened. EndTable may be called only when BeginTable returned true.
    ImGui::PopStyleVar();
    if (!table_open) {
        return;
    }
    // Fixed columns as wide as their widest text in the current font, so that
    // at any scale a six-digit score stays whole and the Date column keeps the
    // rest for a whole date and the row's delete button.
    const ColumnWidths widths = column_widths(app.history.entries());
    ImGui::TableSetupColumn("#", ImGuiTableColumnFlags_WidthFixed, widths.number);
    ImGui::TableSetupColumn("Type", ImGuiTableColumnFlags_WidthFixed, text_width("Type"));
    ImGui::TableSetupColumn("Score", ImGuiTableColumnFlags_WidthFixed, widths.score);
    ImGui::TableSetupColumn("Time", ImGuiTableColumnFlags_WidthFixed, widths.time);
    ImGui::TableSetupColumn("Date", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableHeadersRow();

    std::optional<std::size_t> pressed;
    const std::vector<HistoryEntry>& entries = app.history.entries();
    // Counts down with an unsigned index: the test comes before the decrement, so three entries
    // are visited as 2, 1, 0 and an empty list not at all.
    for (std::size_t i = entries.size(); i-- > 0;) {
        if (draw_entry_row(entries[i], static_cast<int>(i))) {
            pressed = i;
        }
    }
    ImGui::EndTable();
    // Removing inside the loop would change the list that `entries` refers to while rows are still
    // being drawn from it.
    if (pressed && *pressed < app.history.entries().size()) {
        app.history.remove_at(*pressed);
    }
}

// Has to run in every frame while the popup is open, since ImGui keeps only its open state;
// otherwise it returns at once. EndPopup is due only after BeginPopupModal returned true.
void draw_confirmation(AppState& app) {
    if (!ImGui::BeginPopupModal(kConfirmTitle, nullptr,
                                ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove)) {
        return;
    }
    const std::size_t count = app.history.entries().size();
    if (count == 1) {
        ImGui::Text("Delete the 1 entry from local history?");
    } else {
        ImGui::Text("Delete all %zu entries from local history?", count);
    }
    ImGui::Text("This cannot be undone. Leaderboard entries on the server are not affected.");
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    if (ImGui::Button("Delete all", ImVec2(kConfirmButtonWidth, 0))) {
        app.history.clear();
        app.single_score = 0;
        app.multi_score = 0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(kConfirmButtonWidth, 0))) {
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

}  // namespace

void draw_history_panel(AppState& app) {
    ImGui::PushStyleColor(ImGuiCol_Text, palette::kOrange);
    ImGui::Text("RESULTS HISTORY");
    ImGui::PopStyleColor();
    ImGui::Separator();
    ImGui::Spacing();

    if (app.history.save_failed()) {
        // The runs on screen are not in the file: say so, and where.
        ImGui::PushStyleColor(ImGuiCol_Text, kSaveFailedRed);
        ImGui::TextWrapped(
            "Could not save the history to %s. These results are lost when "
            "Quilvane closes.",
            app.history.path().c_str());
        ImGui::PopStyleColor();
        ImGui::Spacing();
    }
    if (app.history.has_unreadable_file()) {
        // Its runs are not on screen: say why, and that they are kept.
        ImGui::PushStyleColor(ImGuiCol_Text, kSaveFailedRed);
        // Passed through "%s" so that a percent sign in the notice is not read as a format.
        ImGui::TextWrapped("%s", unreadable_history_notice(app.history).c_str());
        ImGui::PopStyleColor();
        ImGui::Spacing();
    }
    if (app.history.entries().empty()) {
        ImGui::TextColored(palette::kEmptyGrey, "No results yet");
        return;
    }
    draw_table(app);
    // True for an empty list too, so no note appears in the frame in which draw_table removed the
    // last run.
    if (!std::ranges::all_of(app.history.entries(), is_current_version)) {
        ImGui::TextColored(palette::kEmptyGrey, "%s", kOlderVersionsNote);
    }

    ImGui::Spacing();
    ImGui::PushStyleColor(ImGuiCol_Button, kDeleteRed);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.55f, 0.13f, 0.13f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.7f, 0.16f, 0.16f, 1.0f));
    if (ImGui::Button("  Clear History  ")) {
        ImGui::OpenPopup(kConfirmTitle);
    }
    // Takes back all three colours pushed above, before the popup is drawn, so that its buttons
    // keep the normal style.
    ImGui::PopStyleColor(3);
    draw_confirmation(app);
}

}  // namespace quilvane
