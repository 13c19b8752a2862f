#include "ui/system_info_panel.h"

#include <imgui.h>

#include <cstdio>
#include <string>

#include "ui/font_scope.h"
#include "ui/palette.h"

namespace quilvane {

namespace {

// Label in grey, then the value from `value_x` on, wrapping at the panel's edge.
void draw_row(const char* label, const char* value, float value_x, ImFont* value_font) {
    ImGui::TextColored(palette::kLabelGrey, "%s", label);
    ImGui::SameLine(value_x);
    const FontScope value_scope(value_font);
    ImGui::TextWrapped("%s", value);
}

}  // namespace

void draw_system_info_panel(AppState& app, ImFont* value_font) {
    const SystemInfo& info = app.system_info;

    ImGui::PushStyleColor(ImGuiCol_Text, palette::kAccent);
    ImGui::Text("SYSTEM INFO");
    ImGui::PopStyleColor();
    ImGui::Separator();
    ImGui::Spacing();

    const float value_x = 6.0f * ImGui::GetFontSize();

    const std::string cores = std::to_string(info.physical_cores) + "C / " +
                              std::to_string(info.logical_processors) + "T";
    char freq[32];
    std::snprintf(freq, sizeof freq, "%.2f GHz", info.cpu_ghz);
    // An adapter the probe could not name or size shows "N/A", as the caches do.
    char vram[32] = "N/A";
    if (info.gpu_vram_mb != 0) {
        std::snprintf(vram, sizeof vram, "%llu MB",
                      static_cast<unsigned long long>(info.gpu_vram_mb));
    }
    const char* gpu_name = info.gpu_name.empty() ? "N/A" : info.gpu_name.c_str();
    char ram[64];
    std::snprintf(ram, sizeof ram, "%llu MB", static_cast<unsigned long long>(info.ram_total_mb));

    // Under emulation the scores measure the emulator too: said beside the processor.
    const std::string cpu = info.emulated ? info.cpu_name + " (emulated)" : info.cpu_name;
    draw_row("CPU", cpu.c_str(), value_x, value_font);
    draw_row("Cores", cores.c_str(), value_x, value_font);
    draw_row("Freq", freq, value_x, value_font);
    draw_row("L1", info.l1_cache.c_str(), value_x, value_font);
    draw_row("L2", info.l2_cache.c_str(), value_x, value_font);
    draw_row("L3", info.l3_cache.c_str(), value_x, value_font);
    ImGui::Spacing();
    draw_row("GPU", gpu_name, value_x, value_font);
    draw_row("VRAM", vram, value_x, value_font);
    draw_row("RAM", ram, value_x, value_font);
    ImGui::Spacing();
    draw_row("OS", info.os_name.c_str(), value_x, value_font);
    draw_row("PC", info.computer_name.c_str(), value_x, value_font);
}

}  // namespace quilvane
