// The public pages: their query strings, their rendering from small views, the store's
// queries behind them on both databases, and their routes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "server/api/leaderboard_api.h"
#include "server/api/pages/compare_page.h"
#include "server/api/pages/front_page.h"
#include "server/api/pages/histogram_svg.h"
#include "server/api/pages/page_cache.h"
#include "server/api/pages/page_query.h"
#include "server/api/pages/page_text.h"
#include "server/api/pages/processor_page.h"
#include "server/api/pages/public_labels.h"
#include "server/api/pages/result_page.h"
#include "server/api/result_views.h"
#include "server/http/http_routes.h"
#include "server/limits/rate_limiter.h"
#include "server/results/name_characters.h"
#include "server/store/page_queries.h"
#include "store_fixture.h"
#include "test_support.h"

namespace quilvane {
namespace {

// Used for rendered pages, where a test pins a fragment of HTML instead of the whole text, so
// unrelated markup may change freely.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Each search resumes one character after the last hit, not after its end, so overlapping matches
// would count too: "aa" occurs twice in "aaa". The tags searched for below cannot overlap
// themselves, so there the count is the number of elements.
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// ---- Query strings ----

TEST(PageQuery, FrontQueryAcceptsWhatItsFormSendsAndRefusesTheRest) {
    // Each row pairs a raw query string, still encoded, with whether the parser should take it.
    // Refused rows cover a wrong choice, wrong letter case, numbers out of range or followed by
    // other characters, a page number too large for 64 bits, a repeated key and a search text one
    // byte over the limit.
    struct Case {
        std::string query;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"", true},
        {"version=unversioned&q=ryzen+7&os=linux&threads=16&page=3", true},
        {"q=&os=any&threads=&version=2", true},  // an empty form
        {"utm_source=mail", true},               // parameters the page does not use
        {"version=9", false},
        {"version=latest", false},
        {"os=beos", false},
        {"os=Linux", false},
        {"threads=0", false},
        {"threads=4097", false},
        {"threads=8x", false},
        {"page=0", false},
        {"page=-1", false},
        {"page=99999999999999999999", false},
        {"q=a&q=b", false},
        {"q=" + std::string(kMaxCpuNameBytes + 1, 'x'), false},
    };
    for (const auto& [query, accepted] : cases) {
        const auto parsed = parse_front_query(query);
        // A parse gives either a value or an error text, never both and never neither. The two
        // checks together pin this for each row, so a caller may test either one.
        EXPECT_EQ(parsed.value.has_value(), accepted) << query << ": " << parsed.error;
        EXPECT_EQ(parsed.error.empty(), accepted) << query;
    }
    // The search text is decoded first and trimmed after: "+ryzen%207+" becomes " ryzen 7 " and
    // then "ryzen 7". The blank inside stays.
    const auto full =
        parse_front_query("version=unversioned&q=+ryzen%207+&os=linux&threads=16&page=3");
    ASSERT_TRUE(full.value);
    EXPECT_EQ(full.value->score_version, kUnversioned);
    EXPECT_EQ(full.value->search, "ryzen 7");
    EXPECT_EQ(full.value->os_family, OsFamily::linux);
    EXPECT_EQ(full.value->threads, 16);
    EXPECT_EQ(full.value->page, 3u);
    EXPECT_TRUE(full.value->filtered());
    // Empty fields and "any" are what an untouched form sends, so they must not count as a filter.
    EXPECT_FALSE(parse_front_query("q=&os=any").value->filtered());
}

// The two forms exclude each other: a pair of ids under a and b, or cpu given exactly twice. One
// side alone, a third value, an empty value or a mix of both forms is refused.
TEST(PageQuery, CompareTakesTwoResultsOrTwoProcessors) {
    struct Case {
        std::string query;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"a=1&b=2", true},     {"cpu=Ryzen&cpu=Core+i9", true},
        {"a=1", false},        {"a=1&b=", false},
        {"a=x&b=2", false},    {"a=1&b=2&b=3", false},
        {"cpu=Ryzen", false},  {"cpu=A&cpu=B&cpu=C", false},
        {"cpu=A&cpu=", false}, {"a=1&b=2&cpu=A", false},
        {"", false},
    };
    for (const auto& [query, accepted] : cases) {
        const auto parsed = parse_compare_query(query);
        EXPECT_EQ(parsed.value.has_value(), accepted) << query << ": " << parsed.error;
    }
    using Ids = std::pair<std::int64_t, std::int64_t>;
    using Names = std::pair<std::string, std::string>;
    // "%207" is a blank followed by 7, and the blank before the number is tolerated.
    EXPECT_EQ(parse_compare_query("a=4&b=%207").value->results, Ids(4, 7));
    // The string is split at "&" before its values are decoded. Decoding first would turn "%26"
    // into a separator and cut "C&D" in two.
    EXPECT_EQ(parse_compare_query("cpu=A+B&cpu=C%26D").value->processors, Names("A B", "C&D"));
}

// A missing, empty or repeated name is refused, and so is a bad page number beside a good name.
// Unlike the front page's query, this one has no meaning when left empty.
TEST(PageQuery, ProcessorNeedsOneName) {
    EXPECT_FALSE(parse_processor_query("").value);
    EXPECT_FALSE(parse_processor_query("name=").value);
    EXPECT_FALSE(parse_processor_query("name=A&name=B").value);
    EXPECT_FALSE(parse_processor_query("name=A&page=zero").value);
    const auto parsed = parse_processor_query("name=Core+%26+Co&page=2");
    ASSERT_TRUE(parsed.value);
    EXPECT_EQ(parsed.value->name, "Core & Co");
    EXPECT_EQ(parsed.value->page, 2u);
}

// ---- Texts ----

