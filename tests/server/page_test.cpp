/*
 * Checks that text is escaped for HTML and that the ranking's JSON keeps its values and row order.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "server/api/leaderboard_page.h"
#include "server/results/ranking.h"

namespace quilvane {
namespace {

TEST(LeaderboardPage, EscapesEveryMarkupCharacter) {
    EXPECT_EQ(escape_html(R"(<script>alert("x&y")</script> 'q')"),
              "&lt;script&gt;alert(&quot;x&amp;y&quot;)&lt;/script&gt; &#39;q&#39;");
    // The registered sign is not markup, so its UTF-8 bytes stay.
    EXPECT_EQ(escape_html("Intel\xC2\xAE"), "Intel\xC2\xAE");
}

TEST(RankingJson, CarriesTheThreeKeysPerRowInOrder) {
    // Parsing the output first means a badly escaped quote in a name fails here.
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
