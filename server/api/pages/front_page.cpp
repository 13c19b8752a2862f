/*
 * Builds the leaderboard's front page from rows that were read beforehand; nothing here asks the
 * store. page_of_ranking cuts a full ranking to one page and counts the matches, the two things
 * FrontPageView carries for each list. render_front_page then writes the version links, the search
 * form, both rankings, the pager and the closing sections in page order. The single-core and
 * multi-core lists share one page number, so the pager has to serve whichever list is longer. The
 * links and the form carry the query along, so that the score version survives a search or a page
 * change.
 */
#include "server/api/pages/front_page.h"

#include "server/api/leaderboard_page.h"
#include "server/api/pages/page_frame.h"
#include "server/api/pages/page_text.h"
#include "server/api/pages/processor_page.h"
#include "server/api/pages/public_labels.h"

namespace quilvane {

namespace {

std::string processor_link(const std::string& cpu) {
    return "<a href=\"/processor?name=" + url_encode(cpu) + "\">" + escape_html(cpu) + "</a>";
}

void append_table(std::string& html, const std::vector<PlacedRow>& rows) {
    html +=
        "<table class=\"ranking\">\n<thead><tr><th class=\"rank\">#</th><th class=\"cpu\">CPU</th>"
        "<th class=\"score\">Score</th><th class=\"runs\">Runs</th></tr></thead>\n<tbody>\n";
    // The cells are styled by their column (page_frame.cpp), which keeps a page of 100 rows
    // small.
    for (const PlacedRow& placed : rows) {
        html += "<tr><td>" + std::to_string(placed.place) + "</td><td>" +
                processor_link(placed.row.cpu) + "</td><td>" + grouped(placed.row.avg_score) +
                "</td><td>" + std::to_string(placed.row.runs) + "</td></tr>\n";
    }
    html += "</tbody>\n</table>\n";
}

void append_ranking(std::string& html, std::string_view css_class, std::string_view heading,
                    const std::vector<PlacedRow>& rows, bool filtered) {
    html += "<section class=\"" + std::string(css_class) + "\">\n<h2>" + std::string(heading) +
            "</h2>\n";
    // An empty list has two meanings, and filtered tells them apart: nothing matched the query, or
    // there is no ranking yet. It also applies to a page beyond the end of the shorter list.
    if (rows.empty()) {
        html += filtered ? "<p class=\"empty\">No processor matches</p>\n"
                         : "<p class=\"empty\">No data yet</p>\n";
    } else {
        append_table(html, rows);
    }
    html += "</section>\n";
}

// The query of this page with another page number, for the pager's links.
std::string page_href(const FrontQuery& q, std::size_t page) {
    // The version is written first and unconditionally, so each optional part can begin with its
    // own separator. The separators are &amp; because the result goes straight into an href
    // attribute. Unset filters are left out of the link.
    std::string href = "/?version=" + score_version_query(q.score_version);
    if (!q.search.empty()) {
        href += "&amp;q=" + url_encode(q.search);
    }
    if (q.os_family) {
        href += "&amp;os=" + std::string(os_family_query(*q.os_family));
    }
    if (q.threads) {
        href += "&amp;threads=" + std::to_string(*q.threads);
    }
    return href + "&amp;page=" + std::to_string(page);
}

void append_search_form(std::string& html, const FrontQuery& q) {
    html += "<form class=\"inline find\" action=\"/\" method=\"get\" role=\"search\">\n";
    html += "<input type=\"hidden\" name=\"version\" value=\"" +
            score_version_query(q.score_version) + "\">\n";
    html += "<label class=\"grow\">Processor<input type=\"search\" name=\"q\" value=\"" +
            escape_html(q.search) + "\" placeholder=\"e.g. ryzen 7\"></label>\n";
    html += "<label>System<select name=\"os\"><option value=\"any\">any</option>";
    for (const OsFamily family :
         {OsFamily::windows, OsFamily::linux, OsFamily::macos, OsFamily::other}) {
        // Comparing an empty optional with a family gives false, so without a filter no option is
        // marked and the browser shows the first one, "any".
        html += "<option value=\"" + std::string(os_family_query(family)) + "\"" +
                (q.os_family == family ? " selected" : "") + ">" +
                std::string(os_family_label(family)) + "</option>";
    }
    html += "</select></label>\n";
    html +=
        "<label>Multi-core threads<input type=\"number\" name=\"threads\" min=\"1\" "
        "max=\"4096\" size=\"5\" value=\"" +
        (q.threads ? std::to_string(*q.threads) : std::string()) + "\"></label>\n";
    html += "<button type=\"submit\">Find</button>\n";
    if (q.filtered()) {
        // The link keeps the score version and drops the search, the filters and the page number.
        html += "<a href=\"/?version=" + score_version_query(q.score_version) + "\">Clear</a>\n";
    }
    html += "</form>\n";
}

}  // namespace

// Walks the whole ranking even after the page is full, because matches must count every matching
// row for the pager. Pages are numbered from 1. A page past the last match returns no rows but
// still sets matches.
std::vector<PlacedRow> page_of_ranking(const std::vector<RankingRow>& ranked,
                                       const std::string& search, std::size_t page,
                                       std::size_t& matches) {
    const std::string key = processor_search_key(search);
    const std::size_t first = (page - 1) * kRankingPageRows;
    std::vector<PlacedRow> rows;
    matches = 0;
    for (std::size_t i = 0; i < ranked.size(); ++i) {
        // Both names go through processor_search_key, so they are compared in the same form, and
        // the key may occur anywhere in the name. Skipped rows are not counted in matches.
        if (!key.empty() && processor_search_key(ranked[i].cpu).find(key) == std::string::npos) {
            continue;
        }
        // At this point matches is the number of matching rows before this one. With 100 rows to a
        // page, page 2 has first = 100, so the 101st match is the first row kept and the 200th the
        // last.
        if (matches >= first && rows.size() < kRankingPageRows) {
            // The place comes from the position in ranked, not among the matches: a row at index
            // 41 shows place 42 even when it is the only match.
            rows.push_back({i + 1, ranked[i]});
        }
        ++matches;
    }
    return rows;
}

std::string render_front_page(const FrontPageView& view) {
    const FrontQuery& q = view.query;
    std::string html = site_page_start("Quilvane Leaderboard");
    html += "<nav>";
    for (int version = kNewestScoreVersion; version >= kUnversioned; --version) {
        // The version being shown is plain text, and the others are links that start without the
        // search and filters.
        if (version == q.score_version) {
            html += "<strong>" + score_version_label(version) + "</strong>";
        } else {
            html += "<a href=\"/?version=" + score_version_query(version) + "\">" +
                    score_version_label(version) + "</a>";
        }
    }
    html += "</nav>\n<div class=\"searchbar\">\n";
    append_search_form(html, q);
    html += "</div>\n";
    if (view.stale_for) {
        html += "<p class=\"empty\">The database cannot be reached: these rankings are from " +
                std::to_string(view.stale_for->count()) +
                " s ago, and new results cannot be stored now.</p>\n";
    }
    html += "<main>\n";
    const bool filtered = q.filtered();
    std::string single_heading = "SINGLE-CORE";
    std::string multi_heading = "MULTI-CORE";
    if (q.os_family) {
        const std::string on = " ON " + std::string(os_family_label(*q.os_family));
        single_heading += on;
        multi_heading += on;
    }
    // Only the multi-core heading names the thread count, since that filter is about multi-core
    // runs.
    if (q.threads) {
        multi_heading += ", " + std::to_string(*q.threads) + " THREADS";
    }
    append_ranking(html, "single", single_heading, view.single_core, filtered);
    append_ranking(html, "multi", multi_heading, view.multi_core, filtered);
    // The last position this page can reach, whether or not the lists are that long. With 100 rows
    // to a page, page 3 gives 300.
    const std::size_t shown_to = q.page * kRankingPageRows;
    // The pager also appears on a later page that has no rows, so that there is a way back. One
    // list with more rows is enough for a next link, even if the other has ended.
    if (q.page > 1 || shown_to < view.single_matches || shown_to < view.multi_matches) {
        html += "<section class=\"single wide\"><p class=\"pager\">";
        if (q.page > 1) {
            // On page 3 with 100 rows to a page this names places 101 to 200. The subtraction is
            // unsigned and relies on the test above: from page 2 on, shown_to is at least two
            // pages of rows, so it cannot wrap.
            html += "<a href=\"" + page_href(q, q.page - 1) + "\">&larr; Places " +
                    std::to_string(shown_to - 2 * kRankingPageRows + 1) + "&ndash;" +
                    std::to_string(shown_to - kRankingPageRows) + "</a>";
        }
        if (shown_to < view.single_matches || shown_to < view.multi_matches) {
            html += "<a href=\"" + page_href(q, q.page + 1) + "\">Next " +
                    std::to_string(kRankingPageRows) + " &rarr;</a>";
        }
        html += "Page " + std::to_string(q.page) + "</p></section>\n";
    }
    // Only counted: a name nobody has confirmed or reviewed is text anyone could have posted.
    if (!view.new_single_core.empty() || !view.new_multi_core.empty()) {
        html += "<section class=\"single wide\"><p class=\"empty\">" +
                std::to_string(view.new_single_core.size()) + " single-core and " +
                std::to_string(view.new_multi_core.size()) +
                " multi-core processor(s) not shown yet: new names wait for confirmation by "
                "several networks, and those that would reach the top for the operator's "
                "review.</p></section>\n";
    }
    // The section disappears with its heading when the view carries no recent results.
    if (!view.recent.empty()) {
        html += "<section class=\"single wide\">\n<h2>RECENT RESULTS</h2>\n" +
                result_list_table(view.recent, true) + "</section>\n";
    }
    const std::string version = score_version_query(q.score_version);
    html += "</main>\n<footer>Scores of " + score_version_label(q.score_version) +
            ": per processor the median over its networks of each network's mean of counted "
            "runs, truncated; a processor is ranked once runs from several networks confirm it. "
            "Data: /api.php?type=single&amp;version=" +
            version + " and /api.php?type=multi&amp;version=" + version +
            ". Every public result: <a href=\"/export.json\" download>JSON</a>, "
            "<a href=\"/export.csv\" download>CSV</a>.</footer>\n";
    html += site_page_end();
    return html;
}

}  // namespace quilvane