TEST(PageText, FiguresReadAsPeopleWriteThem) {
    EXPECT_EQ(one_decimal(95.629699236), "95.6");
    EXPECT_EQ(grouped(24100), "24,100");
    EXPECT_EQ(grouped(122880000), "122,880,000");
    EXPECT_EQ(grouped(999), "999");
    // Shares are shown as whole numbers, so 1.096 reads "1 %". A small share that is not zero gets
    // its own wording, because a rounded "0 %" would claim that nothing was there.
    EXPECT_EQ(percent_text(1.09648890394641), "1 %");
    EXPECT_EQ(percent_text(0.2), "less than 1 %");
    EXPECT_EQ(percent_text(0), "0 %");
    EXPECT_EQ(date_text("2026-12-18T02:49:50Z"), "18 Dec 2026, 02:49 UTC");
    // A text that is not a timestamp comes back unchanged, so a page shows what is stored instead
    // of an invented date.
    EXPECT_EQ(date_text("yesterday"), "yesterday");
}

TEST(PageText, OtherLoadIsAShareOfTheWholeMachine) {
    Submission s;
    s.threads = 2;
    // Without a measured load there is no share at all, which differs from a share of zero.
    EXPECT_FALSE(other_load_share_of_machine(s));
    // Per cent of one logical processor: a one-core hog beside a 16-thread run sends 115.
    s.other_load_percent = 115;
    s.logical_processors = 16;
    // 115 / 16 = 7.1875 per cent of the whole machine.
    EXPECT_NEAR(*other_load_share_of_machine(s), 7.1875, 1e-9);
    // An unknown processor count falls back on the run's threads.
    s.logical_processors = 0;
    // 115 / 2 = 57.5, from the two threads set above.
    EXPECT_NEAR(*other_load_share_of_machine(s), 57.5, 1e-9);
    s.other_load_percent = 900;
    // 900 / 2 would be 450, so the share is capped at 100.
    EXPECT_EQ(*other_load_share_of_machine(s), 100.0);
}

// Dropping blanks as well as case lets "ryzen7" find "AMD Ryzen 7  7700X", whose double blank
// would defeat a plain text search. The key serves matching only; pages show the name as stored.
TEST(PageText, SearchKeyIgnoresCaseAndBlanks) {
    EXPECT_EQ(processor_search_key("AMD Ryzen 7  7700X"), "amdryzen77700x");
    EXPECT_EQ(processor_search_key("ryzen7"), processor_search_key("RYZEN 7"));
}

TEST(PageText, OsFamilyFollowsTheProgramsSpelling) {
    // The stored text carries edition, build and kernel, so the family has to be recognised within
    // a longer string. In the Debian text "Linux" stands in the middle. A system outside the three
    // known families becomes "other" and is not an error.
    EXPECT_EQ(os_family_of("Windows 11 Pro 23H2 (Build 22631)"), OsFamily::windows);
    EXPECT_EQ(os_family_of("Debian GNU/Linux 12 (bookworm) (Kernel 6.1.0-18-amd64)"),
              OsFamily::linux);
    EXPECT_EQ(os_family_of("macOS 14.2"), OsFamily::macos);
    EXPECT_EQ(os_family_of("FreeBSD 14"), OsFamily::other);
}

// ---- Histogram ----

TEST(HistogramSvg, DrawsOneBarPerFilledBinAndEachMark) {
    // Four bins over 1000 to 1999, the second one empty. An empty bin draws no bar, which leaves
    // three rectangles.
    const Histogram histogram{1000, 1999, {3, 0, 1, 6}};
    const std::string svg = histogram_svg(
        histogram, {{1500, HistogramMark::Style::median}, {1000, HistogramMark::Style::highlight}},
        "#00d4aa", "Scores of <Ryzen>");
    EXPECT_EQ(occurrences(svg, "<rect"), 3u);
    // The axis, then one line per mark.
    EXPECT_EQ(occurrences(svg, "<line"), 3u);
    // The label ends up inside an attribute and may hold a posted name, so it has to be escaped.
    EXPECT_TRUE(contains(svg, "aria-label=\"Scores of &lt;Ryzen&gt;\""));
    // The tallest bar fills the height; the median of 1000..1999 sits in the middle.
    EXPECT_TRUE(contains(svg, "height=\"90.0\""));
    // Marks are placed by value: 1500 lies 500 / 999, about 0.5005, of the way from low to high,
    // and 160.2 is that share of a width of 320.
    EXPECT_TRUE(contains(svg, "x1=\"160.2\""));
    EXPECT_TRUE(contains(svg, ">1,000</text>"));
    EXPECT_TRUE(contains(svg, ">1,999</text>"));
    // With no bins the result is an empty string, not an empty drawing, so a page can append it
    // without a check.
    EXPECT_EQ(histogram_svg({0, 0, {}}, {}, "#fff", "none"), "");
}

// ---- Rendering ----

StoredResult sample_result() {
    StoredResult r;
    r.id = 42;
    r.created_at = "2026-12-18T02:49:50Z";
    r.network = "198.51.100.0/24";
    Submission& s = r.submission;
    s.cpu_name = "AMD EPYC 7763 64-Core Processor";
    s.type = RankingType::single;
    s.score = 3137;
    s.threads = 1;
    s.score_version = 2;
    s.program_version = "2.0.1";
    s.time_seconds = 95.629699236;
    s.valid = true;
    s.machine_id = "6f1c0d3e-secret-machine";
    s.logical_processors = 2;
    s.physical_cores = 1;
    s.os_name = "Debian GNU/Linux 12 (bookworm) (Kernel 6.1.0)";
    // Spread over the two logical processors above this is about 1.096 per cent, which the page
    // words as "used 1 % of the machine".
    s.other_load_percent = 2.19297780789282;
    return r;
}

// A view of a result that counts: it has a rank, a percentile and a distribution. Tests for other
// states start from this one and change only what they are about.
ResultPageView sample_view() {
    ResultPageView view;
    view.result = sample_result();
    view.rank = RankPlace{3, 41, 3150};
    // 62 of 100 counted scores are lower, which gives the page's "Faster than 62 %".
    view.scores_below = {62, 100};
    ScoreDistribution d;
    d.score_version = 2;
    d.counted = 100;
    d.median = 3140;
    d.bins = {3000, 3299, std::vector<std::int64_t>(24, 4)};
    view.distribution = d;
    return view;
}

