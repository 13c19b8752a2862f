/*
 * Describes the exports' columns in three forms, an HTML page, a Markdown table and a JSON object,
 * each made by walking export_columns() in its order. Nothing is kept between calls, so each call
 * builds its result anew from that list and from constants such as ExportFiles::kKeptDays. The
 * HTML form takes its frame from page_start and page_end and escapes the column texts, while the
 * Markdown form copies them as they are.
 */
#include "server/api/export_schema.h"

#include "server/api/leaderboard_page.h"
#include "server/api/result_export.h"
#include "server/api/result_views.h"
#include "server/results/submission.h"

namespace quilvane {

std::string export_schema_page() {
    const std::string version = std::to_string(kNewestScoreVersion);
    std::string html = page_start("Quilvane: the exports' columns");
    html += "<main>\n<section class=\"single\">\n<h2>OPEN DATA</h2>\n";
    html +=
        "<p>Every public result, oldest first: <a href=\"/export.csv\">/export.csv</a> (a header "
        "line, then one line per result) and <a href=\"/export.json\">/export.json</a> (an array "
        "of records with the same keys). Each day's export stays available for " +
        std::to_string(ExportFiles::kKeptDays) +
        " days as /export/YYYY-MM-DD.csv and /export/YYYY-MM-DD.json (UTC days). Every file "
        "answers ETag and Last-Modified, so a client that asks again with If-None-Match or "
        "If-Modified-Since is told when nothing changed. This list is also at <a "
        "href=\"/export/schema.json\">/export/schema.json</a>.</p>\n";
    html += "<p>The newest score version is <strong>" + version +
            "</strong>; each result carries its own in the score_version column, and scores "
            "compare only within one version.</p>\n";
    html +=
        "<table>\n<thead><tr><th>Column</th><th>Type</th><th>Meaning</th></tr></thead>\n"
        "<tbody>\n";
    // The three texts go through escape_html because a description may hold < or &. Nullability
    // has no column of its own: it is added to the type cell as ", or empty".
    for (const ExportColumn& column : export_columns()) {
        html += "<tr><td>" + escape_html(column.name) + "</td><td>" + escape_html(column.type) +
                (column.nullable ? ", or empty" : "") + "</td><td>" + escape_html(column.meaning) +
                "</td></tr>\n";
    }
    html +=
        "</tbody>\n</table>\n<p>In the CSV an empty field is a missing value, texts that a "
        "spreadsheet would take for a formula begin with ', and numbers and true/false are "
        "written as they are.</p>\n</section>\n</main>\n";
    html += page_end();
    return html;
}

// The newest version number is left out on purpose of this text, which only says where it is
// served. A new score version therefore leaves the result unchanged, while a different kKeptDays
// or column list changes it.
std::string export_schema_markdown() {
    std::string text =
        "# The exports' columns\n\n"
        "<!-- Written by the service's export_schema_markdown(); a test keeps it equal. -->\n\n"
        "`/export.csv` and `/export.json` hold every public result, oldest first; "
        "`/export/YYYY-MM-DD.csv` and `.json` the export of one day (UTC), kept " +
        std::to_string(ExportFiles::kKeptDays) +
        " days. The service also serves this list at `/export/schema` and "
        "`/export/schema.json`, with the newest score version.\n\n"
        "| Column | Type | Meaning |\n|---|---|---|\n";
    // Nothing is escaped here, so a column's texts must hold no | or line break, either of which
    // would break its table row.
    for (const ExportColumn& column : export_columns()) {
        text += "| `" + std::string(column.name) + "` | " + std::string(column.type) +
                (column.nullable ? ", or empty" : "") + " | " + std::string(column.meaning) +
                " |\n";
    }
    return text;
}

nlohmann::json export_schema_json() {
    // Starts as an array, since a default json value is null and an empty column list would then
    // be written as null instead of [].
    nlohmann::json columns = nlohmann::json::array();
    for (const ExportColumn& column : export_columns()) {
        // The library makes an object of a list whose items are all pairs starting with a string,
        // so each column becomes one object with four keys.
        columns.push_back({{"name", column.name},
                           {"type", column.type},
                           {"nullable", column.nullable},
                           {"meaning", column.meaning}});
    }
    return {{"score_version", kNewestScoreVersion},
            {"columns", std::move(columns)},
            {"exports", {"/export.csv", "/export.json"}},
            {"daily", {"/export/YYYY-MM-DD.csv", "/export/YYYY-MM-DD.json"}},
            {"kept_days", ExportFiles::kKeptDays}};
}

}  // namespace quilvane
