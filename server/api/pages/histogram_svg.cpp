/*
 * Draws score bins as an SVG string in a fixed coordinate box, which the page's style can then
 * scale. Bars are placed by bin index and scaled to the tallest bin, while marks are placed by
 * score between low and high. Marks are written after the bars, so they lie on top of them.
 */
#include "server/api/pages/histogram_svg.h"

#include <algorithm>
#include <cstdio>

#include "server/api/leaderboard_page.h"
#include "server/api/pages/page_text.h"

namespace quilvane {

namespace {

// Units of the viewBox, not pixels. The 18 units between the bars' height and the full height hold
// the score labels.
constexpr double kWidth = 320;
constexpr double kBarsHeight = 90;
constexpr double kHeight = 108;

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

}  // namespace

std::string histogram_svg(const Histogram& histogram, const std::vector<HistogramMark>& marks,
                          std::string_view colour, std::string_view description) {
    // Past this check there is at least one bin and span is at least 1, so the divisions below
    // have a nonzero divisor.
    if (histogram.counts.empty() || histogram.high < histogram.low) {
        return {};
    }
    // The floor of 1 avoids dividing by zero when all bins are empty.
    const std::int64_t tallest = std::max<std::int64_t>(
        1, *std::max_element(histogram.counts.begin(), histogram.counts.end()));
    // low and high both belong to the range: 100 to 199 spans 100 scores.
    const double span = static_cast<double>(histogram.high - histogram.low + 1);
    const double bar_width = kWidth / static_cast<double>(histogram.counts.size());
    std::string svg = "<svg class=\"histogram\" viewBox=\"0 0 " + number(kWidth) + " " +
                      number(kHeight) + "\" role=\"img\" aria-label=\"" + escape_html(description) +
                      "\">\n";
    svg += "<line x1=\"0\" y1=\"" + number(kBarsHeight) + "\" x2=\"" + number(kWidth) + "\" y2=\"" +
           number(kBarsHeight) + "\" stroke=\"#595959\" stroke-width=\"1\"/>\n";
    for (std::size_t i = 0; i < histogram.counts.size(); ++i) {
        if (histogram.counts[i] == 0) {
            continue;
        }
        // A bin with one result still shows.
        const double height = std::max(2.0, kBarsHeight * static_cast<double>(histogram.counts[i]) /
                                                static_cast<double>(tallest));
        // With 40 bins each has 8 units: the first bar starts at 0.5 and is 7 wide, leaving a gap
        // of 1. SVG's y axis runs downwards, so a bar's top is the baseline minus its height.
        svg += "<rect x=\"" + number(static_cast<double>(i) * bar_width + 0.5) + "\" y=\"" +
               number(kBarsHeight - height) + "\" width=\"" + number(std::max(bar_width - 1, 0.5)) +
               "\" height=\"" + number(height) + "\" fill=\"" + std::string(colour) + "\"/>\n";
    }
    for (const HistogramMark& mark : marks) {
        // The 0.5 centres a mark on its score: 150 in the range 100 to 199 lands at 161.6 of 320.
        // The clamp keeps marks at or beyond either end visible inside the box.
        const double x =
            std::clamp((mark.value - static_cast<double>(histogram.low) + 0.5) / span * kWidth, 1.0,
                       kWidth - 1);
        const char* style = "stroke=\"#bfbfbf\" stroke-width=\"1\" stroke-dasharray=\"3 2\"";
        if (mark.style == HistogramMark::Style::median) {
            style = "stroke=\"#e6e6e6\" stroke-width=\"1.5\"";
        } else if (mark.style == HistogramMark::Style::highlight) {
            style = "stroke=\"#ffffff\" stroke-width=\"3\"";
        }
        svg += "<line x1=\"" + number(x) + "\" y1=\"0\" x2=\"" + number(x) + "\" y2=\"" +
               number(kBarsHeight) + "\" " + style + "/>\n";
    }
    svg += "<text x=\"0\" y=\"" + number(kHeight - 2) + "\" fill=\"#bfbfbf\" font-size=\"11\">" +
           grouped(histogram.low) + "</text>\n";
    svg += "<text x=\"" + number(kWidth) + "\" y=\"" + number(kHeight - 2) +
           "\" fill=\"#bfbfbf\" font-size=\"11\" text-anchor=\"end\">" + grouped(histogram.high) +
           "</text>\n</svg>\n";
    return svg;
}

}  // namespace quilvane
