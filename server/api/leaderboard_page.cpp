/*
 * Supplies the frame shared by the HTML pages and the two encoders for text put into them. A page
 * is page_start, then the caller's own content, then page_end: the head constant leaves body open
 * after the header, and the foot closes it. Text from elsewhere has to be encoded by the caller,
 * with escape_html for markup and url_encode for a query value, as only the title is escaped here.
 */
#include "server/api/leaderboard_page.h"

namespace quilvane {

namespace {

// The application's theme: near-black panels, light grey text, teal and orange accents.
constexpr std::string_view kPageHead = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>@TITLE@</title>
<style>
  :root { --bg: #0d0d0d; --panel: #141414; --border: #262626; --text: #e6e6e6;
          --grey: #999999; --dim: #8a8a8a; --teal: #00d4aa; --orange: #ff6b35; }
  * { box-sizing: border-box; }
  body { margin: 0; background: var(--bg); color: var(--text);
         font: 15px/1.4 "Segoe UI", "DejaVu Sans", Arial, sans-serif; }
  header { padding: 20px 32px 12px; border-bottom: 1px solid var(--border); }
  h1 { margin: 0; font-size: 26px; font-weight: 600; color: var(--teal); letter-spacing: 1px; }
  h1 span { color: var(--orange); }
  header p { margin: 4px 0 0; color: var(--grey); }
  /* Side by side while each ranking has 360 px, stacked below that (a phone held upright). */
  main { display: flex; flex-wrap: wrap; gap: 24px; padding: 24px 32px; align-items: flex-start; }
  section { flex: 1 1 360px; min-width: 0; background: var(--panel);
            border: 1px solid var(--border); border-radius: 6px; padding: 14px 16px; }
  h2 { margin: 0 0 8px; font-size: 14px; font-weight: 600; letter-spacing: 2px;
       padding-bottom: 8px; border-bottom: 1px solid var(--border); }
  .single h2 { color: var(--teal); }
  .multi h2 { color: var(--orange); }
  /* Fixed layout: the name column takes what the numbers leave, so a long name wraps
     instead of widening the page. */
  table { width: 100%; table-layout: fixed; border-collapse: collapse;
          font-variant-numeric: tabular-nums; }
  th, td { padding: 5px 8px; border: 1px solid var(--border); text-align: left; }
  th { color: var(--grey); font-weight: 600; background: #1a1a1a; }
  tbody tr:nth-child(even) { background: #181818; }
  .rank { width: 3em; }
  .runs { width: 4em; }
  .score { width: 5.5em; }
  td.rank, td.runs { color: var(--grey); }
  td.score { font-weight: 600; }
  .single td.score { color: var(--teal); }
  .multi td.score { color: var(--orange); }
  /* Names break between words; only a word wider than the whole column is split. */
  td.cpu { overflow-wrap: break-word; word-break: normal; hyphens: none; }
  .empty { color: var(--dim); margin: 8px 0; }
  a { color: inherit; text-decoration: none; border-bottom: 1px dotted var(--grey); }
  a:hover { color: var(--teal); }
  h1 a { border-bottom: none; }
  nav { padding: 10px 32px 0; color: var(--grey); }
  nav a, nav strong { margin-right: 14px; }
  nav strong { color: var(--text); }
  h3 { margin: 16px 0 6px; font-size: 13px; font-weight: 600; letter-spacing: 1px;
       color: var(--grey); }
  dl { display: grid; grid-template-columns: max-content 1fr; gap: 4px 16px; margin: 0; }
  dt { color: var(--grey); }
  dd { margin: 0; overflow-wrap: anywhere; }
  .flag { color: var(--orange); }
  footer { padding: 0 32px 24px; color: var(--dim); font-size: 13px; overflow-wrap: break-word; }
  @media (max-width: 600px) {
    header { padding: 16px 16px 10px; }
    h1 { font-size: 22px; }
    main { gap: 16px; padding: 16px; }
    section { padding: 12px; }
    th, td { padding: 4px 6px; }
    footer { padding: 0 16px 16px; }
  }
</style>
</head>
<body>
<header>
<h1><a href="/">QUILVANE <span>LEADERBOARD</span></a></h1>
<p>Average score per processor, path-traced benchmark of 480 spheres at 1920 &times; 1080.</p>
</header>
)html";

// Closes just the body and html elements that kPageHead leaves open. Elements a page opens itself,
// such as main or section, must be closed before this is added.
constexpr std::string_view kPageFoot = R"html(</body>
</html>
)html";

}  // namespace

// Works byte by byte, so a UTF-8 character becomes one escape per byte: "é" is C3 A9 and gives
// "%C3%A9". A space becomes "%20" and a plus "%2B", so neither can be confused with the form
// encoding of a space.
std::string url_encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
        // char may be signed. Without the cast a byte from 0x80 up could be negative, and the
        // shift below would then index before the start of kHex.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' || byte == '.' ||
            byte == '~') {
            encoded += c;
        } else {
            encoded += '%';
            // The high four bits pick the first digit and the low four the second: 0xC3 gives 12
            // and 3, so "C" and "3".
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 15];
        }
    }
    return encoded;
}

std::string page_start(std::string_view title) {
    std::string html(kPageHead);
    // The 7 is the length of "@TITLE@" and must change with it. The marker has to stay in
    // kPageHead, because replace throws std::out_of_range when find returns npos. Only its first
    // occurrence is replaced, so a title containing the same marker is kept as text.
    html.replace(html.find("@TITLE@"), 7, escape_html(title));
    return html;
}

std::string page_end() {
    return std::string(kPageFoot);
}

// Each input character is looked at once and the output is not read again, so the & of an added
// entity stays as it is. Calling this twice on a text does change it: "<" becomes "&lt;", then
// "&amp;lt;". Escape once, where the text enters the page.
std::string escape_html(std::string_view text) {
    std::string escaped;
    // A lower bound only: the result is at least as long as the input and grows with each entity.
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
            // The apostrophe is escaped as well as the double quote, so the result fits attribute
            // values in either kind of quotes.
            case '\'':
                escaped += "&#39;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

}  // namespace quilvane
