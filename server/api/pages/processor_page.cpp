/*
 * Builds the HTML of one processor's page, and a table of results, by appending to a string from
 * top to bottom. Everything shown comes from the view passed in; nothing here reads the store. The
 * first section holds the name, systems, scaling and compare form, then each distribution gets a
 * section of its own, and one page of results with its pager closes the page. append_distribution
 * opens and closes its own section, while append_scaling writes into the section its caller has
 * left open.
 */
#include "server/api/pages/processor_page.h"

#include <cmath>

#include "server/api/leaderboard_page.h"
#include "server/api/pages/histogram_svg.h"
#include "server/api/pages/page_frame.h"
#include "server/api/pages/page_query.h"
#include "server/api/pages/page_text.h"

namespace quilvane {

namespace {

// Rounds down before grouping, as grouped takes whole numbers: a median of 24100.5 is shown as
// "24,100".
std::string whole(double value) {
    return grouped(static_cast<std::int64_t>(std::floor(value)));
}

// The result is ready for an HTML attribute, hence &amp; between the parameters and the name
// percent-encoded. Page 1 is left out of the link, so the first page keeps one plain address.
std::string processor_href(const std::string& cpu, std::size_t page = 1) {
    return "/processor?name=" + url_encode(cpu) +
           (page > 1 ? "&amp;page=" + std::to_string(page) : std::string());
}

// Figures that need a counted result are written when there is one; the set-aside and busy counts
// are written either way, so a processor with nothing counted still shows why its section is
// empty.
void append_distribution(std::string& html, const std::string& cpu, const ScoreDistribution& d) {
    const bool single = d.type == RankingType::single;
    // Raises ASCII letters and leaves every other byte as it is, whatever the locale.
    const auto upper = [](std::string text) {
        for (char& c : text) {
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        }
        return text;
    };
    // Each label is raised before the &middot; is joined in: entity names are case-sensitive, so
    // raising the whole heading would break it.
    const std::string heading =
        upper(type_label(d.type)) + " &middot; " + upper(score_version_label(d.score_version));
    html += std::string("<section class=\"") + (single ? "single" : "multi") + "\">\n<h2>" +
            heading + "</h2>\n";
    if (d.counted == 0) {
        html += "<p class=\"empty\">No counted result</p>\n";
    } else {
        html += "<p class=\"big\">" + whole(d.median) + "</p>\n<p class=\"sub\">median of " +
                std::to_string(d.counted) + " counted result" + (d.counted == 1 ? "" : "s") +
                "</p>\n";
        // The marks are the 10th percentile, the median and the 90th percentile, in the styles
        // that the legend below describes; change the two together. The last argument says the
        // same in words, with the range taken from the bins.
        html +=
            histogram_svg(d.bins,
                          {{d.p10, HistogramMark::Style::percentile},
                           {d.median, HistogramMark::Style::median},
                           {d.p90, HistogramMark::Style::percentile}},
                          single ? "#00d4aa" : "#ff6b35",
                          "Scores of " + cpu + ", " + std::string(ranking_type_text(d.type)) +
                              ": " + std::to_string(d.counted) + " results from " +
                              std::to_string(d.bins.low) + " to " + std::to_string(d.bins.high));
        html +=
            "<p class=\"legend\">Counted results by score; the solid line is the median, the "
            "dashed lines the 10th and 90th percentiles.</p>\n";
    }
    html += "<dl>\n";
    if (d.counted > 0) {
        html += "<dt>10th&ndash;90th percentile</dt><dd>" + whole(d.p10) + " &ndash; " +
                whole(d.p90) + "</dd>\n<dt>Best</dt><dd>" + grouped(d.best) + "</dd>\n";
    }
    html += "<dt>Set aside</dt><dd>" + std::to_string(d.set_aside) +
            "</dd>\n<dt>Busy runs</dt><dd>" + std::to_string(d.busy) +
            " (shown, not counted)</dd>\n</dl>\n</section>\n";
}

// Median multi-core over median single-core, per score version holding both.
void append_scaling(std::string& html, const std::vector<ScoreDistribution>& distributions) {
    // Rows are gathered apart from html, so that without a matching pair neither the heading nor
    // an empty list is written.
    std::string rows;
    for (const ScoreDistribution& multi : distributions) {
        if (multi.type != RankingType::multi || multi.counted == 0) {
            continue;
        }
        // Pairs by score version instead of by position, so the order of the list decides just the
        // order of the rows. Requiring a single-core median above zero keeps the division below
        // defined.
        for (const ScoreDistribution& single : distributions) {
            if (single.type != RankingType::single || single.counted == 0 ||
                single.score_version != multi.score_version || single.median <= 0) {
                continue;
            }
            // For example, medians of 24100 and 1205 give 20.0 times single-core; with a median of
            // 32 threads that is 100 * 20 / 32 = 62.5 % of a single core per thread.
            const double ratio = multi.median / single.median;
            rows += "<dt>" + score_version_label(multi.score_version) + "</dt><dd>" +
                    one_decimal(ratio) + " &times; single-core with a median of " +
                    whole(multi.median_threads) + " threads";
            // Guards the division: with a thread median below 1 the row keeps its ratio and drops
            // the share per thread.
            if (multi.median_threads >= 1) {
                rows += " (" + one_decimal(100.0 * ratio / multi.median_threads) +
                        " % of a single core per thread)";
            }
            rows += "</dd>\n";
        }
    }
    if (!rows.empty()) {
        html +=
            "<h3>MULTI-CORE SCALING</h3>\n<p class=\"sub\">Median multi-core score divided by "
            "the median single-core score.</p>\n<dl>\n" +
            rows + "</dl>\n";
    }
}

}  // namespace

// The middle column holds either the name or the date, so a table with processor names shows no
// dates. The name is escaped here; callers pass it as stored.
std::string result_list_table(const std::vector<ResultListRow>& rows, bool with_processor) {
    // Three columns, so that a phone shows them without scrolling: the result, the processor
    // or the date, and the score with the test and threads under it.
    std::string html = "<table class=\"list\">\n<thead><tr><th class=\"id\">Result</th><th>" +
                       std::string(with_processor ? "CPU" : "Date") +
                       "</th><th class=\"figure\">Score</th></tr></thead>\n<tbody>\n";
    for (const ResultListRow& row : rows) {
        const std::string id = std::to_string(row.id);
        std::string note;
        // One flag per row: a result that is both set aside and busy is shown as set aside.
        if (row.set_aside) {
            note = " <span class=\"flag\">set aside</span>";
        } else if (row.busy) {
            note = " <span class=\"flag\">busy</span>";
        }
        html += "<tr><td><a href=\"/result/" + id + "\">" + id + "</a></td><td>" +
                (with_processor ? escape_html(row.cpu_name) : date_text(row.created_at)) +
                "</td><td>" + grouped(row.score) + "<br><small>" +
                (row.type == RankingType::single ? "single" : "multi") + ", " +
                std::to_string(row.threads) + (row.threads == 1 ? " thread" : " threads") +
                "</small>" + note + "</td></tr>\n";
    }
    return html + "</tbody>\n</table>\n";
}

std::string render_processor_page(const ProcessorPageView& view) {
    std::string html = site_page_start("Quilvane: " + view.cpu);
    html += "<main>\n<section class=\"single wide\">\n<h2>" + escape_html(view.cpu) + "</h2>\n";
    if (!view.systems.empty()) {
        html += "<p class=\"sub\">Systems seen: ";
        for (std::size_t i = 0; i < view.systems.size(); ++i) {
            html += (i ? "; " : "") + escape_html(view.systems[i].os_name) + " (" +
                    std::to_string(view.systems[i].results) + ")";
        }
        html += "</p>\n";
    }
    // Goes before the distribution sections because it compares across them, and adds nothing when
    // no version has both types counted.
    append_scaling(html, view.distributions);
    html +=
        "<p class=\"links\"><a href=\"/\">The rankings</a><a href=\"/?q=" + url_encode(view.cpu) +
        "\">Find similar processors</a></p>\n";
    // Both inputs are named cpu on purpose: the form sends the parameter twice, this page's
    // processor first and the typed one second.
    html +=
        "<form class=\"inline\" action=\"/compare\" method=\"get\"><input type=\"hidden\" "
        "name=\"cpu\" value=\"" +
        escape_html(view.cpu) +
        "\"><label class=\"grow\">Compare with processor<input name=\"cpu\" required></label>"
        "<button type=\"submit\">Compare</button></form>\n</section>\n";
    if (view.distributions.empty()) {
        html += "<section class=\"single wide\"><p class=\"empty\">No results</p></section>\n";
    }
    // Keeps the order of the view, which the page relies on for newest version first and single
    // before multi.
    for (const ScoreDistribution& d : view.distributions) {
        append_distribution(html, view.cpu, d);
    }
    html += "<section class=\"single wide\">\n<h2>RESULTS, NEWEST FIRST</h2>\n";
    if (view.newest.empty()) {
        html += "<p class=\"empty\">No results on this page</p>\n";
    } else {
        html += result_list_table(view.newest, false);
    }
    // Rows on the earlier pages plus those on this one; pages count from 1. A page past the end is
    // empty, yet the earlier pages alone reach the count, so it offers no link to older results.
    const std::size_t shown_to = (view.page - 1) * kResultPageRows + view.newest.size();
    html += "<p class=\"pager\">";
    if (view.page > 1) {
        html += "<a href=\"" + processor_href(view.cpu, view.page - 1) + "\">&larr; Newer</a>";
    }
    if (static_cast<std::int64_t>(shown_to) < view.result_count) {
        html += "<a href=\"" + processor_href(view.cpu, view.page + 1) + "\">Older &rarr;</a>";
    }
    html += std::to_string(view.result_count) + " results in all</p>\n</section>\n</main>\n";
    html += site_page_end();
    return html;
}

}  // namespace quilvane
