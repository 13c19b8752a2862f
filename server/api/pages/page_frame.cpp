/*
 * Supplies the frame the site's pages are built in: a start with the shared style plus the rules
 * above, and an end. A page takes the string from site_page_start, appends its own main element
 * and finishes with site_page_end; message_page is the smallest example of that order. The rules
 * are plain CSS text, matched to the markup by class names and column positions, so a change to a
 * table's columns or classes in a page builder has to be repeated there.
 */
#include "server/api/pages/page_frame.h"

#include "server/api/leaderboard_page.h"

namespace quilvane {

namespace {

// Added to the shared style: the large score, the charts, the forms, lists that wrap on a
// phone instead of scrolling sideways.
constexpr std::string_view kPageRules = R"css(
  section.wide { flex-basis: 100%; }
  .big { margin: 4px 0; font-size: 44px; font-weight: 700; line-height: 1.1;
         font-variant-numeric: tabular-nums; overflow-wrap: anywhere; }
  .single .big { color: var(--teal); }
  .multi .big { color: var(--orange); }
  .sub { margin: 0 0 8px; color: var(--grey); overflow-wrap: anywhere; }
  section p { overflow-wrap: anywhere; }
  svg.histogram { display: block; width: 100%; max-width: 480px; height: auto; margin: 8px 0 4px; }
  .legend { margin: 0 0 8px; color: var(--grey); font-size: 13px; }
  .links a { display: inline-block; margin: 0 14px 6px 0; }
  form.inline { display: flex; flex-wrap: wrap; gap: 8px; align-items: flex-end; margin: 8px 0; }
  form.inline label { display: flex; flex-direction: column; gap: 2px; color: var(--grey);
                      font-size: 13px; min-width: 0; }
  form.inline label.grow { flex: 1 1 200px; }
  input, select, button { font: inherit; color: var(--text); background: #1f1f1f;
                          border: 1px solid #5c5c5c; border-radius: 4px; padding: 5px 8px;
                          max-width: 100%; min-width: 0; }
  button { color: #0d0d0d; background: var(--teal); border-color: var(--teal); font-weight: 600;
           cursor: pointer; }
  td { overflow-wrap: anywhere; }
  table.ranking td:nth-child(1), table.ranking td:nth-child(4) { color: var(--grey); }
  table.ranking td:nth-child(2) { overflow-wrap: break-word; }
  table.ranking td:nth-child(3) { font-weight: 600; }
  .single table.ranking td:nth-child(3) { color: var(--teal); }
  .multi table.ranking td:nth-child(3) { color: var(--orange); }
  td.num, th.num { text-align: right; }
  table.list th.id { width: 5.5em; }
  table.list th.figure { width: 9em; }
  table.list small { color: var(--grey); font-size: 13px; }
  table.compare th { overflow-wrap: anywhere; }
  .pager { margin: 10px 0 0; color: var(--grey); }
  .pager a { margin-right: 14px; }
  .searchbar { padding: 8px 32px 0; }
  /* The versions wrap between their names, never inside one. */
  nav { display: flex; flex-wrap: wrap; row-gap: 4px; }
  nav a, nav strong { white-space: nowrap; }
  @media (max-width: 600px) {
    nav, .searchbar { padding-left: 16px; padding-right: 16px; }
    .big { font-size: 36px; }
    /* A comparison row becomes its label across the width with the two figures and their
       ratio beneath it, so that four columns need not share a phone's width. */
    table.compare, table.compare thead, table.compare tbody { display: block; }
    table.compare tr { display: grid; grid-template-columns: minmax(0, 1fr) minmax(0, 1fr) 5.5em;
                       border: 1px solid var(--border); border-top: 0; }
    table.compare thead tr { border-top: 1px solid var(--border); }
    table.compare th, table.compare td { border: 0; }
    table.compare tr > :first-child { grid-column: 1 / -1; }
    table.compare thead tr > :first-child { display: none; }
    table.compare tbody th { padding-bottom: 0; background: transparent; }
  }
)css";

}  // namespace

std::string site_page_start(std::string_view title) {
    std::string html = page_start(title);
    // The rules go in just before the first closing style tag, after the shared ones, so at equal
    // specificity they win. This relies on page_start writing that tag: without it find returns
    // npos and insert throws std::out_of_range.
    html.insert(html.find("</style>"), kPageRules);
    return html;
}

// Adds nothing to the shared end. It gives pages a counterpart to site_page_start, and a page must
// have closed its main element before calling it.
std::string site_page_end() {
    return page_end();
}

// Makes a complete page for a single notice, with a link back to the rankings. title and message
// are plain text: both are escaped on their way into the body, so markup in them would be shown as
// characters and a caller cannot put a link in the message.
std::string message_page(std::string_view title, std::string_view message) {
    std::string html = site_page_start("Quilvane: " + std::string(title));
    // The class wide gives the section the full row through its flex-basis of 100%.
    html += "<main>\n<section class=\"single wide\">\n<h2>" + escape_html(title) + "</h2>\n<p>" +
            escape_html(message) +
            "</p>\n<p class=\"links\"><a href=\"/\">Back to the rankings</a></p>\n</section>\n"
            "</main>\n";
    html += site_page_end();
    return html;
}

}  // namespace quilvane
