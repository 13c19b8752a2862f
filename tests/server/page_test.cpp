#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "server/api/leaderboard_page.h"
#include "server/results/ranking.h"

namespace quilvane {
namespace {

TEST(LeaderboardPage, EscapesEveryMarkupCharacter) {
    EXPECT_EQ(escape_html(R"(<script>alert("x&y")</script> 'q')"),
              "&lt;script&gt;alert(&quot;x&amp;y&quot;)&lt;/script&gt; &#39;q&#39;");
    EXPECT_EQ(escape_html("Intel\xC2\xAE"), "Intel\xC2\xAE");
}

TEST(LeaderboardPage, ShowsBothRankingsInOrderWithNamesEscaped) {
    const std::string html = render_leaderboard_page(
        {{"<img src=x onerror=alert(1)>", 2000, 3}, {"Ryzen", 1500, 1}}, {{"Xeon & co", 9000, 2}});
    EXPECT_EQ(html.find("<img src=x"), std::string::npos);
    EXPECT_NE(html.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
    EXPECT_NE(html.find("Xeon &amp; co"), std::string::npos);
    const auto single = html.find("SINGLE-CORE");
    const auto multi = html.find("MULTI-CORE");
    ASSERT_NE(single, std::string::npos);
    ASSERT_NE(multi, std::string::npos);
    EXPECT_LT(single, html.find("onerror"));
    EXPECT_LT(html.find("onerror"), html.find("Ryzen"));
    EXPECT_LT(multi, html.find("Xeon"));
    EXPECT_EQ(html.find("<script"), std::string::npos);
}

TEST(LeaderboardPage, EmptyRankingSaysNoDataYet) {
    const std::string html = render_leaderboard_page({}, {{"A", 1, 1}});
    EXPECT_NE(html.find("No data yet"), std::string::npos);
    EXPECT_EQ(html.find("No data yet", html.find("No data yet") + 1), std::string::npos);
}

TEST(RankingJson, CarriesTheThreeKeysPerRowInOrder) {
    const auto json =
        nlohmann::json::parse(ranking_json({{"B \"quoted\"", 1234, 7}, {"A", 1000, 1}}));
    ASSERT_EQ(json["leaderboard"].size(), 2u);
    EXPECT_EQ(json["leaderboard"][0]["cpu"], "B \"quoted\"");
    EXPECT_EQ(json["leaderboard"][0]["avg_score"], 1234);
    EXPECT_EQ(json["leaderboard"][0]["runs"], 7);
    EXPECT_EQ(json["leaderboard"][1]["cpu"], "A");
    EXPECT_EQ(ranking_json({}), R"({"leaderboard":[]})");
}

}  // namespace
}  // namespace quilvane
