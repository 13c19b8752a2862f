#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quilvane::test {

// A Dear ImGui context with no platform or renderer backend, driven frame by
// frame with simulated mouse input. The library's item hooks record every
// labelled widget of the last frame with its rectangle, the text it logged and
// the colours of every vertex it drew, so tests can find and click widgets and
// check what was shown.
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
    std::optional<ImRect> find(std::string_view label) const;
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

    struct Item {
        ImGuiID id = 0;
        ImRect rect;
        std::string label;  // empty for unlabelled items such as texts
    };
    // Called by the library's hooks.
    void on_item_added(ImGuiID id, const ImRect& rect);
    void on_item_info(ImGuiID id, const char* label);

  private:
    ImGuiContext* context_;
    std::vector<Item> building_;                       // the frame being drawn
    std::vector<Item> items_;                          // the last complete frame
    std::unordered_map<ImGuiID, std::string> labels_;  // of the frame being drawn
    std::string text_;
    std::vector<ImU32> vertex_colours_;
};

// Draws `body` inside a plain window covering the display, as a column of the
// main layout would hold it.
void in_window(const GuiHarness::Draw& body, ImVec2 size = ImVec2(600, 800));

}  // namespace quilvane::test