TEST(ResultPage, ExplainsTheScoreInWords) {
    const std::string html = render_result_page(sample_view());
    // These fragments include the surrounding tags, so they also check that each figure stands
    // beside its own label. The links carry the processor's name percent-encoded, since it
    // contains blanks.
    for (const std::string& part : {
             std::string("<p class=\"big\">3,137</p>"),
             std::string(
                 "single-core score &middot; score version 2 &middot; &#10003; checked run"),
             std::string("ranked <strong>#3</strong> of 41 processors"),
             std::string(
                 "Faster than <strong>62 %</strong> of AMD EPYC 7763 64-Core Processor results"),
             std::string("<dt>Render time</dt><dd>95.6 s</dd>"),
             std::string("<dt>Other programs</dt><dd>used 1 % of the machine</dd>"),
             std::string("<dt>Threads</dt><dd>1 of 2 logical processors</dd>"),
             std::string("<dt>Submitted</dt><dd>18 Dec 2026, 02:49 UTC</dd>"),
             std::string("href=\"/processor?name=AMD%20EPYC%207763%2064-Core%20Processor\""),
             std::string("href=\"/?version=2\""),
             std::string("href=\"/api.php?result=42\""),
             std::string("action=\"/compare\""),
             std::string("<svg class=\"histogram\""),
         }) {
        EXPECT_TRUE(contains(html, part)) << part;
    }
    // Nothing of the machine or the network, and no field dump.
    EXPECT_FALSE(contains(html, "6f1c0d3e")) << html;
    EXPECT_FALSE(contains(html, "198.51.100"));
    // Field names are searched for as well as values, so a generic listing of the submission would
    // fail here even if its values were blank.
    EXPECT_FALSE(contains(html, "machine_id"));
    EXPECT_FALSE(contains(html, "other_load_percent"));
    EXPECT_FALSE(contains(html, "<script"));
    // The notices belong to results that do not count; an ordinary one must show none of them.
    EXPECT_FALSE(contains(html, "Busy machine"));
    EXPECT_FALSE(contains(html, "Set aside"));
    EXPECT_LT(html.size(), 30u * 1024) << "a result page stays small";
}

TEST(ResultPage, SaysWhyAResultDoesNotCount) {
    // Each flag is tried alone and then all three together, since the notices are independent and
    // one must not replace another.
    struct Case {
        bool busy;
        bool set_aside;
        bool awaiting_review;
        std::vector<std::string> shown;
    };
    const std::vector<Case> cases = {
        {true, false, false, {"Busy machine"}},
        {false, true, false, {"Set aside"}},
        {false, false, true, {"Awaiting review"}},
        {true, true, true, {"Busy machine", "Set aside", "Awaiting review"}},
    };
    for (const auto& c : cases) {
        ResultPageView view = sample_view();
        view.result.submission.busy = c.busy;
        view.result.outlier = c.set_aside;
        view.awaiting_review = c.awaiting_review;
        // A result that does not count has no rank, and the page must then say so in words.
        // Leaving the sample's rank in place would make it claim third place.
        view.rank.reset();
        const std::string html = render_result_page(view);
        for (const std::string& part : c.shown) {
            EXPECT_TRUE(contains(html, part)) << part;
        }
        // Comparing with the flag, instead of expecting true, also fails when a notice appears for
        // a result that lacks the flag.
        EXPECT_EQ(contains(html, "Busy machine"), c.busy);
        EXPECT_EQ(contains(html, "Set aside"), c.set_aside);
        EXPECT_TRUE(contains(html, "is not ranked in the single-core ranking"));
    }
}

// Only name, score, threads and type are set, the four keys the route tests below also post.
// Everything else stays at its default, so the page has to cope without version, check, render
// time, processor count, rank or distribution.
TEST(ResultPage, FourKeyResultSaysItIsUncheckedAndEscapesItsName) {
    StoredResult r;
    r.id = 7;
    r.created_at = "2026-01-02T03:04:05Z";
    r.submission.cpu_name = "<script>alert(1)</script>";
    r.submission.score = 999;
    r.submission.threads = 4;
    r.submission.type = RankingType::multi;
    ResultPageView view;
    view.result = r;
    const std::string html = render_result_page(view);
    EXPECT_TRUE(contains(html, "unversioned"));
    EXPECT_TRUE(contains(html, "unchecked"));
    // With no logical processor count there is no "of N" to show, so the wording changes to the
    // plain number of threads.
    EXPECT_TRUE(contains(html, "<dt>Threads</dt><dd>4 threads</dd>"));
    EXPECT_TRUE(contains(html, "No counted result of &lt;script&gt;"));
    EXPECT_FALSE(contains(html, "<script>alert"));
    // A time that was not sent is left out altogether, not shown as zero.
    EXPECT_FALSE(contains(html, "Render time"));
}

TEST(ProcessorPage, ShowsEachDistributionScalingAndPagedResults) {
    ProcessorPageView view;
    view.cpu = "Ryzen & Co";
    ScoreDistribution single;
    single.score_version = 2;
    single.counted = 10;
    single.set_aside = 2;
    single.busy = 1;
    single.p10 = 1000;
    single.median = 1200;
    single.p90 = 1400;
    single.best = 1500;
    single.median_threads = 1;
    single.bins = {900, 1500, {1, 2, 3, 4}};
    // The copy keeps the counts and bins, so only the type, median and threads differ. The scaling
    // sentence follows from those: 12000 / 1200 = 10.0 times, and 10 / 16 threads = 62.5 per cent
    // per thread.
    ScoreDistribution multi = single;
    multi.type = RankingType::multi;
    multi.median = 12000;
    multi.median_threads = 16;
    view.distributions = {single, multi};
    view.systems = {{"Windows 11 Pro", 8}, {"Debian (Kernel 6.1)", 2}};
    // A full page of 50 rows, of which the first two carry one flag each.
    for (int i = 0; i < 50; ++i) {
        view.newest.push_back({1000 - i, "2026-12-18T02:49:50Z", view.cpu, RankingType::single,
                               1200, 1, 2, std::nullopt, i == 0, i == 1});
    }
    // At 50 rows a page, 120 results make three pages: 1 to 50, 51 to 100 and 101 to 120. Page 2
    // is therefore the one that needs a link in both directions.
    view.result_count = 120;
    view.page = 2;
    const std::string html = render_processor_page(view);
    // One drawing for each distribution, single-core and multi-core.
    EXPECT_EQ(occurrences(html, "<svg class=\"histogram\""), 2u);
    EXPECT_TRUE(contains(html, "<h2>SINGLE-CORE &middot; SCORE VERSION 2</h2>"));
    EXPECT_TRUE(contains(html, "<dt>Set aside</dt><dd>2</dd>"));
    EXPECT_TRUE(contains(html, "<dt>Busy runs</dt><dd>1 (shown, not counted)</dd>"));
    EXPECT_TRUE(contains(html,
                         "10.0 &times; single-core with a median of 16 threads (62.5 % of "
                         "a single core per thread)"));
    EXPECT_TRUE(contains(html, "Systems seen: Windows 11 Pro (8); Debian (Kernel 6.1) (2)"));
    EXPECT_EQ(occurrences(html, "<a href=\"/result/"), 50u);
    // Page 2 of 120: both neighbours.
    EXPECT_TRUE(contains(html, "/processor?name=Ryzen%20%26%20Co\">&larr; Newer"));
    EXPECT_TRUE(contains(html, "/processor?name=Ryzen%20%26%20Co&amp;page=3\">Older"));
    // The form that starts a comparison hands the name over in an attribute, where it is escaped
    // as HTML and not percent-encoded as in the links.
    EXPECT_TRUE(contains(html, "name=\"cpu\" value=\"Ryzen &amp; Co\""));
    EXPECT_FALSE(contains(html, "Ryzen & Co<"));
}

