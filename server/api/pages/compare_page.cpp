/*
 * Builds the two HTML pages that set A and B next to each other in a four-column table: label, A,
 * B and the ratio. Both renderers open the table with table_head, add rows through the append
 * helpers and close the table themselves. A missing figure travels as an empty optional from the
 * data to the cell, where it becomes a dash, so absence is not mistaken for zero. The helpers
 * insert labels and text cells as finished HTML, which leaves escaping to the renderers.
 */
#include "server/api/pages/compare_page.h"
#include "server/api/result_views.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include "server/api/leaderboard_page.h"
#include "server/api/pages/page_frame.h"
#include "server/api/pages/page_text.h"

namespace quilvane {

namespace {

// "1.25 ×" for B over A; a dash where either is missing or A is zero.
std::string ratio_text(std::optional<double> a, std::optional<double> b) {
    if (!a || !b || *a <= 0) {
        return "&ndash;";
    }
    // For A 2000 and B 2500 this writes 1.25, so a value above 1 means that B is the larger
    // figure, not that B is better.
    char text[32];
    std::snprintf(text, sizeof text, "%.2f &times;", *b / *a);
    return text;
}

std::string shown(std::optional<double> value, bool decimal = false) {
    if (!value) {
        return "&ndash;";
    }
    // Whole figures are cut, not rounded: 1234.9 is grouped as 1234.
    return decimal ? one_decimal(*value) : grouped(static_cast<std::int64_t>(std::floor(*value)));
}

void append_row(std::string& html, std::string_view label, std::optional<double> a,
                std::optional<double> b, bool decimal = false) {
    html += "<tr><th>" + std::string(label) + "</th><td class=\"num\">" + shown(a, decimal) +
            "</td><td class=\"num\">" + shown(b, decimal) + "</td><td class=\"num\">" +
            ratio_text(a, b) + "</td></tr>\n";
}

// a and b go into the cells unchanged, so names must be escaped by the caller. The empty last cell
// keeps the row at four columns, as text has no ratio.
void append_text_row(std::string& html, std::string_view label, const std::string& a,
                     const std::string& b) {
    html += "<tr><th>" + std::string(label) + "</th><td>" + a + "</td><td>" + b +
            "</td><td></td></tr>\n";
}

// a and b are HTML, so that they can hold links. The tbody and table stay open for the rows, and
// the caller has to close them.
std::string table_head(const std::string& a, const std::string& b) {
    return "<table class=\"compare\">\n<thead><tr><th></th><th>A: " + a + "</th><th>B: " + b +
           "</th><th class=\"num\">B &divide; A</th></tr></thead>\n<tbody>\n";
}

std::optional<double> as_double(std::optional<std::int32_t> value) {
    return value ? std::optional<double>(*value) : std::nullopt;
}

// The result points into list, so it is valid only while that vector lives and is not changed.
// nullptr means that the processor has no distribution for this version and type.
const ScoreDistribution* find(const std::vector<ScoreDistribution>& list, int version,
                              RankingType type) {
    for (const ScoreDistribution& d : list) {
        if (d.score_version == version && d.type == type) {
            return &d;
        }
    }
    return nullptr;
}

// A distribution that counted no results has no meaningful median, so it is treated like a missing
// one.
std::optional<double> median_of(const ScoreDistribution* d) {
    return d && d->counted > 0 ? std::optional<double>(d->median) : std::nullopt;
}

}  // namespace

std::string render_result_comparison(const ResultComparison& c) {
    const Submission& a = c.a.submission;
    const Submission& b = c.b.submission;
    const std::string a_id = std::to_string(c.a.id);
    const std::string b_id = std::to_string(c.b.id);
    std::string html = site_page_start("Quilvane: result " + a_id + " and result " + b_id);
    html += "<main>\n<section class=\"single wide\">\n<h2>RESULT " + a_id + " AND RESULT " + b_id +
            "</h2>\n";
    // The warning does not stop the comparison: the table below still shows the scores and their
    // ratio.
    if (a.type != b.type || a.score_version != b.score_version) {
        html +=
            "<p class=\"flag\">These results are of different tests or score versions: their "
            "scores do not measure the same thing.</p>\n";
    }
    html += table_head("<a href=\"/result/" + a_id + "\">result " + a_id + "</a>",
                       "<a href=\"/result/" + b_id + "\">result " + b_id + "</a>");
    append_text_row(html, "Processor", escape_html(a.cpu_name), escape_html(b.cpu_name));
    append_text_row(html, "Test", type_label(a.type) + ", " + score_version_label(a.score_version),
                    type_label(b.type) + ", " + score_version_label(b.score_version));
    append_row(html, "Score", static_cast<double>(a.score), static_cast<double>(b.score));
    append_row(html, "Render time (s)", a.time_seconds, b.time_seconds, true);
    append_row(html, "Threads", static_cast<double>(a.threads), static_cast<double>(b.threads));
    append_row(html, "Logical processors", as_double(a.logical_processors),
               as_double(b.logical_processors));
    append_row(html, "Other programs (% of the machine)", other_load_share_of_machine(a),
               other_load_share_of_machine(b), true);
    // The dash is an HTML entity, so only the stored name passes through escape_html.
    append_text_row(html, "System", a.os_name ? escape_html(*a.os_name) : "&ndash;",
                    b.os_name ? escape_html(*b.os_name) : "&ndash;");
    html +=
        "</tbody>\n</table>\n<p class=\"legend\">A render time ratio below 1 means B was "
        "faster.</p>\n</section>\n</main>\n";
    html += site_page_end();
    return html;
}

std::string render_processor_comparison(const ProcessorComparison& c) {
    std::string html = site_page_start("Quilvane: " + c.a + " and " + c.b);
    // The name is encoded twice in different ways: for the query string in the address, and for
    // HTML in the visible text.
    const auto link = [](const std::string& cpu) {
        return "<a href=\"/processor?name=" + url_encode(cpu) + "\">" + escape_html(cpu) + "</a>";
    };
    html += "<main>\n<section class=\"single wide\">\n<h2>TWO PROCESSORS</h2>\n";
    html += table_head(link(c.a), link(c.b));
    bool any = false;
    for (int version = kNewestScoreVersion; version >= kUnversioned; --version) {
        for (const RankingType type : {RankingType::single, RankingType::multi}) {
            const ScoreDistribution* a = find(c.a_distributions, version, type);
            const ScoreDistribution* b = find(c.b_distributions, version, type);
            // One median is enough for a row, with a dash on the other side. Only a version and
            // type without a median for both processors is left out.
            if (!median_of(a) && !median_of(b)) {
                continue;
            }
            any = true;
            const std::string label =
                "Median " + type_label(type) + ", " + score_version_label(version);
            append_row(html, label, median_of(a), median_of(b));
            // A distribution with no counted results is passed on as 0, while a missing one
            // becomes a dash. When A has 0, ratio_text gives a dash instead of dividing by it.
            append_row(html, "Counted results",
                       a ? std::optional<double>(static_cast<double>(a->counted)) : std::nullopt,
                       b ? std::optional<double>(static_cast<double>(b->counted)) : std::nullopt);
        }
    }
    html += "</tbody>\n</table>\n";
    if (!any) {
        html += "<p class=\"empty\">Neither processor has counted results.</p>\n";
    }
    html += "<p class=\"links\"><a href=\"/\">The rankings</a></p>\n</section>\n</main>\n";
    html += site_page_end();
    return html;
}

}  // namespace quilvane
