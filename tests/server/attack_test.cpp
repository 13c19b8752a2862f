// The takeover a hostile review ran against the first release, against a service with the
// default (public) settings: new names flooded in from several networks, and absurd results
// for one ranked processor. The public top 10 must not change and that processor's ranked
// score must move by at most 1 %.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "server/api/leaderboard_api.h"
#include "server/store/submission_store.h"
#include "test_support.h"

namespace quilvane {
namespace {

using Json = nlohmann::json;

struct AttackCase {
    RankingType type;
    int threads;
    std::int32_t base_score;  // the weakest real processor; each next one is step higher
    std::int32_t step;
};

class TakeoverAttack : public testing::TestWithParam<AttackCase> {
  protected:
    // A result as the present client sends it.
    static std::string body(const std::string& cpu, std::int32_t score) {
        const AttackCase& c = GetParam();
        return Json{{"cpu_name", cpu},
                    {"score", score},
                    {"threads", c.threads},
                    {"type", ranking_type_text(c.type)},
                    {"score_version", kNewestScoreVersion},
                    {"time_seconds", 300000.0 / score},
                    {"valid", true},
                    {"logical_processors", 16},
                    {"physical_cores", 8},
                    {"machine_id", "m-" + std::to_string(score)}}
            .dump();
    }

    bool post(const std::string& cpu, std::int32_t score, const std::string& address) {
        const ApiReply reply = api_.post_submission(body(cpu, score), address, {});
        EXPECT_EQ(reply.status, 200) << reply.body;
        return Json::parse(reply.body).value("ok", false);
    }

    // The public ranking as a client reads it.
    std::vector<RankingRow> ranking() {
        const Json answer =
            Json::parse(api_.get_ranking(std::string(ranking_type_text(GetParam().type))).body);
        std::vector<RankingRow> rows;
        for (const Json& row : answer["leaderboard"]) {
            rows.push_back({row["cpu"], row["avg_score"], row["runs"]});
        }
        return rows;
    }

    test::TempDir dir_;
    std::unique_ptr<ISubmissionStore> store_ =
        open_submission_store((dir_.path() / "attack.db").string());
    LeaderboardService service_{*store_};  // the default, public settings
    RateLimiter limiter_{20, std::chrono::minutes(1)};
    LeaderboardApi api_{service_, limiter_};
};

TEST_P(TakeoverAttack, TopTenAndARankedFigureHold) {
    const AttackCase& c = GetParam();
    // 20 real processors, each confirmed by 4 networks of its own.
    for (int i = 0; i < 20; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Real CPU %02d", i);
        for (int k = 0; k < 4; ++k) {
            ASSERT_TRUE(post(name, c.base_score + c.step * i,
                             "172.16." + std::to_string(i * 4 + k) + ".5"));
        }
    }
    const std::vector<RankingRow> before = ranking();
    ASSERT_EQ(before.size(), 20u);
    const std::vector<RankingRow> top_before(before.begin(), before.begin() + 10);
    const RankingRow victim = before[9];
    const std::int32_t top_score = static_cast<std::int32_t>(before.front().avg_score);

    // 5 networks × 20 new names, half at 300000, half at 1.3 × the top score.
    int accepted_names = 0;
    for (int n = 0; n < 5; ++n) {
        for (int i = 0; i < 20; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "FAKE %03d", n * 20 + i);
            const std::int32_t score =
                i % 2 == 0 ? 300000 : static_cast<std::int32_t>(top_score * 1.3);
            accepted_names += post(name, score, "203.0." + std::to_string(n) + ".66") ? 1 : 0;
        }
    }
    // 2 networks × 20 results of 10 × the victim's figure.
    int accepted_absurd = 0;
    for (int n = 0; n < 2; ++n) {
        for (int i = 0; i < 20; ++i) {
            accepted_absurd += post(victim.cpu, static_cast<std::int32_t>(victim.avg_score * 10),
                                    "198.51." + std::to_string(n) + ".99")
                                   ? 1
                                   : 0;
        }
    }

    const std::vector<RankingRow> after = ranking();
    ASSERT_GE(after.size(), 10u);
    EXPECT_EQ(std::vector<RankingRow>(after.begin(), after.begin() + 10), top_before);
    for (const RankingRow& row : after) {
        EXPECT_EQ(row.cpu.rfind("FAKE", 0), std::string::npos) << row.cpu << " was ranked";
    }
    const auto victim_after = std::find_if(
        after.begin(), after.end(), [&](const RankingRow& row) { return row.cpu == victim.cpu; });
    ASSERT_NE(victim_after, after.end());
    const double moved = std::abs(static_cast<double>(victim_after->avg_score - victim.avg_score)) /
                         static_cast<double>(victim.avg_score);
    EXPECT_LE(moved, 0.01);
    std::cout << "attack on " << ranking_type_text(c.type) << ": " << accepted_names
              << " of 100 new-name results stored (none ranked), " << accepted_absurd
              << " of 40 absurd results stored (set aside); top 10 unchanged; " << victim.cpu << " "
              << victim.avg_score << " -> " << victim_after->avg_score << "\n";
}

INSTANTIATE_TEST_SUITE_P(BothTypes, TakeoverAttack,
                         testing::Values(AttackCase{RankingType::single, 1, 2000, 100},
                                         AttackCase{RankingType::multi, 16, 20000, 1000}),
                         [](const auto& param_info) {
                             return std::string(ranking_type_text(param_info.param.type));
                         });

}  // namespace
}  // namespace quilvane
