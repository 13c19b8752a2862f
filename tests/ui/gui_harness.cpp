/*
 * Runs Dear ImGui frames without a backend and keeps what each one produced. A frame goes from the
 * item log's start through the draw callback to Render, and its logged text and vertex colours
 * then replace those of the frame before. Mouse input is queued as events, so a press looks its
 * widget up in the last frame and takes effect in the next ones.
 */
#include "tests/ui/gui_harness.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>

namespace quilvane::test {

GuiHarness::GuiHarness(ImVec2 display_size) : context_(ImGui::CreateContext()) {
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    // With no ini file, no window or table settings carry over from one run to the next.
    io.IniFilename = nullptr;
    io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
    io.DisplaySize = display_size;
    io.DeltaTime = 1.0f / 60.0f;
    log_.attach(context_);
}

GuiHarness::~GuiHarness() {
    ImGui::DestroyContext(context_);
}

void GuiHarness::frame(const Draw& draw) {
    ImGui::SetCurrentContext(context_);
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    log_.frame_started();
    ImGui::NewFrame();
    ImGui::LogToBuffer();
    draw();
    // Copied before LogFinish, which clears the log buffer.
    text_.assign(context_->LogBuffer.c_str());
    ImGui::LogFinish();
    ImGui::Render();
    log_.frame_ended();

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

void GuiHarness::press(std::string_view label, const Draw& draw) {
    const std::optional<ImRect> rect = find(label);
    ASSERT_TRUE(rect.has_value()) << "no widget labelled \"" << label << "\" in the last frame";
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.AddMousePosEvent(rect->GetCenter().x, rect->GetCenter().y);
    frame(draw);
    // The move had its own frame, so the widget is already hovered when the button goes down.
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
    // A failed ASSERT in press() returns from press() only, so the failure is checked here before
    // going on.
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    release(draw);
}

int GuiHarness::vertices_in_colour(ImU32 colour) const {
    return static_cast<int>(std::count(vertex_colours_.begin(), vertex_colours_.end(), colour));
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