// The last column divides the second result by the first: 6274 / 3137 = 2.00. The order of the
// pair therefore matters.
TEST(ComparePage, GivesTheRatioOfEachFigure) {
    StoredResult a = sample_result();
    StoredResult b = sample_result();
    b.id = 43;
    b.submission.cpu_name = "Intel Xeon";
    b.submission.score = 6274;
    b.submission.time_seconds = 47.8;
    const std::string html = render_result_comparison({a, b});
    EXPECT_TRUE(contains(html,
                         "<th>Score</th><td class=\"num\">3,137</td><td class=\"num\">6,274"
                         "</td><td class=\"num\">2.00 &times;</td>"));
    EXPECT_TRUE(contains(html, "href=\"/result/43\""));
    EXPECT_FALSE(contains(html, "different tests"));
    // Single-core and multi-core scores measure different things, so the page still shows the
    // ratio's table but adds a warning. The earlier check makes sure that two results of one type
    // do not get it.
    b.submission.type = RankingType::multi;
    EXPECT_TRUE(contains(render_result_comparison({a, b}), "different tests"));

    ScoreDistribution d;
    d.score_version = 2;
    d.counted = 3;
    d.median = 1000;
    ScoreDistribution e = d;
    e.median = 1500;
    // Distributions are paired by type and score version, here single-core version 2 on both
    // sides, and their medians compared: 1500 / 1000 = 1.50.
    const std::string processors = render_processor_comparison({"A", "B", {d}, {e}});
    EXPECT_TRUE(contains(processors,
                         "Median single-core, score version 2</th><td class=\"num\">"
                         "1,000</td><td class=\"num\">1,500</td><td class=\"num\">"
                         "1.50 &times;"));
}

TEST(FrontPage, SearchesByKeyAndPagesPastAHundredRows) {
    std::vector<RankingRow> ranked;
    // Names alternate, Intel at even and AMD at odd indices, and scores fall with the index, so
    // the row at index i has place i + 1.
    for (int i = 0; i < 250; ++i) {
        ranked.push_back(
            {(i % 2 ? "AMD Ryzen 7 " : "Intel Core i7-") + std::to_string(i), 100000 - i, 3});
    }
    std::size_t matches = 0;
    // Pages hold 100 rows, so page 3 of 250 starts at place 201 and has 50 left. The last argument
    // is an output: it receives the number of matches before paging, which stays 250 although only
    // 50 rows come back.
    auto rows = page_of_ranking(ranked, "", 3, matches);
    EXPECT_EQ(matches, 250u);
    ASSERT_EQ(rows.size(), 50u);
    EXPECT_EQ(rows.front().place, 201u);
    // The search text goes through the same folding as the names, so its blanks and capitals do
    // not matter. It matches the 125 odd indices, the first of which is index 1 at place 2.
    rows = page_of_ranking(ranked, "  RYZEN7 ", 1, matches);
    EXPECT_EQ(matches, 125u);
    ASSERT_EQ(rows.size(), 100u);
    // Places stay those of the whole ranking.
    EXPECT_EQ(rows.front().place, 2u);
    EXPECT_EQ(rows.front().row.cpu, "AMD Ryzen 7 1");
    rows = page_of_ranking(ranked, "ryzen7", 2, matches);
    // The filter runs before the paging: 125 matches leave 25 for the second page. Cutting the
    // pages first would give half-filled ones.
    EXPECT_EQ(rows.size(), 25u);
    EXPECT_TRUE(page_of_ranking(ranked, "nothing", 1, matches).empty());
}

TEST(FrontPage, HundredRowsEachStayUnderSixtyKilobytes) {
    FrontPageView view;
    // Both rankings are filled to a full page, so the size measured below is that of a page at its
    // largest number of rows.
    for (std::size_t i = 0; i < kRankingPageRows; ++i) {
        // Long names as processors really call themselves, blanks and brackets escaped in
        // each link.
        RankingRow row{"Intel(R) Xeon(R) Platinum 8480+ 56-Core Processor " + std::to_string(i),
                       static_cast<std::int64_t>(100000 - i), 12345};
        view.single_core.push_back({i + 1, row});
        view.multi_core.push_back({i + 1, row});
    }
    // More matches than rows shown, which is what makes the page offer a link to the next 100.
    view.single_matches = view.multi_matches = 250;
    for (int i = 0; i < 20; ++i) {
        view.recent.push_back({i + 1, "2026-12-18T02:49:50Z", "AMD Ryzen 9 7950X 16-Core Processor",
                               RankingType::multi, 24100, 32, 2, std::nullopt, false, false});
    }
    const std::string html = render_front_page(view);
    EXPECT_LT(html.size(), 60u * 1024);
    EXPECT_TRUE(contains(html, "name=\"q\""));
    EXPECT_TRUE(contains(html, "RECENT RESULTS"));
    // The link names version 2 although the view sets none, so that is the view's default version.
    EXPECT_TRUE(contains(html, "/?version=2&amp;page=2\">Next 100"));
    // 100 rows in each of the two rankings plus the 20 recent results.
    EXPECT_EQ(occurrences(html, "<tr><td>"), 200u + 20u);
}

