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
    EXPECT_NEAR(odd.coefficient_of_variation, 81.6496580927726 / 200.0, 1e-12);

    const RunSummary even = summarize_scores({10, 40, 20, 30});
    EXPECT_EQ(even.median, 25.0);

    const RunSummary same = summarize_scores({5000, 5000});
    EXPECT_EQ(same.coefficient_of_variation, 0.0);
    EXPECT_EQ(summarize_scores({}).max, 0);
}

TEST(ProgressLine, ShowsCountsPercentAndTimeLeft) {
    const std::string mid = progress_line(2040, 8160, 10.0);
    EXPECT_NE(mid.find("2040/8160 tiles"), std::string::npos);
    EXPECT_NE(mid.find("25.0 %"), std::string::npos);
    EXPECT_NE(mid.find("~30.0 s left"), std::string::npos);
    EXPECT_NE(mid.find("[#######-"), std::string::npos);
    EXPECT_EQ(progress_line(0, 8160, 0.0).find("left"), std::string::npos);
    EXPECT_EQ(progress_line(0, 0, 0.0).find("nan"), std::string::npos);
}

}  // namespace
}  // namespace quilvane
