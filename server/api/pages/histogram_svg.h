#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/store/page_queries.h"

namespace quilvane {

// The bins as the store counts them (ScoreBins, page_queries.h).
using Histogram = ScoreBins;

// A vertical line drawn over the bars at a score.
struct HistogramMark {
    enum class Style { percentile, median, highlight };
    double value = 0;
    Style style = Style::percentile;
};

// The histogram as an inline SVG that scales with its box: bars in colour, the marks as lines,
// the lowest and highest score written under the axis. description is read by screen readers.
// An empty histogram draws nothing.
std::string histogram_svg(const Histogram& histogram, const std::vector<HistogramMark>& marks,
                          std::string_view colour, std::string_view description);

}  // namespace quilvane