// ---- The cache of built pages ----

TEST(PageCache, DropsThePageAskedForLeastRecentlyOnceFull) {
    // Keys and pages of 10 bytes each; room for three.
    PageCache cache(30);
    cache.keep("/a", std::string(8, 'a'));
    cache.keep("/b", std::string(8, 'b'));
    cache.keep("/c", std::string(8, 'c'));
    // Finding a page also renews it. Without this lookup "/a" would be the oldest and would be
    // dropped in place of "/b".
    ASSERT_EQ(cache.find("/a"), std::string(8, 'a'));  // now the most recent
    cache.keep("/d", std::string(8, 'd'));
    EXPECT_FALSE(cache.find("/b"));
    // These three lookups set the order for the next step: "/a" is now the oldest, then "/c", and
    // "/d" is the most recent. Reordering them changes which pages survive below.
    EXPECT_TRUE(cache.find("/a"));
    EXPECT_TRUE(cache.find("/c"));
    EXPECT_TRUE(cache.find("/d"));
    EXPECT_EQ(cache.bytes(), 30u);
    // A larger page pushes out as many as it needs.
    cache.keep("/e", std::string(18, 'e'));
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(cache.bytes(), 30u);
    EXPECT_TRUE(cache.find("/e"));
    EXPECT_TRUE(cache.find("/d"));
}

TEST(PageCache, ReplacesAKeysPageAndNeverHoldsMoreThanItsBound) {
    PageCache cache(30);
    cache.keep("/a", std::string(7, 'a'));
    cache.keep("/a", std::string(3, 'x'));
    EXPECT_EQ(cache.find("/a"), "xxx");
    // 2 + 3 bytes: the 9 bytes of the replaced entry have to be given back, or the count would
    // creep up with each replacement.
    EXPECT_EQ(cache.bytes(), 5u);
    // Larger than the whole cache: not kept, and what was kept under its key is gone with it,
    // so that no older page of that key is served.
    cache.keep("/a", std::string(40, 'y'));
    EXPECT_FALSE(cache.find("/a"));
    EXPECT_EQ(cache.bytes(), 0u);
    cache.keep("/b", "");
    // An empty page that was kept is a hit with an empty text, distinct from a miss, which gives
    // no value.
    EXPECT_EQ(cache.find("/b"), "");
    cache.clear();
    EXPECT_FALSE(cache.find("/b"));
    EXPECT_EQ(cache.bytes(), 0u);
}

// ---- The store's queries, on both databases ----

class PageQueries : public test::StoreFixture {
  protected:
    // Stores one version 2 result and remembers its id. The ids stand in the order of adding,
    // which lets SetUp hide the one it has just added.
    void add(const std::string& cpu, RankingType type, std::int32_t score, std::int32_t threads,
             const std::string& os, const std::string& network = "192.0.2.0/24",
             bool busy = false) {
        Submission s;
        s.cpu_name = cpu;
        s.type = type;
        s.score = score;
        s.threads = threads;
        s.score_version = 2;
        s.os_name = os;
        s.busy = busy;
        const AddOutcome outcome =
            store_->add(s, network, SubmitPolicy{1, 0, 100.0}, test::long_deadline());
        // A fatal assertion leaves only this helper, not its caller. It stands before the id is
        // stored, so ids_ holds only ids of accepted results.
        ASSERT_TRUE(outcome.refusal.empty()) << outcome.refusal;
        ids_.push_back(outcome.id);
    }

    void SetUp() override {
        StoreFixture::SetUp();
        // A skip raised in the base SetUp returns from that function alone. Without this check the
        // code below would go on to open and fill a store for a test that is already skipped.
        if (IsSkipped()) {
            return;
        }
        store_ = open();
        // Ryzen: ten single-core runs 1000..1900 on Linux, one busy, one far off (set aside),
        // one hidden; two multi-core runs on Windows with 16 and 8 threads.
        for (int i = 0; i < 10; ++i) {
            add("Ryzen", RankingType::single, 1000 + 100 * i, 1, kLinux);
        }
        // The score lies well inside the normal range, so only the busy flag can keep it out of
        // the counted ones.
        add("Ryzen", RankingType::single, 1500, 1, kLinux, "192.0.2.0/24", true);
        add("Ryzen", RankingType::single, 90000, 1, kLinux);
        add("Ryzen", RankingType::single, 1450, 1, kLinux, "203.0.113.0/24");
        // Hides the result added on the line before, through the last id. Nothing may be added
        // between the two, or another result would be hidden.
        store_->hide(HideTarget::submission, std::to_string(ids_.back()), true,
                     test::long_deadline());
        // The two multi-core runs come from different networks, so they remain two separate totals
        // in the ranking query.
        add("Ryzen", RankingType::multi, 16000, 16, kWindows);
        add("Ryzen", RankingType::multi, 9000, 8, kWindows, "198.51.100.0/24");
        add("Core", RankingType::multi, 12000, 16, kLinux);
    }

    static constexpr const char* kLinux = "Debian GNU/Linux 12 (bookworm) (Kernel 6.1.0)";
    // The queries find a processor by its name key: every spelling of it.
    const std::string kRyzen = processor_name_key("Ryzen");
    static constexpr const char* kWindows = "Windows 11 Pro 23H2 (Build 22631)";
    std::unique_ptr<ISubmissionStore> store_;
    // Ids in the order of adding, across all processors.
    std::vector<std::int64_t> ids_;
};

