/*
 * Builds the HTML of one result's page from a view that was read beforehand. render_result_page
 * writes the heading, score and validity, then calls append_flags, append_standing and
 * append_facts in turn, each adding to the same string inside the section it has opened, and ends
 * with links and a compare form. Parts of the view that are absent either leave out their lines or
 * are replaced by a sentence saying so.
 */
#include "server/api/pages/result_page.h"

#include "contract/result_record.h"
#include "server/api/leaderboard_page.h"
#include "server/api/pages/histogram_svg.h"
#include "server/api/pages/page_frame.h"
#include "server/api/pages/page_text.h"
#include "server/api/result_views.h"

namespace quilvane {

namespace {

// The class name that the page's section carries, so the style can tell the two types apart.
std::string type_class(RankingType type) {
    return type == RankingType::single ? "single" : "multi";
}

// Names no page, so the link leads to the first page of the processor's results.
std::string processor_href(const std::string& cpu) {
    return "/processor?name=" + url_encode(cpu);
}

// What a person reads for a field of the record (contract/result_record.h).
std::string_view label_of(RecordField field) {
    return record_field(field).label;
}

// The value goes in as it is, so a caller must escape text that came with the submission, as
// append_facts does for the system and program version.
void append_fact(std::string& html, std::string_view label, const std::string& value) {
    html += "<dt>" + std::string(label) + "</dt><dd>" + value + "</dd>\n";
}

// Three parts that do not depend on each other: the processor's rank, this result's share of
// slower results, and the histogram. A processor without a rank can still have counted results to
// compare with.
void append_standing(std::string& html, const ResultPageView& view) {
    const StoredResult& r = view.result;
    const Submission& s = r.submission;
    // Escaped once for the sentences below; links and other uses start from s.cpu_name instead.
    const std::string cpu = escape_html(s.cpu_name);
    const std::string ranking =
        type_label(s.type) + " ranking, " + score_version_label(s.score_version);
    html += "<h3>WHERE IT STANDS</h3>\n";
    if (view.rank) {
        // The score in this sentence is the processor's ranked figure, which may differ from the
        // score of the result on this page.
        html += "<p>" + cpu + " is ranked <strong>#" + std::to_string(view.rank->position) +
                "</strong> of " + std::to_string(view.rank->of) + " processors in the " + ranking +
                ", with a score of " + grouped(view.rank->figure) + ".</p>\n";
    } else {
        html += "<p>" + cpu + " is not ranked in the " + ranking +
                " yet: it is ranked once results from enough networks confirm it.</p>\n";
    }
    const ScoresBelow& below = view.scores_below;
    // Keeps the division from a total of zero. With 45 of 60 counted results below this one, the
    // share is 100 * 45 / 60 = 75.
    if (below.total > 0) {
        const double share =
            100.0 * static_cast<double>(below.below) / static_cast<double>(below.total);
        html += "<p>Faster than <strong>" + percent_text(share) + "</strong> of " + cpu +
                " results (" + std::to_string(below.total) + " counted, " + ranking + ").</p>\n";
    } else {
        html += "<p>No counted result of " + cpu + " to compare with yet.</p>\n";
    }
    // The distribution may be absent, or present with nothing counted; either way the histogram
    // and its legend are left out.
    if (view.distribution && view.distribution->counted > 0) {
        const ScoreDistribution& d = *view.distribution;
        // Two marks on the same bins: the processor's median and this result's own score, which
        // the legend below tells apart by their lines.
        html += histogram_svg(d.bins,
                              {{d.median, HistogramMark::Style::median},
                               {static_cast<double>(s.score), HistogramMark::Style::highlight}},
                              s.type == RankingType::single ? "#00d4aa" : "#ff6b35",
                              "Scores of " + s.cpu_name + ": " + std::to_string(d.counted) +
                                  " counted results from " + std::to_string(d.bins.low) + " to " +
                                  std::to_string(d.bins.high) + "; this result scored " +
                                  std::to_string(s.score));
        html += "<p class=\"legend\">Counted results of " + cpu +
                " by score; the thick white line is this result, the thin one the median (" +
                grouped(static_cast<std::int64_t>(d.median)) + ").</p>\n";
    }
}

// Optional fields that were not sent get no row, so the list varies in length; threads and the
// submission date are always there.
void append_facts(std::string& html, const ResultPageView& view) {
    const Submission& s = view.result.submission;
    html += "<h3>THE RUN</h3>\n<dl>\n";
    if (s.time_seconds) {
        append_fact(html, label_of(RecordField::time_seconds), one_decimal(*s.time_seconds) + " s");
    }
    std::string threads = std::to_string(s.threads);
    // An absent count and a count of zero are treated alike. With 16 threads and 32 logical
    // processors the row reads "16 of 32 logical processors"; without a count it reads "16
    // threads".
    if (s.logical_processors.value_or(0) > 0) {
        threads += " of " + std::to_string(*s.logical_processors) + " logical processors";
    } else {
        threads += s.threads == 1 ? " thread" : " threads";
    }
    append_fact(html, label_of(RecordField::threads), threads);
    if (s.physical_cores.value_or(0) > 0) {
        append_fact(html, label_of(RecordField::physical_cores), std::to_string(*s.physical_cores));
    }
    // The share is worked out from the submission and may be absent, in which case the row is
    // dropped instead of showing zero.
    if (const auto share = other_load_share_of_machine(s)) {
        append_fact(html, label_of(RecordField::other_load_percent),
                    "used " + percent_text(*share) + " of the machine");
    }
    if (s.os_name) {
        append_fact(html, label_of(RecordField::os_name), escape_html(*s.os_name));
    }
    if (s.program_version) {
        append_fact(html, label_of(RecordField::program_version), escape_html(*s.program_version));
    }
    append_fact(html, "Submitted", date_text(view.result.created_at));
    html += "</dl>\n";
}

// The conditions are tested one by one, so a result can carry several flags at once, unlike a row
// of result_list_table, which shows one.
void append_flags(std::string& html, const ResultPageView& view) {
    const StoredResult& r = view.result;
    if (view.awaiting_review) {
        html +=
            "<p class=\"flag\">Awaiting review: this processor name is new; it appears in public "
            "lists once several networks have confirmed it, or the operator has approved it.</p>\n";
    }
    if (r.submission.busy) {
        html +=
            "<p class=\"flag\">Busy machine: other programs were working during the run, so it "
            "is shown here but kept out of the ranking.</p>\n";
    }
    if (r.outlier) {
        html +=
            "<p class=\"flag\">Set aside: far from this processor's established score; it counts "
            "once the operator accepts it.</p>\n";
    }
}

}  // namespace

std::string render_result_page(const ResultPageView& view) {
    const StoredResult& r = view.result;
    const Submission& s = r.submission;
    const std::string id = std::to_string(r.id);
    std::string html = site_page_start("Quilvane result " + id + ": " + s.cpu_name);
    html +=
        "<main>\n<section class=\"" + type_class(s.type) + " wide\">\n<h2>RESULT " + id + "</h2>\n";
    html += "<p class=\"sub\"><a href=\"" + processor_href(s.cpu_name) + "\">" +
            escape_html(s.cpu_name) + "</a></p>\n";
    html += "<p class=\"big\">" + grouped(s.score) + "</p>\n";
    // Validity has three states: true gives the checked mark, absent gives the unchecked one, and
    // a stored false leaves the mark empty. The second test asks whether a value is present, not
    // whether it is false.
    std::string mark;
    if (s.valid.value_or(false)) {
        mark = "&#10003; checked run";
    } else if (!s.valid) {
        mark = "sent without the run's record, so unchecked";
    }
    // The separator is added together with the mark, so an empty mark leaves no dangling dot.
    html += "<p class=\"sub\">" + type_label(s.type) + " score &middot; " +
            score_version_label(s.score_version) + (mark.empty() ? "" : " &middot; " + mark) +
            "</p>\n";
    append_flags(html, view);
    append_standing(html, view);
    append_facts(html, view);
    // The rankings link carries this result's score version, so the reader lands on the ranking
    // that its score belongs to.
    html += "<h3>MORE</h3>\n<p class=\"links\"><a href=\"" + processor_href(s.cpu_name) +
            "\">All results of this processor</a><a href=\"/?version=" +
            score_version_query(s.score_version) +
            "\">The rankings</a><a href=\"/api.php?result=" + id +
            "\">This record as JSON</a></p>\n";
    // This result's number travels as the hidden a and the typed one as b.
    html +=
        "<form class=\"inline\" action=\"/compare\" method=\"get\"><input type=\"hidden\" "
        "name=\"a\" value=\"" +
        id +
        "\"><label>Compare with result number<input name=\"b\" inputmode=\"numeric\" "
        "size=\"10\" required></label><button type=\"submit\">Compare</button></form>\n";
    html += "</section>\n</main>\n";
    html += site_page_end();
    return html;
}

}  // namespace quilvane
