/*
 * Builds the leaderboard's HTML page as one string: a fixed head with the styles, a section for
 * each of the two rankings, and a fixed foot. Rows are shown in the order given, so sorting is up
 * to the caller. Processor names are escaped on the way in; the other inserted values are numbers
 * or literals. The functions share no state beyond the constant head and foot.
 */
#include "server/leaderboard_page.h"

namespace quilvane {

namespace {

// The application's theme: near-black panels, light grey text, teal and orange accents.
constexpr std::string_view kPageHead = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Quilvane Leaderboard</title>
<style>
  :root { --bg: #0d0d0d; --panel: #141414; --border: #262626; --text: #e6e6e6;
          --grey: #808080; --dim: #666666; --teal: #00d4aa; --orange: #ff6b35; }
  * { box-sizing: border-box; }
  body { margin: 0; background: var(--bg); color: var(--text);
         font: 15px/1.4 "Segoe UI", "DejaVu Sans", Arial, sans-serif; }
  header { padding: 20px 32px 12px; border-bottom: 1px solid var(--border); }
  h1 { margin: 0; font-size: 26px; font-weight: 600; color: var(--teal); letter-spacing: 1px; }
  h1 span { color: var(--orange); }
  header p { margin: 4px 0 0; color: var(--grey); }
  main { display: flex; gap: 24px; padding: 24px 32px; align-items: flex-start; }
  section { flex: 1; min-width: 0; background: var(--panel); border: 1px solid var(--border);
            border-radius: 6px; padding: 14px 16px; }
  h2 { margin: 0 0 8px; font-size: 14px; font-weight: 600; letter-spacing: 2px;
       padding-bottom: 8px; border-bottom: 1px solid var(--border); }
  .single h2 { color: var(--teal); }
  .multi h2 { color: var(--orange); }
  table { width: 100%; border-collapse: collapse; font-variant-numeric: tabular-nums; }
  th, td { padding: 5px 8px; border: 1px solid var(--border); text-align: left; }
  th { color: var(--grey); font-weight: 600; background: #1a1a1a; }
  tbody tr:nth-child(even) { background: #181818; }
  td.rank, td.runs { color: var(--grey); width: 3.5em; }
  td.score { width: 6em; font-weight: 600; }
  .single td.score { color: var(--teal); }
  .multi td.score { color: var(--orange); }
  td.cpu { overflow-wrap: anywhere; }
  .empty { color: var(--dim); margin: 8px 0; }
  footer { padding: 0 32px 24px; color: var(--dim); font-size: 13px; }
</style>
</head>
<body>
<header>
<h1>QUILVANE <span>LEADERBOARD</span></h1>
<p>Average score per processor, path-traced benchmark of 480 spheres at 1920 &times; 1080.</p>
</header>
<main>
)html";

// Starts by closing the main element that the head leaves open, so the sections must be added
// between the two.
constexpr std::string_view kPageFoot = R"html(</main>
<footer>Scores are the mean of every accepted run, truncated. Data: /api.php?type=single and /api.php?type=multi.</footer>
</body>
</html>
)html";

// css_class and heading go in unescaped, so pass only fixed text. The class must be one the head
// has styles for, single or multi, or the section loses its accent colour.
void append_ranking(std::string& html, std::string_view css_class, std::string_view heading,
                    const std::vector<RankingRow>& rows) {
    html += "<section class=\"";
    html += css_class;
    html += "\">\n<h2>";
    html += heading;
    html += "</h2>\n";
    // Closes the section itself before returning; otherwise the next section would be nested
    // inside this one.
    if (rows.empty()) {
        html += "<p class=\"empty\">No data yet</p>\n</section>\n";
        return;
    }
    html +=
        "<table>\n<thead><tr><th>#</th><th>CPU</th><th>Score</th><th>Runs</th></tr></thead>\n"
        "<tbody>\n";
    // The rank is the row's position, counted from 1. Two rows with equal scores still get
    // different ranks, in the order they came.
    std::size_t rank = 1;
    for (const RankingRow& row : rows) {
        // The cell classes match the td rules in the head, so renaming one means changing both.
        // The name is the only text value in the row; the numbers from to_string hold nothing to
        // escape.
        html += "<tr><td class=\"rank\">" + std::to_string(rank++) + "</td><td class=\"cpu\">" +
                escape_html(row.cpu) + "</td><td class=\"score\">" + std::to_string(row.avg_score) +
                "</td><td class=\"runs\">" + std::to_string(row.runs) + "</td></tr>\n";
    }
    html += "</tbody>\n</table>\n</section>\n";
}

}  // namespace

// Works in one pass over the input, so the ampersands it writes are never escaped again: "R&D <x>"
// becomes "R&amp;D &lt;x&gt;". Replacing character by character over the whole text would need &
// done first.
std::string escape_html(std::string_view text) {
    std::string escaped;
    // Only a lower bound, as each escape is longer than its character; the string grows when
    // needed.
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            // Both quote characters are covered, so the result also fits inside an attribute value
            // quoted either way.
            case '\'':
                escaped += "&#39;";
                break;
            default:
                // Bytes of multi-byte UTF-8 characters land here unchanged, because none of them
                // equals one of the five ASCII characters above.
                escaped += c;
        }
    }
    return escaped;
}

std::string render_leaderboard_page(const std::vector<RankingRow>& single_core,
                                    const std::vector<RankingRow>& multi_core) {
    // Copies the constant head into a string that the calls below extend in place. The order of
    // the calls is the order of the columns, single-core on the left.
    std::string html(kPageHead);
    append_ranking(html, "single", "SINGLE-CORE", single_core);
    append_ranking(html, "multi", "MULTI-CORE", multi_core);
    html += kPageFoot;
    return html;
}

}  // namespace quilvane