TEST_P(PageQueries, DistributionsCountWhatCountsAndBinEveryCountedResult) {
    std::vector<ScoreDistribution> list;
    store_->read_pages(test::long_deadline(), [&](ISqlSession& session, const SqlDialect&) {
        list = score_distributions(session, kRyzen, 24);
    });
    // One entry for each type and score version that has results, single-core before multi-core.
    // The indices below rely on that order.
    ASSERT_EQ(list.size(), 2u);
    const ScoreDistribution& single = list[0];
    EXPECT_EQ(single.type, RankingType::single);
    // Ryzen has 13 single-core results: ten count, one is set aside, one is busy, and the hidden
    // one appears in no figure.
    EXPECT_EQ(single.counted, 10);
    EXPECT_EQ(single.set_aside, 1);
    EXPECT_EQ(single.busy, 1);
    // The set-aside 90000 affects neither the best score nor the upper end of the bins. One
    // far-off run would otherwise squeeze all the others into the first bin.
    EXPECT_EQ(single.best, 1900);
    // Percentiles interpolate between neighbours. For ten scores from 1000 to 1900 the median is
    // halfway between 1400 and 1500. The 10th percentile sits at position 0.1 * 9 = 0.9, giving
    // 1000 + 0.9 * 100 = 1090, and the 90th at 8.1, giving 1810.
    EXPECT_DOUBLE_EQ(single.median, 1450);
    EXPECT_DOUBLE_EQ(single.p10, 1090);
    EXPECT_DOUBLE_EQ(single.p90, 1810);
    EXPECT_EQ(single.bins.low, 1000);
    EXPECT_EQ(single.bins.high, 1900);
    ASSERT_EQ(single.bins.counts.size(), 24u);
    std::int64_t binned = 0;
    for (const auto count : single.bins.counts) {
        binned += count;
    }
    // The sum shows that no counted result falls outside the bins. The top score is the risky one:
    // 1900 equals the upper end and has to land in the last bin, not one past it.
    EXPECT_EQ(binned, 10);
    EXPECT_EQ(single.bins.counts.front(), 1);
    EXPECT_EQ(single.bins.counts.back(), 1);
    const ScoreDistribution& multi = list[1];
    EXPECT_EQ(multi.type, RankingType::multi);
    EXPECT_EQ(multi.counted, 2);
    // With two runs each median is the mean of both: (16000 + 9000) / 2 and (16 + 8) / 2 threads.
    EXPECT_DOUBLE_EQ(multi.median, 12500);
    EXPECT_DOUBLE_EQ(multi.median_threads, 12);
}

TEST_P(PageQueries, PercentileSystemsAndNewestResults) {
    ScoresBelow below;
    std::vector<SystemSeen> systems;
    std::vector<ResultListRow> first_page;
    std::vector<ResultListRow> second_page;
    std::int64_t count = 0;
    std::optional<ScoreDistribution> none;
    // The queries use the session inside the callback and leave their results in the locals above,
    // so the checks run after the read has ended.
    store_->read_pages(test::long_deadline(), [&](ISqlSession& session, const SqlDialect& dialect) {
        below = counted_scores_below(session, kRyzen, RankingType::single, 2, 1450);
        systems = systems_seen(session, kRyzen, 8);
        first_page = newest_results_of(session, dialect, kRyzen, 10, 0);
        second_page = newest_results_of(session, dialect, kRyzen, 10, 10);
        count = visible_result_count(session, kRyzen);
        none = score_distribution(session, kRyzen, RankingType::single, 1, 24);
    });
    EXPECT_EQ(below.total, 10);
    // Only 1000 to 1400 lie below 1450, five of ten. The hidden 1450, the busy 1500 and the
    // set-aside 90000 are in neither number.
    EXPECT_EQ(below.below, 5);
    ASSERT_EQ(systems.size(), 2u);
    EXPECT_EQ(systems[0].os_name, kLinux);
    EXPECT_EQ(systems[0].results, 12);  // the hidden one is left out
    EXPECT_EQ(systems[1].results, 2);
    // Visible is wider than counted: ten normal, one busy, one set aside and two multi-core runs
    // make 14. A page size of 10 splits them into 10 and 4.
    EXPECT_EQ(count, 14);
    ASSERT_EQ(first_page.size(), 10u);
    ASSERT_EQ(second_page.size(), 4u);
    EXPECT_GT(first_page.front().id, first_page.back().id);
    // The second page continues where the first ends, newest first throughout, with no row
    // repeated at the seam.
    EXPECT_GT(first_page.back().id, second_page.front().id);
    EXPECT_EQ(first_page.front().type, RankingType::multi);
    // The length of a timestamp such as 2026-12-18T02:49:50Z. Both databases have to deliver this
    // one form, since the pages turn it into a readable date.
    EXPECT_EQ(first_page.front().created_at.size(), 20u);
    // There is no result under score version 1, so there is no distribution, as opposed to one
    // full of zeros.
    EXPECT_FALSE(none);
    const bool any_set_aside = std::any_of(first_page.begin(), first_page.end(),
                                           [](const ResultListRow& r) { return r.set_aside; });
    // A result that is set aside still appears in the list, with its flag, though no figure counts
    // it.
    EXPECT_TRUE(any_set_aside);
}

