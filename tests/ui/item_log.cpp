/*
 * Collects the items that Dear ImGui reports through its test engine hooks, so that a widget's
 * rectangle can be found by label. The hooks reach the log through the context's TestEngine
 * pointer, and rectangles and labels arrive in separate calls. They are joined by id when the
 * frame ends, which also makes that frame the one find() searches.
 */
#include "tests/ui/item_log.h"

namespace quilvane::test {

namespace {

ItemLog* log_of(ImGuiContext* context) {
    // The cast relies on attach() having stored an ItemLog in this pointer.
    return static_cast<ItemLog*>(context->TestEngine);
}

}  // namespace

void ItemLog::attach(ImGuiContext* context) {
    context->TestEngine = this;
    context->TestEngineHookItems = true;
}

void ItemLog::frame_started() {
    building_.clear();
    labels_.clear();
}

void ItemLog::frame_ended() {
    // Most widgets report their label after their rectangle, tabs before it.
    for (Item& item : building_) {
        if (const auto label = labels_.find(item.id); label != labels_.end()) {
            item.label = label->second;
        }
    }
    items_ = std::move(building_);
    building_.clear();
    labels_.clear();
}

std::optional<ImRect> ItemLog::find(std::string_view label) const {
    // Searched from the back, so the item added last wins when a label occurs twice.
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
        if (it->label == label) {
            return it->rect;
        }
    }
    return std::nullopt;
}

void ItemLog::on_item_added(ImGuiID id, const ImRect& rect) {
    building_.push_back(Item{id, rect, {}});
}

void ItemLog::on_item_info(ImGuiID id, const char* label) {
    if (label != nullptr) {
        labels_[id] = label;
    }
}

}  // namespace quilvane::test

// Dear ImGui's item hooks, compiled into the tests' build of the library.
void ImGuiTestEngineHook_ItemAdd(ImGuiContext* ctx, ImGuiID id, const ImRect& bb,
                                 const ImGuiLastItemData*) {
    // A context without a log attached reports nothing.
    if (auto* log = quilvane::test::log_of(ctx)) {
        log->on_item_added(id, bb);
    }
}

void ImGuiTestEngineHook_ItemInfo(ImGuiContext* ctx, ImGuiID id, const char* label,
                                  ImGuiItemStatusFlags) {
    if (auto* log = quilvane::test::log_of(ctx)) {
        log->on_item_info(id, label);
    }
}

void ImGuiTestEngineHook_Log(ImGuiContext*, const char*, ...) {}

const char* ImGuiTestEngine_FindItemDebugLabel(ImGuiContext*, ImGuiID) {
    return nullptr;
}
