/*
 * Draws sampled processor load as a figure and a filled line graph. Both entry points skip an
 * empty monitor, print the smoothed load during a run and the average otherwise, then share one
 * graph routine that lays background, grid, curve and border in that order, so the border stays on
 * top. They differ in who samples: the panel steps its monitor itself, while the machine-load view
 * takes a const one that its caller must keep updated.
 */
#include "ui/cpu_panel.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "ui/font_scope.h"
#include "ui/palette.h"

namespace quilvane {

namespace {

constexpr int kRing = CpuUsageMonitor::kRingSize;
constexpr float kMargin = 8.0f;
constexpr float kMinCanvasHeight = 80.0f;
constexpr float kRounding = 4.0f;

struct Canvas {
    float x0, y0, x1, y1, w, h;
};

// Screen y grows downward, so percentages are subtracted from the bottom edge: on a canvas 200
// pixels high the 25% line sits 50 pixels above it.
void draw_grid(ImDrawList* draw, const Canvas& c) {
    for (int p = 25; p <= 100; p += 25) {
        const float y = c.y1 - static_cast<float>(p) * c.h * 0.01f;
        draw->AddLine(ImVec2(c.x0, y), ImVec2(c.x1, y), IM_COL32(26, 26, 26, 255), 1.0f);
        char label[8];
        std::snprintf(label, sizeof label, "%d%%", p);
        draw->AddText(ImVec2(c.x0 + 4, y + 2), IM_COL32(48, 48, 48, 255), label);
    }
}

// Oldest sample on the left of the newest; the newest is always at the right
// edge, and fewer than 300 samples fill only the right-hand part.
void draw_samples(ImDrawList* draw, const Canvas& c, const CpuUsageMonitor& monitor, bool running) {
    const int n = monitor.sample_count();
    if (n < 2) {
        return;
    }
    // A full ring has its oldest sample at the slot to be written next; until then the samples
    // begin at slot 0.
    const int start = n == kRing ? monitor.write_index() : 0;
    // 300 samples have 299 gaps between them, hence the minus one.
    const float step = c.w * (1.0f / static_cast<float>(kRing - 1));
    const ImU32 fill = running ? IM_COL32(0, 212, 170, 37) : IM_COL32(0, 212, 170, 21);
    const ImU32 line = running ? IM_COL32(0, 212, 170, 221) : IM_COL32(0, 212, 170, 128);
    // k counts from the oldest sample, and the modulo wraps past the ring's end. With 300 slots
    // and n = 3, k = 0 lies 297 steps from the left and k = 2 lies 299, the right edge.
    const auto point = [&](int k) {
        const float v = monitor.ring()[static_cast<std::size_t>((start + k) % kRing)];
        return ImVec2(c.x0 + static_cast<float>(k + kRing - n) * step, c.y1 - c.h * v * 0.01f);
    };
    for (int k = 1; k < n; ++k) {
        const ImVec2 a = point(k - 1);
        const ImVec2 b = point(k);
        draw->AddQuadFilled(a, b, ImVec2(b.x, c.y1), ImVec2(a.x, c.y1), fill);
        draw->AddLine(a, b, line, 1.5f);
    }
}

// The samples on a canvas of w by h pixels at the cursor, with the grid.
void draw_graph(const CpuUsageMonitor& monitor, bool running, float w, float h) {
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const Canvas canvas{origin.x, origin.y, origin.x + w, origin.y + h, w, h};
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(ImVec2(canvas.x0, canvas.y0), ImVec2(canvas.x1, canvas.y1),
                        IM_COL32(10, 10, 10, 255), kRounding);
    draw_grid(draw, canvas);
    draw_samples(draw, canvas, monitor, running);
    draw->AddRect(ImVec2(canvas.x0, canvas.y0), ImVec2(canvas.x1, canvas.y1),
                  IM_COL32(32, 32, 32, 255), kRounding, 0, 1.0f);
    // Draw-list calls do not move the layout cursor, so this reserves the space they covered.
    ImGui::Dummy(ImVec2(w, h));
}

}  // namespace

void draw_cpu_panel(AppState& app, ImFont* value_font) {
    const bool running = app.runner.running.load();
    CpuUsageMonitor& monitor = app.cpu_usage;
    monitor.update(running);
    if (monitor.sample_count() == 0) {
        return;
    }

    ImGui::Spacing();
    ImGui::PushStyleColor(ImGuiCol_Text, palette::kAccent);
    ImGui::Text("CPU UTILIZATION");
    ImGui::PopStyleColor();
    ImGui::SameLine();
    {
        // Ends with its block, before the separator, so the value font does not reach later
        // widgets.
        const FontScope value_scope(value_font);
        if (running) {
            ImGui::TextColored(ImVec4(1.0f, 1.0f, 1.0f, 1.0f), "%.0f%%",
                               static_cast<double>(monitor.smoothed()));
        } else {
            ImGui::TextColored(palette::kLabelGrey, "avg %.0f%%",
                               static_cast<double>(monitor.average()));
        }
    }
    ImGui::Separator();

    const ImVec2 avail = ImGui::GetContentRegionAvail();
    draw_graph(monitor, running, avail.x - kMargin, std::max(avail.y - kMargin, kMinCanvasHeight));
}

void draw_machine_load(const CpuUsageMonitor& monitor, bool running, float height) {
    if (monitor.sample_count() == 0) {
        return;
    }
    if (running) {
        ImGui::TextColored(palette::kLabelGrey, "CPU load: %.0f%%",
                           static_cast<double>(monitor.smoothed()));
    } else {
        ImGui::TextColored(palette::kLabelGrey, "CPU load: avg %.0f%%",
                           static_cast<double>(monitor.average()));
    }
    draw_graph(monitor, running, ImGui::GetContentRegionAvail().x - kMargin, height);
}

}  // namespace quilvane