TEST_P(PageQueries, RankingTotalsFilterBySystemAndThreads) {
    // Runs the query with the given filters and folds each total into "name/score". An empty
    // filter leaves that side open. The names come out as keys, in lower case.
    const auto totals = [&](std::optional<OsFamily> os, std::optional<std::int32_t> threads) {
        std::vector<NetworkTotal> result;
        store_->read_pages(test::long_deadline(), [&](ISqlSession& session, const SqlDialect&) {
            result = filtered_network_totals(session, RankingType::multi, 2, os, threads);
        });
        std::vector<std::string> names;
        for (const NetworkTotal& t : result) {
            names.push_back(t.cpu + "/" + std::to_string(t.total_score));
        }
        // Sorted here so that the expectations do not depend on the order in which either database
        // returns the rows.
        std::sort(names.begin(), names.end());
        return names;
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(totals(std::nullopt, std::nullopt),
              (Names{"core/12000", "ryzen/16000", "ryzen/9000"}));
    EXPECT_EQ(totals(OsFamily::windows, std::nullopt), (Names{"ryzen/16000", "ryzen/9000"}));
    EXPECT_EQ(totals(OsFamily::linux, std::nullopt), (Names{"core/12000"}));
    EXPECT_EQ(totals(OsFamily::macos, std::nullopt), Names{});
    EXPECT_EQ(totals(OsFamily::other, std::nullopt), Names{});
    EXPECT_EQ(totals(std::nullopt, 16), (Names{"core/12000", "ryzen/16000"}));
    // Both filters apply together: Windows alone gives two totals, and 8 threads leaves one of
    // them.
    EXPECT_EQ(totals(OsFamily::windows, 8), (Names{"ryzen/9000"}));
    std::vector<ResultListRow> recent;
    store_->read_pages(test::long_deadline(), [&](ISqlSession& session, const SqlDialect& dialect) {
        recent = newest_visible_results(session, dialect, 3);
    });
    ASSERT_EQ(recent.size(), 3u);
    // This list covers all processors, and Core was added last.
    EXPECT_EQ(recent[0].cpu_name, "Core");
}

// Runs every PageQueries test once per database, since the queries have to give the same answers
// in both SQL dialects.
INSTANTIATE_TEST_SUITE_P(Stores, PageQueries,
                         testing::Values(test::Backend::sqlite, test::Backend::postgres),
                         test::backend_name);

// ---- Routes ----

class PageRoutes : public testing::Test {
  protected:
    // The order of these members matters: each is built from those above it and several hold
    // references to them. Destruction runs in reverse, so the store is closed before its directory
    // is removed.
    test::TempDir dir_;
    std::unique_ptr<ISubmissionStore> store_ =
        open_submission_store((dir_.path() / "pages.db").string());
    LeaderboardService service_{*store_, SubmitPolicy{1, 0, 100.0}};
    // Built with 0, the limiter lets the repeated posts from one address through, as the tests
    // below need.
    RateLimiter limiter_{0, std::chrono::minutes(1)};
    LeaderboardApi api_{service_, limiter_};
    HttpRoutes routes_{api_};

    // Asks the routes directly, with no server or socket, so a test sees status, content type and
    // body as the routes return them.
    ApiReply get(const std::string& target) {
        return routes_.answer("GET", target, "", "10.0.0.1", test::long_deadline());
    }
    // A failed assertion here ends only this helper. The test is marked as failed but runs on, so
    // later failures may just follow from a refused post.
    void post(const std::string& body) {
        ASSERT_TRUE(contains(
            routes_.answer("POST", "/api.php", body, "10.0.0.1", test::long_deadline()).body,
            "\"ok\":true"));
    }
};

TEST_F(PageRoutes, UnknownValuesGetABadRequestPageNotAnError) {
    // Gives id 1 and the name Ryzen something to refer to, so each target below fails for its one
    // bad part: "a=1&b=two" for its second id, "name=Ryzen&page=x" for its page.
    post(R"({"cpu_name":"Ryzen","score":1342,"threads":1,"type":"single"})");
    for (const std::string target : {"/?version=9", "/?os=beos", "/?threads=lots", "/?page=0",
                                     "/processor", "/processor?name=Ryzen&page=x", "/compare",
                                     "/compare?a=1", "/compare?a=1&b=two", "/compare?cpu=Ryzen"}) {
        const ApiReply reply = get(target);
        EXPECT_EQ(reply.status, 400) << target;
        EXPECT_EQ(reply.content_type, "text/html; charset=utf-8") << target;
        EXPECT_TRUE(contains(reply.body, "Back to the rankings")) << target;
    }
    // Not found, as opposed to a bad request: these queries are well formed but name something
    // that does not exist. A result path that is no valid id, such as "/result/abc", is treated
    // the same way.
    for (const std::string target : {"/result/0", "/result/abc", "/result/99", "/compare?a=1&b=99",
                                     "/processor?name=Nobody"}) {
        EXPECT_EQ(get(target).status, 404) << target;
    }
}

TEST_F(PageRoutes, PagesFollowNewResultsAndFindByKey) {
    post(R"({"cpu_name":"AMD Ryzen 7 7700X","score":1342,"threads":1,"type":"single"})");
    post(R"({"cpu_name":"Intel Core i9","score":1401,"threads":1,"type":"single"})");
    const std::string found = get("/?version=unversioned&q=RYZEN7").body;
    EXPECT_TRUE(contains(found, ">AMD Ryzen 7 7700X</a>"));
    EXPECT_FALSE(contains(found, ">Intel Core i9</a>"));
    EXPECT_EQ(get("/result/1").status, 200);
    // 1342 is behind 1401. Asking for the page here also puts it in the cache, which the next step
    // needs.
    EXPECT_TRUE(contains(get("/result/1").body, "ranked <strong>#2</strong> of 2"));
    // A new result changes the cached page.
    post(R"({"cpu_name":"AMD Ryzen 7 7700X","score":1500,"threads":1,"type":"single"})");
    // The rank belongs to the processor, not to this one result, whose own 1342 is still below
    // 1401. There are still two processors, so the "of 2" stays.
    EXPECT_TRUE(contains(get("/result/1").body, "ranked <strong>#1</strong> of 2"));
    const std::string front = get("/?version=unversioned").body;
    EXPECT_TRUE(contains(front, "RECENT RESULTS"));
    EXPECT_TRUE(contains(front, "href=\"/result/3\""));
    EXPECT_EQ(get("/compare?a=1&b=2").status, 200);
    const ApiReply processors = get("/compare?cpu=AMD+Ryzen+7+7700X&cpu=Intel+Core+i9");
    EXPECT_EQ(processors.status, 200);
    EXPECT_TRUE(contains(processors.body, "Median single-core, unversioned"));
    // A hidden result is gone from its page at once.
    store_->hide(HideTarget::submission, "2", true, test::long_deadline());
    EXPECT_EQ(get("/result/2").status, 404);
}

// Pages are kept until the store changes: a new result, a hide and its restoring each show
// on the pages at once, a missing page included.
TEST_F(PageRoutes, KeptPagesFollowEveryChange) {
    post(R"({"cpu_name":"AMD Ryzen 7 7700X","score":1342,"threads":1,"type":"single"})");
    post(R"({"cpu_name":"AMD Ryzen 7 7700X","score":1400,"threads":1,"type":"single"})");
    const std::string processor = "/processor?name=AMD+Ryzen+7+7700X";
    // The closing quote is part of the search, so that id 1 would not match a link to 10 or 11.
    const auto listed = [&](int id) {
        return contains(get(processor).body, "href=\"/result/" + std::to_string(id) + "\"");
    };
    EXPECT_TRUE(contains(get(processor).body, "2 results in all"));
    EXPECT_FALSE(listed(3));
    // Kept for two comparisons: the page has to differ once a third result exists and return to
    // exactly this text once that result is hidden.
    const std::string first = get("/result/1").body;
    // Asked for before the result exists, so that an answer of "not found" kept from here would
    // show up as a failure after the post.
    EXPECT_EQ(get("/result/3").status, 404);

    post(R"({"cpu_name":"AMD Ryzen 7 7700X","score":1500,"threads":1,"type":"single"})");
    EXPECT_TRUE(listed(3));
    EXPECT_TRUE(contains(get(processor).body, "3 results in all"));
    EXPECT_NE(get("/result/1").body, first);
    EXPECT_EQ(get("/compare?a=1&b=3").status, 200);

    // The change goes straight to the store and not through the service, so the pages have to
    // notice it from the store itself.
    store_->hide(HideTarget::submission, "3", true, test::long_deadline());
    EXPECT_FALSE(listed(3));
    EXPECT_TRUE(contains(get(processor).body, "2 results in all"));
    EXPECT_EQ(get("/result/3").status, 404);
    EXPECT_EQ(get("/compare?a=1&b=3").status, 404);
    // Equal to the last byte, so the page depends only on the visible results and carries nothing
    // that varies with when it was built.
    EXPECT_EQ(get("/result/1").body, first);

    store_->hide(HideTarget::submission, "3", false, test::long_deadline());
    EXPECT_TRUE(listed(3));
    EXPECT_EQ(get("/result/3").status, 200);
}

// An approval changes the pages kept before it: the name is listed and its page shown at once.
TEST_F(PageRoutes, AnApprovalShowsOnThePagesAtOnce) {
    // A second service on the same store, with 2 as the policy's first value. A single post then
    // leaves the name waiting. The fixture's own routes keep the other policy and are not used
    // here.
    LeaderboardService confirming{*store_, SubmitPolicy{2, 0, 100.0}};
    LeaderboardApi api{confirming, limiter_};
    HttpRoutes routes{api};
    const std::string body = R"({"cpu_name":"Lone CPU","score":1342,"threads":1,"type":"single"})";
    ASSERT_TRUE(
        contains(routes.answer("POST", "/api.php", body, "10.0.0.1", test::long_deadline()).body,
                 "\"ok\":true"));
    const auto page = [&](const std::string& target) {
        return routes.answer("GET", target, "", "10.0.0.1", test::long_deadline());
    };
    // These three requests check the waiting state and also get the pages built before the
    // approval. Without them the later checks would say nothing about outdated pages.
    EXPECT_EQ(page("/processor?name=Lone+CPU").status, 404);
    EXPECT_TRUE(contains(page("/result/1").body, "Awaiting review"));
    EXPECT_FALSE(contains(page("/?version=unversioned").body, ">Lone CPU</a>"));

    ASSERT_EQ(store_->approve("Lone CPU", test::long_deadline()), 1);
    EXPECT_EQ(page("/processor?name=Lone+CPU").status, 200);
    EXPECT_FALSE(contains(page("/result/1").body, "Awaiting review"));
    EXPECT_TRUE(contains(page("/?version=unversioned").body, ">Lone CPU</a>"));
}

// Text anyone can post: a name no ranking lists yet is only counted in public, and shown on
// its own result page alone, with the reason.
TEST_F(PageRoutes, NamesNotYetRankedAreNeverListed) {
    LeaderboardService confirming{*store_, SubmitPolicy{2, 0, 100.0}};
    LeaderboardApi api{confirming, limiter_};
    HttpRoutes routes{api};
    // Takes the address as a parameter because a name needs posts from more than one place to be
    // listed here. The name is pasted into the JSON unescaped, so it must not contain quotes or
    // backslashes.
    const auto post_from = [&](const std::string& cpu, const std::string& address) {
        const std::string body =
            R"({"cpu_name":")" + cpu + R"(","score":1342,"threads":1,"type":"single"})";
        ASSERT_TRUE(
            contains(routes.answer("POST", "/api.php", body, address, test::long_deadline()).body,
                     "\"ok\":true"));
    };
    // Two addresses on different networks confirm this name; the third post, with id 3, stands
    // alone and stays unlisted.
    post_from("Known CPU", "10.0.0.1");
    post_from("Known CPU", "10.1.0.1");
    post_from("Visit evil dot example", "10.2.0.1");
    const auto page = [&](const std::string& target) {
        return routes.answer("GET", target, "", "10.0.0.1", test::long_deadline());
    };

    for (const std::string target : {"/?version=unversioned", "/?version=unversioned&q=evil"}) {
        const std::string front = page(target).body;
        // The known name is expected only without a search, as "evil" does not match it. The
        // second half of the condition lets the search target pass.
        EXPECT_TRUE(contains(front, ">Known CPU</a>") || contains(target, "q=")) << target;
        // The searched text itself is "evil" alone, so looking for the longer "Visit evil" finds a
        // listed name and not the search repeated in its field.
        EXPECT_FALSE(contains(front, "Visit evil")) << target;
        EXPECT_FALSE(contains(front, "href=\"/result/3\"")) << target;
    }
    EXPECT_TRUE(contains(page("/?version=unversioned").body,
                         "1 single-core and 0 multi-core processor(s) not shown yet"));
    EXPECT_EQ(page("/processor?name=Visit+evil+dot+example").status, 404);
    const ApiReply own = page("/result/3");
    EXPECT_EQ(own.status, 200);
    EXPECT_TRUE(contains(own.body, "Awaiting review"));
    // Result 1 was posted when its name was still alone. The second address has since confirmed
    // the name, and that lifts the notice from the earlier result as well.
    EXPECT_FALSE(contains(page("/result/1").body, "Awaiting review"));
}

}  // namespace
}  // namespace quilvane
