#include "tests/ui/gui_harness.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>

namespace quilvane::test {

namespace {

GuiHarness* harness_of(ImGuiContext* context) {
    return static_cast<GuiHarness*>(context->TestEngine);
}

}  // namespace

GuiHarness::GuiHarness(ImVec2 display_size) : context_(ImGui::CreateContext()) {
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
    io.DisplaySize = display_size;
    io.DeltaTime = 1.0f / 60.0f;
    context_->TestEngine = this;
    context_->TestEngineHookItems = true;
}

GuiHarness::~GuiHarness() {
    ImGui::DestroyContext(context_);
}

void GuiHarness::frame(const Draw& draw) {
    ImGui::SetCurrentContext(context_);
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    building_.clear();
    labels_.clear();
    ImGui::NewFrame();
    ImGui::LogToBuffer();
    draw();
    text_.assign(context_->LogBuffer.c_str());
    ImGui::LogFinish();
    ImGui::Render();
    // Most widgets report their label after their rectangle, tabs before it.
    for (Item& item : building_) {
        if (const auto label = labels_.find(item.id); label != labels_.end()) {
            item.label = label->second;
        }
    }
    items_ = std::move(building_);
    building_.clear();
    labels_.clear();

    vertex_colours_.clear();
    const ImDrawData* data = ImGui::GetDrawData();
    for (const ImDrawList* list : data->CmdLists) {
        for (const ImDrawVert& vertex : list->VtxBuffer) {
            vertex_colours_.push_back(vertex.col);
        }
    }
}

void GuiHarness::frames(int count, const Draw& draw) {
    for (int i = 0; i < count; ++i) {
        frame(draw);
    }
}

std::optional<ImRect> GuiHarness::find(std::string_view label) const {
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
        if (it->label == label) {
            return it->rect;
        }
    }
    return std::nullopt;
}

void GuiHarness::press(std::string_view label, const Draw& draw) {
    const std::optional<ImRect> rect = find(label);
    ASSERT_TRUE(rect.has_value()) << "no widget labelled \"" << label << "\" in the last frame";
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.AddMousePosEvent(rect->GetCenter().x, rect->GetCenter().y);
    frame(draw);
    io.AddMouseButtonEvent(0, true);
    frame(draw);
}

void GuiHarness::release(const Draw& draw) {
    ImGui::SetCurrentContext(context_);
    ImGui::GetIO().AddMouseButtonEvent(0, false);
    frame(draw);
}

void GuiHarness::click(std::string_view label, const Draw& draw) {
    press(label, draw);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    release(draw);
}

int GuiHarness::vertices_in_colour(ImU32 colour) const {
    return static_cast<int>(std::count(vertex_colours_.begin(), vertex_colours_.end(), colour));
}

void GuiHarness::on_item_added(ImGuiID id, const ImRect& rect) {
    building_.push_back(Item{id, rect, {}});
}

void GuiHarness::on_item_info(ImGuiID id, const char* label) {
    if (label != nullptr) {
        labels_[id] = label;
    }
}

void in_window(const GuiHarness::Draw& body, ImVec2 size) {
    ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
    ImGui::SetNextWindowSize(size, ImGuiCond_Always);
    ImGui::Begin("panel under test", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove);
    body();
    ImGui::End();
}

}  // namespace quilvane::test

// Dear ImGui's item hooks, compiled into the tests' build of the library.
void ImGuiTestEngineHook_ItemAdd(ImGuiContext* ctx, ImGuiID id, const ImRect& bb,
                                 const ImGuiLastItemData*) {
    if (auto* harness = quilvane::test::harness_of(ctx)) {
        harness->on_item_added(id, bb);
    }
}

void ImGuiTestEngineHook_ItemInfo(ImGuiContext* ctx, ImGuiID id, const char* label,
                                  ImGuiItemStatusFlags) {
    if (auto* harness = quilvane::test::harness_of(ctx)) {
        harness->on_item_info(id, label);
    }
}

void ImGuiTestEngineHook_Log(ImGuiContext*, const char*, ...) {}

const char* ImGuiTestEngine_FindItemDebugLabel(ImGuiContext*, ImGuiID) {
    return nullptr;
}
