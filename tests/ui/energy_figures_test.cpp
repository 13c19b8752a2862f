/*
 * Checks the energy figures from counter to screen and file. A small directory tree stands in for
 * the system's powercap files, and each test points the app's energy meter at it, starts a run by
 * clicking, and compares the score panel's text, the history entry and the saved JSON. The meter
 * has to be in place before the click, because the energy of a run is the difference between a
 * reading at its start and one when it is collected.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "tests/ui/app_fixture.h"
#include "ui/benchmark_panel.h"
#include "ui/score_panel.h"

namespace quilvane::test {
namespace {

// The score panel's energy line and the history entry: the figures when the
// counters are read, the reason when they are not, and never 0 for unknown.
class EnergyFiguresTest : public AppFixture {
  protected:
    EnergyFiguresTest() {
        // Only the counter's range is written here. Whether energy_uj exists, and whether it can
        // be read, is left to each test.
        zone_ = root() / "class" / "powercap" / "intel-rapl:0";
        std::filesystem::create_directories(zone_);
        write_counter("max_energy_range_uj", 262143328850);
    }
    std::filesystem::path root() const {
        // Lies in the fixture's own directory, so it is deleted along with the history.
        return std::filesystem::path(history_path()).parent_path() / "sys";
    }
    void write_counter(const char* name, std::uint64_t value) {
        // Opening truncates the old value, and the temporary stream closes at the end of the
        // statement, so the next read sees the whole new number.
        std::ofstream(zone_ / name) << value << '\n';
    }
    GuiHarness::Draw drawer() {
        return [this] {
            in_window([&] {
                // The benchmark panel is drawn first, so a result it collects is there for the
                // score panel in the same frame.
                draw_benchmark_panel(app());
                draw_score_panel(app(), nullptr);
            });
        };
    }
    std::string history_file() const {
        std::ifstream in(history_path());
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path zone_;
};

TEST_F(EnergyFiguresTest, AReadCounterGivesJoulesWattsAndPointsPerWatt) {
    // The reading at the start, in microjoules: 1 J. It must be written before the click.
    write_counter("energy_uj", 1000000);
    app().energy = std::make_unique<PowercapEnergyMeter>(root().string());
    gui.frames(2, drawer());
    EXPECT_FALSE(gui.text_contains("Energy:")) << "nothing before a run";
    gui.click("  Single-Core  ", drawer());
    // Must follow the click, or both readings would be equal: 43.5 J - 1 J = 42.5 J.
    write_counter("energy_uj", 43500000);  // 42.5 J, read when the run is collected
    ASSERT_TRUE(frames_until([&] { return app().single_score > 0; }, drawer()));
    gui.frames(2, drawer());
    EXPECT_TRUE(gui.text_contains("Energy: 42.5 J, ")) << gui.text();
    EXPECT_TRUE(gui.text_contains(" W average, ")) << gui.text();
    EXPECT_TRUE(gui.text_contains(" points per watt")) << gui.text();

    ASSERT_EQ(app().history.entries().size(), 1u);
    const HistoryEntry& entry = app().history.entries()[0];
    EXPECT_EQ(entry.energy_joules, 42.5);
    ASSERT_TRUE(entry.average_watts.has_value());
    // The derived figures follow from joules, time and score: 42.5 J over 10 s would be 4.25 W,
    // and a score of 1000 would then give about 235 points per watt.
    EXPECT_DOUBLE_EQ(*entry.average_watts, 42.5 / entry.time_seconds);
    ASSERT_TRUE(entry.points_per_watt.has_value());
    EXPECT_DOUBLE_EQ(*entry.points_per_watt, entry.score / *entry.average_watts);
    EXPECT_NE(history_file().find("\"energy_joules\": 42.5"), std::string::npos) << history_file();
}

TEST_F(EnergyFiguresTest, UnknownEnergyIsNotApplicableWithItsReasonAndAbsentFromTheEntry) {
    struct Case {
        const char* name;
        bool counter_readable;
        std::string shown;
    };
    const Case cases[] = {
        {"no counter", false, "Energy: n/a (no package energy counter)"},
        {"a counter that does not read", true,
         "Energy: n/a (needs permission to read " + (zone_ / "energy_uj").string() + ")"},
    };
    for (const Case& c : cases) {
        // Taking away read permission would not work for tests run as root, which is not held back
        // by permission bits; a directory fails to read for any user.
        if (c.counter_readable) {
            // A directory where the counter should be: it opens but does not read.
            std::filesystem::create_directories(zone_ / "energy_uj");
        }
        // The first case points the meter at a directory that does not exist, so it finds no zone
        // at all.
        app().energy = std::make_unique<PowercapEnergyMeter>(
            c.counter_readable ? root().string() : (root() / "none").string());
        // Both cases add to the same history, so the wait is for one more entry than before, not
        // for a fixed count.
        const std::size_t before = app().history.entries().size();
        gui.frames(2, drawer());
        gui.click("  Single-Core  ", drawer());
        ASSERT_TRUE(frames_until([&] { return app().history.entries().size() > before; }, drawer()))
            << c.name;
        gui.frames(2, drawer());
        EXPECT_TRUE(gui.text_contains(c.shown)) << c.name << ": " << gui.text();
        // The figures are printed with " J,", so this would catch a zero shown beside the reason.
        EXPECT_FALSE(gui.text_contains(" J,")) << c.name;
        const HistoryEntry& entry = app().history.entries().back();
        EXPECT_FALSE(entry.energy_joules.has_value()) << c.name;
        EXPECT_FALSE(entry.average_watts.has_value()) << c.name;
        EXPECT_FALSE(entry.points_per_watt.has_value()) << c.name;
        // The file holds the entries of all cases so far. An unknown figure leaves its key out;
        // "watt" covers both average_watts and points_per_watt.
        EXPECT_EQ(history_file().find("energy_joules"), std::string::npos) << c.name;
        EXPECT_EQ(history_file().find("watt"), std::string::npos) << c.name;
    }
}

}  // namespace
}  // namespace quilvane::test
