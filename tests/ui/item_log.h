#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quilvane::test {

// The labelled widgets of a GUI context's frames, as the library's item hooks
// report them: attached to a context, it keeps every item of the frame being
// drawn and, once that frame ends, of the last complete frame.
class ItemLog {
  public:
    struct Item {
        ImGuiID id = 0;
        ImRect rect;
        std::string label;  // empty for unlabelled items such as texts
    };

    // Makes the context report its items here; the log must outlive its use.
    void attach(ImGuiContext* context);

    // Around one frame: from before NewFrame to after Render.
    void frame_started();
    void frame_ended();

    // The rectangle of the widget whose label (as given to the library, "##"
    // suffix included) was drawn in the last complete frame.
    std::optional<ImRect> find(std::string_view label) const;

    // Called by the library's hooks.
    void on_item_added(ImGuiID id, const ImRect& rect);
    void on_item_info(ImGuiID id, const char* label);

  private:
    std::vector<Item> building_;                       // the frame being drawn
    std::vector<Item> items_;                          // the last complete frame
    std::unordered_map<ImGuiID, std::string> labels_;  // of the frame being drawn
};

}  // namespace quilvane::test
