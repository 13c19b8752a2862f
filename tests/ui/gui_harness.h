#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/ui/item_log.h"

namespace quilvane::test {

// A Dear ImGui context with no platform or renderer backend, driven frame by
// frame with simulated mouse input. The library's item hooks record every
// labelled widget of the last frame with its rectangle (ItemLog); the harness
// also keeps the text the frame logged and the colours of every vertex it drew, so tests can find
// and click widgets and check what was shown.
class GuiHarness {
  public:
    using Draw = std::function<void()>;

    explicit GuiHarness(ImVec2 display_size = ImVec2(1600, 900));
    ~GuiHarness();
    GuiHarness(const GuiHarness&) = delete;
    GuiHarness& operator=(const GuiHarness&) = delete;

    // One frame: NewFrame, draw, Render.
    void frame(const Draw& draw);
    void frames(int count, const Draw& draw);

    // The rectangle of the widget whose label (as given to the library, "##"
    // suffix included) was drawn in the last frame.
    std::optional<ImRect> find(std::string_view label) const { return log_.find(label); }
    bool shown(std::string_view label) const { return find(label).has_value(); }

    // Presses and releases the left button over the labelled widget of the
    // last frame: one frame to move, one to press, one to release (the frame
    // in which the widget reports the click). Fails the test if it is absent.
    void click(std::string_view label, const Draw& draw);
    // The same, split: the press alone, and the release alone.
    void press(std::string_view label, const Draw& draw);
    void release(const Draw& draw);

    // All text the last frame logged, items separated by blanks or new lines.
    const std::string& text() const { return text_; }
    bool text_contains(std::string_view needle) const {
        return text_.find(needle) != std::string::npos;
    }
    // Number of vertices of the last frame drawn in this colour.
    int vertices_in_colour(ImU32 colour) const;
    int vertices_in_colour(const ImVec4& colour) const {
        return vertices_in_colour(ImGui::ColorConvertFloat4ToU32(colour));
    }

  private:
    ImGuiContext* context_;
    ItemLog log_;
    std::string text_;
    std::vector<ImU32> vertex_colours_;
};

// Draws `body` inside a plain window covering the display, as a column of the
// main layout would hold it.
void in_window(const GuiHarness::Draw& body, ImVec2 size = ImVec2(600, 800));

}  // namespace quilvane::test
