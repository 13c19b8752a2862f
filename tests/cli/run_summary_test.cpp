/*
 * Checks the statistics over repeated scores and the live progress line, both from plain
 * arguments. The progress line is computed from tiles done, total, elapsed seconds and terminal
 * columns, and gives up parts as the terminal narrows: first the time left, then the bar.
 */
#include "cli/run_summary.h"

#include <gtest/gtest.h>

#include "cli/progress_display.h"

namespace quilvane {
namespace {

TEST(RunSummary, MedianMinMaxAndVariation) {
    const RunSummary odd = summarize_scores({300, 100, 200});
    EXPECT_EQ(odd.median, 200.0);
    EXPECT_EQ(odd.min, 100);
    EXPECT_EQ(odd.max, 300);
    // The deviation divides by the number of scores: sqrt((100 x 100 + 0 + 100 x 100) / 3) =
    // 81.65, taken relative to 200.
    EXPECT_NEAR(odd.coefficient_of_variation, 81.6496580927726 / 200.0, 1e-12);

    const RunSummary even = summarize_scores({10, 40, 20, 30});
    // Sorted, the middle pair is 20 and 30, and the median is their mean.
    EXPECT_EQ(even.median, 25.0);

    const RunSummary same = summarize_scores({5000, 5000});
    EXPECT_EQ(same.coefficient_of_variation, 0.0);
    EXPECT_EQ(summarize_scores({}).max, 0);
}

TEST(ProgressLine, ShowsCountsPercentAndTimeLeft) {
    // A quarter done in 10 s means 40 s in all, so 30 remain. With no tile done there is no rate
    // to project from.
    const std::string mid = progress_line(2040, 8160, 10.0, 80);
    EXPECT_NE(mid.find("2040/8160 tiles"), std::string::npos);
    EXPECT_NE(mid.find("25.0 %"), std::string::npos);
    EXPECT_NE(mid.find("~30.0 s left"), std::string::npos);
    EXPECT_NE(mid.find("[#######-"), std::string::npos);
    EXPECT_EQ(progress_line(0, 8160, 0.0, 80).find("left"), std::string::npos);
    EXPECT_EQ(progress_line(0, 0, 0.0, 80).find("nan"), std::string::npos);
}

// The live line never reaches the terminal's last column, or every redraw wraps.
TEST(ProgressLine, FitsTheTerminalWidth) {
    struct WidthCase {
        int columns;
        bool bar;
        bool time_left;  // with the longest figures
    };
    const WidthCase cases[] = {
        {200, true, true},  {80, true, true},   {60, true, false},
        {40, false, false}, {20, false, false},
    };
    for (const WidthCase& c : cases) {
        for (const auto& [done, elapsed] : {std::pair{8159, 1234.5}, std::pair{1, 0.1}}) {
            const std::string line = progress_line(done, 8160, elapsed, c.columns);
            EXPECT_LT(line.size(), static_cast<std::size_t>(c.columns)) << line;
            EXPECT_EQ(line.starts_with("["), c.bar) << line;
            if (done == 8159) {  // the longest figures
                EXPECT_EQ(line.find("left") != std::string::npos, c.time_left) << line;
            }
            // With a bar the count starts three characters after its closing bracket; without one
            // it opens the line.
            EXPECT_EQ(line.find(std::to_string(done) + "/8160"), c.bar ? line.find("]  ") + 3 : 0)
                << line;
        }
    }
    EXPECT_NE(progress_line(4080, 8160, 1.0, 200).find("[###############---------------]"),
              std::string::npos);
}

}  // namespace
}  // namespace quilvane
