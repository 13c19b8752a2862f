/*
 * Fills app().system_info with made-up values, draws the panel for two frames and searches its
 * text, so the results do not depend on the machine running the tests. Fields a test leaves alone
 * keep what the fixture gave them.
 */
#include "ui/system_info_panel.h"

#include <gtest/gtest.h>

#include "tests/ui/app_fixture.h"

namespace quilvane::test {
namespace {

class SystemInfoPanelTest : public AppFixture {
  protected:
    GuiHarness::Draw drawer() {
        return [this] {
            in_window([&] { draw_system_info_panel(app(), nullptr); }, ImVec2(280, 600));
        };
    }
};

TEST_F(SystemInfoPanelTest, FormatsEveryRow) {
    SystemInfo& info = app().system_info;
    info.cpu_name = "Example CPU";
    info.physical_cores = 8;
    info.logical_processors = 16;
    info.cpu_ghz = 3.6;
    info.l1_cache = "48 KB";
    info.l2_cache = "1 MB";
    info.l3_cache = "N/A";
    // Zero stands for an unknown size and has to appear as "VRAM N/A".
    info.gpu_vram_mb = 0;
    // The total must not end in 0: "32640 MB" would contain the "0 MB" that is ruled out below.
    info.ram_total_mb = 32637;
    info.os_name = "Example OS";
    info.computer_name = "box";
    gui.frames(2, drawer());
    for (const char* text :
         {"SYSTEM INFO", "CPU", "Example CPU", "8C / 16T", "3.60 GHz", "48 KB", "1 MB", "N/A",
          "GPU N/A", "VRAM N/A", "32637 MB", "Example OS", "box"}) {
        EXPECT_TRUE(gui.text_contains(text)) << text;
    }
    EXPECT_FALSE(gui.text_contains("0 MB")) << "an unknown size is not a size of 0";
    EXPECT_FALSE(gui.text_contains("emulated"));
}

// The mark is added to the processor's name when drawn; cpu_name itself stays plain.
TEST_F(SystemInfoPanelTest, AnEmulatedProgramSaysSoBesideTheProcessor) {
    SystemInfo& info = app().system_info;
    info.cpu_name = "Example CPU";
    info.emulated = true;
    gui.frames(2, drawer());
    EXPECT_TRUE(gui.text_contains("Example CPU (emulated)"));
}

TEST_F(SystemInfoPanelTest, AKnownAdapterShowsItsNameAndMemory) {
    SystemInfo& info = app().system_info;
    info.gpu_name = "Example GPU";
    info.gpu_vram_mb = 4096;
    gui.frames(2, drawer());
    EXPECT_TRUE(gui.text_contains("GPU Example GPU"));
    EXPECT_TRUE(gui.text_contains("VRAM 4096 MB"));
}

}  // namespace
}  // namespace quilvane::test
