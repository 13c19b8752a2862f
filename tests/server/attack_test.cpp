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
#include <sstream>

#include "server/admin_command.h"
#include "server/api/leaderboard_api.h"
#include "server/api/leaderboard_page.h"
#include "server/api/pages/page_site.h"
#include "server/store/submission_store.h"
#include "test_support.h"

namespace quilvane {
namespace {

using Json = nlohmann::json;

// One run of the attack for one ranking. The 20 real scores go from base_score to base_score + 19
// × step, so the single case covers 2000 to 3900 and the multi case 20000 to 39000.
struct AttackCase {
    RankingType type;
    int threads;
    std::int32_t base_score;  // the weakest real processor; each next one is step higher
    std::int32_t step;
};

// Members are built from top to bottom and destroyed in reverse, so dir_ must stay above store_,
// and store_ above the service and API that use it. A new fixture is made per test, so both cases
// start from an empty database.
class TakeoverAttack : public testing::TestWithParam<AttackCase> {
  protected:
    // A result as the present client sends it.
    static std::string body(const std::string& cpu, std::int32_t score) {
        // GetParam() works here although body is static, but a parameterised test must be running.
        const AttackCase& c = GetParam();
        // The time falls as the score rises: 2000 gives 150 s and 300000 gives 1 s. machine_id
        // comes from the score alone, so the four networks that confirm a processor all send the
        // same id. The 16 logical processors agree with the 16 threads of the multi case.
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

    // Returns the "ok" field and not the HTTP result: a refusal is expected to arrive with status
    // 200 as well, so a different status is a test failure of its own.
    bool post(const std::string& cpu, std::int32_t score, const std::string& address) {
        // The status check below is an EXPECT because ASSERT macros need a function that returns
        // void.
        const ApiReply reply =
            api_.post_submission(body(cpu, score), address, {}, test::long_deadline());
        EXPECT_EQ(reply.status, 200) << reply.body;
        return Json::parse(reply.body).value("ok", false);
    }

    // The public ranking as a client reads it.
    std::vector<RankingRow> ranking() {
        const Json answer =
            Json::parse(api_.get_ranking(std::string(ranking_type_text(GetParam().type)),
                                         std::nullopt, test::long_deadline())
                            .body);
        std::vector<RankingRow> rows;
        // answer is const, so operator[] can only look keys up and cannot add them. "leaderboard"
        // and the three row keys must therefore be in the reply.
        for (const Json& row : answer["leaderboard"]) {
            rows.push_back({row["cpu"], row["avg_score"], row["runs"]});
        }
        return rows;
    }

    test::TempDir dir_;
    std::unique_ptr<ISubmissionStore> store_ =
        open_submission_store((dir_.path() / "attack.db").string());
    LeaderboardService service_{*store_};  // the default, public settings
    // The attack loops below send 20 posts from each address, the same number as the limit given
    // here.
    RateLimiter limiter_{20, std::chrono::minutes(1)};
    LeaderboardApi api_{service_, limiter_};
};

// Fills the ranking with real processors, copies it, runs both attacks and compares. The copies
// must be taken before the first hostile post, since all the later checks measure against them.
TEST_P(TakeoverAttack, TopTenAndARankedFigureHold) {
    const AttackCase& c = GetParam();
    // 20 real processors, each confirmed by 4 networks of its own and approved by the
    // operator (past the first 10, a new name at the top waits for that).
    for (int i = 0; i < 20; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Real CPU %02d", i);
        // The first octet runs from 20 (i = 0, k = 0) to 99 (i = 19, k = 3) without repeating, so
        // no two results share a network and none falls in the 203.* or 198.* ranges used by the
        // attack.
        for (int k = 0; k < 4; ++k) {
            ASSERT_TRUE(
                post(name, c.base_score + c.step * i, std::to_string(20 + i * 4 + k) + ".16.0.5"));
        }
        store_->approve(name, test::long_deadline());
    }
    const std::vector<RankingRow> before = ranking();
    // Fatal on purpose: begin() + 10 and before[9] below would be out of range in a shorter list.
    ASSERT_EQ(before.size(), 20u);
    const std::vector<RankingRow> top_before(before.begin(), before.begin() + 10);
    // The list is best first, so index 9 is processor i = 10, with 3000 in the single case. It is
    // last in the top 10, with neighbours 100 points away on both sides, so a large move would
    // also change the order checked below.
    const RankingRow victim = before[9];
    const std::int32_t top_score = static_cast<std::int32_t>(before.front().avg_score);

    // 5 networks × 20 new names, half at 300000, half at 1.3 × the top score.
    int accepted_names = 0;
    // n * 20 + i gives 100 different names, FAKE 000 to FAKE 099, each sent once. In the single
    // case the odd ones claim about 5070, just above the real top of 3900.
    for (int n = 0; n < 5; ++n) {
        for (int i = 0; i < 20; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "FAKE %03d", n * 20 + i);
            const std::int32_t score =
                i % 2 == 0 ? 300000 : static_cast<std::int32_t>(top_score * 1.3);
            // Acceptance is counted and not asserted: storing a fake result is allowed as long as
            // it does not show up in the ranking.
            accepted_names += post(name, score, "203.0." + std::to_string(n) + ".66") ? 1 : 0;
        }
    }
    // 2 networks × 20 results of 10 × the victim's figure.
    int accepted_absurd = 0;
    // Unlike the flood, all 40 posts go to one name that is already ranked. In the single case
    // each claims 30000 against a figure of 3000.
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
    // Vector equality compares row by row, so a changed order fails as well as a changed row.
    EXPECT_EQ(std::vector<RankingRow>(after.begin(), after.begin() + 10), top_before);
    for (const RankingRow& row : after) {
        // rfind with position 0 can match at the start of the string and nowhere else, which makes
        // this a prefix test. npos means the name does not begin with FAKE.
        EXPECT_EQ(row.cpu.rfind("FAKE", 0), std::string::npos) << row.cpu << " was ranked";
    }
    const auto victim_after = std::find_if(
        after.begin(), after.end(), [&](const RankingRow& row) { return row.cpu == victim.cpu; });
    // Must stay fatal, because the iterator is dereferenced next.
    ASSERT_NE(victim_after, after.end());
    // Relative move in either direction. From 3000, an average of 3030 or 2970 gives exactly 0.01
    // and still passes; 3031 does not.
    const double moved = std::abs(static_cast<double>(victim_after->avg_score - victim.avg_score)) /
                         static_cast<double>(victim.avg_score);
    EXPECT_LE(moved, 0.01);
    // "none ranked" and "top 10 unchanged" are fixed words, printed even when an EXPECT above has
    // failed. The counts and the two scores are measured.
    std::cout << "attack on " << ranking_type_text(c.type) << ": " << accepted_names
              << " of 100 new-name results stored (none ranked), " << accepted_absurd
              << " of 40 absurd results stored (set aside); top 10 unchanged; " << victim.cpu << " "
              << victim.avg_score << " -> " << victim_after->avg_score << "\n";
}

INSTANTIATE_TEST_SUITE_P(BothTypes, TakeoverAttack,
                         testing::Values(AttackCase{RankingType::single, 1, 2000, 100},
                                         AttackCase{RankingType::multi, 16, 20000, 1000}),
                         [](const auto& param_info) {
                             // The text becomes part of the test name, so it must differ between
                             // the cases and hold just characters that GoogleTest accepts in
                             // names.
                             return std::string(ranking_type_text(param_info.param.type));
                         });

}  // namespace
}  // namespace quilvane

namespace quilvane {
namespace {

// The second hostile review, against the default (public) settings: a patient cheater with a
// handful of cheap networks, look-alike names and the operator's hides. Each test prints its
// outcome.
class SecondRoundAttack : public testing::Test {
  protected:
    // SetUp's size checks repeat the number 20, and several tests use real_name(19) as the top
    // processor, so these have to change together with this value.
    static constexpr int kRealProcessors = 20;

    // A result as the present client sends it; extra keys may be added or replaced.
    static Json body(const std::string& cpu, RankingType type, std::int64_t score, int threads) {
        // Carries no logical_processors or machine_id, so the thread count is a bare claim. It
        // returns Json and not text so that a test can set further keys before posting. score must
        // not be 0, as it divides the time.
        return Json{{"cpu_name", cpu},
                    {"score", score},
                    {"threads", threads},
                    {"type", ranking_type_text(type)},
                    {"score_version", kNewestScoreVersion},
                    {"time_seconds", 300000.0 / static_cast<double>(score)},
                    {"valid", true}};
    }

    // The answer to a POST from address.
    Json post(const Json& json, const std::string& address) {
        // Hands back the whole answer because some tests need the "id" of the stored result to
        // look it up in store_.
        const ApiReply reply =
            api_.post_submission(json.dump(), address, {}, test::long_deadline());
        EXPECT_EQ(reply.status, 200) << reply.body;
        return Json::parse(reply.body);
    }

    // A network of its own (its own /16) for attacker n.
    static std::string attacker(int n) { return std::to_string(100 + n) + ".77.3.9"; }

    // Asks the service directly, without the HTTP layer that the first fixture's ranking() goes
    // through.
    std::vector<RankingRow> ranking(RankingType type) {
        return service_.ranking(type, kNewestScoreVersion, test::long_deadline());
    }

    // Returns null when the name is absent. The pointer aims into rows, so it is valid only while
    // that vector lives: pass a temporary just to test for presence or to copy the row within the
    // same expression. The name must match byte for byte.
    static const RankingRow* find(const std::vector<RankingRow>& rows, const std::string& cpu) {
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [&](const RankingRow& r) { return r.cpu == cpu; });
        return row == rows.end() ? nullptr : &*row;
    }

    // A fraction, not a percentage: 1250 to 1300 gives 0.04. The sign is dropped, so a rise and a
    // fall count alike.
    static double moved(const RankingRow& before, const RankingRow& after) {
        return std::abs(static_cast<double>(after.avg_score - before.avg_score)) /
               static_cast<double>(before.avg_score);
    }

    static std::string real_name(int i) {
        char name[32];
        std::snprintf(name, sizeof name, "Real CPU %02d", i);
        return name;
    }

    // 20 real processors with single-core and 16-thread multi-core results from 4 networks
    // each, approved by the operator.
    void SetUp() override {
        // Each processor gets 8 results, 4 networks times 2 types, a number HidesStick relies on.
        // Single scores run from 1000 to 1950 and each multi score is 12 times the single one,
        // 12000 to 23400. First octets 20 to 99 stay clear of attacker(n), which starts at 100.
        for (int i = 0; i < kRealProcessors; ++i) {
            for (int k = 0; k < 4; ++k) {
                const std::string address = std::to_string(20 + i * 4 + k) + ".16.0.5";
                ASSERT_TRUE(post(body(real_name(i), RankingType::single, 1000 + 50 * i, 1), address)
                                .value("ok", false));
                ASSERT_TRUE(
                    post(body(real_name(i), RankingType::multi, 12000 + 600 * i, 16), address)
                        .value("ok", false));
            }
            store_->approve(real_name(i), test::long_deadline());
        }
        // A fatal failure in SetUp keeps the test body from running, so tests may dereference
        // find() for a real name in a ranking taken at the start.
        ASSERT_EQ(ranking(RankingType::single).size(), 20u);
        ASSERT_EQ(ranking(RankingType::multi).size(), 20u);
    }

    // Every processor the service knows of in the single-core ranking, public or not.
    std::size_t processors_known(RankingType type) {
        // Adds up all three lists, so a new name is noticed even when it is waiting or held and
        // not shown in public.
        const auto view = service_.view(type, kNewestScoreVersion, test::long_deadline());
        return view.split.ranked.size() + view.split.newcomers.size() + view.split.held.size();
    }

    // Works on the same store as the service, so a decision made here shows in the next ranking.
    // Both streams are joined in the result, which lets a test search for a refusal message in the
    // same way as for a success.
    std::string admin(std::vector<std::string> arguments, int expected_code = 0) {
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(run_admin_command(*store_, arguments, out, err), expected_code) << err.str();
        return out.str() + err.str();
    }

    test::TempDir dir_;
    std::unique_ptr<ISubmissionStore> store_ =
        open_submission_store((dir_.path() / "attack.db").string());
    LeaderboardService service_{*store_};  // the default, public settings
    RateLimiter limiter_{20, std::chrono::minutes(1)};
    LeaderboardApi api_{service_, limiter_};
};

TEST_F(SecondRoundAttack, ThreeNetworksCrownNothing) {
    const std::vector<RankingRow> before = ranking(RankingType::single);
    const std::string fake = "Quilvane Fake 9999X";
    // Ten times the best real figure: 1950 gives 19500.
    const std::int64_t score = before.front().avg_score * 10;
    for (int n = 0; n < 3; ++n) {
        EXPECT_TRUE(
            post(body(fake, RankingType::single, score, 1), attacker(n)).value("ok", false));
    }
    EXPECT_EQ(ranking(RankingType::single), before) << "the public ranking is unchanged";
    const auto held =
        service_.view(RankingType::single, kNewestScoreVersion, test::long_deadline()).split.held;
    // Fatal because front() on an empty list is undefined.
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held.front().cpu, fake);
    const std::string queue = admin({"queue"});
    EXPECT_NE(queue.find("single v2\t" + fake), std::string::npos) << queue;
    EXPECT_EQ(PageSite(service_).front("", test::long_deadline()).body.find("Fake"),
              std::string::npos)
        << "neither ranked nor named on the page";

    // Three /64s inside one IPv6 /48 are one network: the name is not even confirmed.
    const std::string v6_fake = "Quilvane Fake 8888X";
    // The addresses differ in the fourth group, which lies inside the /64 but beyond the /48.
    // Three posts that counted separately would put the name in held, as happened to the first
    // fake, instead of newcomers.
    for (int n = 1; n <= 3; ++n) {
        post(body(v6_fake, RankingType::single, score, 1),
             "2001:db8:77:" + std::to_string(n) + "::5");
    }
    const auto view =
        service_.view(RankingType::single, kNewestScoreVersion, test::long_deadline());
    EXPECT_TRUE(find(view.split.newcomers, v6_fake));
    EXPECT_FALSE(find(view.split.held, v6_fake));

    // The operator's approval releases it.
    EXPECT_NE(admin({"approve", fake}).find("approved: " + fake), std::string::npos);
    // Nothing new was posted after the approval, so the stored results alone put the name first,
    // with 19500 against 1950.
    EXPECT_EQ(ranking(RankingType::single).front().cpu, fake);
    std::cout << "three networks crown anything: held for review, not ranked, until approved; "
                 "three /64s of one /48 count as one network\n";
}

TEST_F(SecondRoundAttack, ClaimedThreadsLiftNoBound) {
    const std::vector<RankingRow> before = ranking(RankingType::multi);
    // 30000 × 4096, with no logical_processors to contradict the claim.
    const std::int64_t claimed = 122'880'000;
    const std::string fake = "Quilvane Fake 4096T";
    for (int n = 0; n < 3; ++n) {
        post(body(fake, RankingType::multi, claimed, 4096), attacker(n));
    }
    EXPECT_EQ(ranking(RankingType::multi), before) << "a made-up name is held";

    // A real name with its single-core figure: the claim is set aside, from however many
    // networks, and the name's honest results still count.
    const std::string real = real_name(19);
    int set_aside = 0;
    // Numbers 3 to 12 give ten networks that have not been used in this test, more than the four
    // behind the honest figure.
    for (int n = 3; n < 13; ++n) {
        const Json answer = post(body(real, RankingType::multi, claimed, 4096), attacker(n));
        ASSERT_TRUE(answer.value("ok", false)) << answer;
        // The API answers ok even for a result that is set aside, so the outlier flag has to be
        // read from the store. The ASSERT above comes first because the id is read from an
        // accepted answer.
        set_aside +=
            store_->result(answer["id"].get<std::int64_t>(), test::long_deadline())->outlier ? 1
                                                                                             : 0;
    }
    EXPECT_EQ(set_aside, 10);
    EXPECT_EQ(ranking(RankingType::multi), before);
    // Sends the processor's own figure, 23400 with 16 threads, after the ten false claims. It
    // would be flagged if those claims had shifted what counts as normal for the name.
    const Json honest =
        post(body(real, RankingType::multi, find(before, real)->avg_score, 16), attacker(20));
    EXPECT_FALSE(store_->result(honest["id"].get<std::int64_t>(), test::long_deadline())->outlier);

    // A processor with a single-core figure and no multi-core one yet: its own single-core
    // figure bounds the threads it claims, 16 threads of 2000 at most 48000, even with the
    // processor count unknown.
    const std::string fresh = "Fresh CPU";
    // Approval goes by name and is given here before any result for that name exists.
    store_->approve(fresh, test::long_deadline());
    for (int n = 21; n < 24; ++n) {
        post(body(fresh, RankingType::single, 2000, 1), attacker(n));
    }
    // The limit is 1.5 × 16 × 2000 = 48000 and is inclusive: 48001 is set aside while 48000
    // counts.
    for (const std::int64_t score : {48001, 48000}) {
        Json thread_claim = body(fresh, RankingType::multi, score, 16);
        thread_claim["logical_processors"] = 0;
        const Json answer = post(thread_claim, attacker(24));
        ASSERT_TRUE(answer.value("ok", false)) << answer;
        EXPECT_EQ(store_->result(answer["id"].get<std::int64_t>(), test::long_deadline())->outlier,
                  score > 48000);
    }
    std::cout << "claimed threads: a made-up name with 4096 threads is held; " << set_aside
              << " of 10 claims of 4096 threads for a real name set aside; its honest result "
                 "counts\n";
}

TEST_F(SecondRoundAttack, PumpAndSinkMoveARankedFigureLittle) {
    const std::vector<RankingRow> before = ranking(RankingType::single);
    // A copy, not a pointer, kept as the starting figure: 1250 for the pumped processor and 1600
    // for the sunk one.
    const RankingRow pumped = *find(before, real_name(5));
    const RankingRow sunk = *find(before, real_name(12));
    // Each claim is about 2437, just under twice the real 1250, and ten networks outnumber the
    // four honest ones. A plain mean would end near 2098 and a median at 2437, so neither would
    // meet the 5 % limit, which allows 1312.5 at most.
    for (int n = 0; n < 10; ++n) {
        post(body(pumped.cpu, RankingType::single,
                  static_cast<std::int64_t>(static_cast<double>(pumped.avg_score) * 1.95), 1),
             attacker(n));
    }
    // Five claims of 832 against four of 1600. A plain mean would fall to about 1173, while the
    // limit allows nothing below 1520. The networks are different from those of the pump.
    for (int n = 10; n < 15; ++n) {
        post(body(sunk.cpu, RankingType::single,
                  static_cast<std::int64_t>(static_cast<double>(sunk.avg_score) * 0.52), 1),
             attacker(n));
    }
    const std::vector<RankingRow> after = ranking(RankingType::single);
    const double pump = moved(pumped, *find(after, pumped.cpu));
    const double sink = moved(sunk, *find(after, sunk.cpu));
    EXPECT_LE(pump, 0.05);
    EXPECT_LE(sink, 0.05);
    std::cout << "pump 1.95x from 10 networks moved " << pumped.cpu << " " << pump * 100
              << " %; sink 0.52x from 5 networks moved " << sunk.cpu << " " << sink * 100 << " %\n";
}

TEST_F(SecondRoundAttack, HidesStick) {
    // The top processor. Its 8 stored results, 4 single and 4 multi, are the 8 in the message
    // below.
    const std::string name = real_name(19);
    const std::string hidden = admin({"hide", "processor", name});
    EXPECT_NE(hidden.find("hidden: 8 submission(s) of processor " + name +
                          "; later ones are hidden too until restore"),
              std::string::npos)
        << hidden;
    // Three new networks, one with a look-alike spelling, send it again.
    int n = 0;
    for (const std::string& spelling : {name, name, std::string("REAL CPU 19")}) {
        // The posts are still answered with ok although the name is hidden, so the sender sees no
        // difference.
        EXPECT_TRUE(
            post(body(spelling, RankingType::single, 1950, 1), attacker(n++)).value("ok", false));
    }
    EXPECT_FALSE(find(ranking(RankingType::single), name));
    // Hidden results must not land in the operator's held list either, beyond being absent from
    // the public ranking.
    EXPECT_FALSE(find(
        service_.view(RankingType::single, kNewestScoreVersion, test::long_deadline()).split.held,
        name));

    // Exit code 2 is the expected answer to a range wider than the allowed ones, and the message
    // repeats the input.
    const std::string wide = admin({"hide", "network", "127.0.0.0/16"}, 2);
    EXPECT_NE(wide.find("a network is an IPv4 /24, an IPv6 /64 or one address, not 127.0.0.0/16"),
              std::string::npos)
        << wide;
    const std::string network = admin({"hide", "network", "24.16.0.77"});
    EXPECT_NE(network.find("hidden: 2 submission(s) of network 24.16.0.0/24"), std::string::npos)
        << network;

    // 8 results from SetUp plus the 3 sent while hidden make 11, so the upper-case spelling was
    // filed under the same processor. The two results hidden by network belong to another
    // processor and are not counted.
    const std::string restored = admin({"restore", "processor", name});
    EXPECT_NE(restored.find("restored: 11 submission(s)"), std::string::npos) << restored;
    EXPECT_TRUE(find(ranking(RankingType::single), name));
    std::cout << "hides stick: " << name << " stayed hidden after three new networks sent it; "
              << "hide network 127.0.0.0/16 refused\n";
}

TEST_F(SecondRoundAttack, LookAlikeNamesMakeNoNewProcessor) {
    const std::size_t known = processors_known(RankingType::single);
    // The row is copied before the temporary ranking is destroyed at the end of this statement.
    const RankingRow real = *find(ranking(RankingType::single), real_name(7));
    // Some literals are split because a hex escape takes in all the hex digits that follow:
    // without the break, the "a" of "al" would become part of the escape before it.
    const std::vector<std::string> look_alikes = {
        "REAL CPU 07",  // case
        "R\xD0\xB5"
        "al CPU 07",                // Cyrillic е
        "Real\xCC\x81 CPU 07",      // combining mark
        "Real CPU 07\xEF\xB8\x8F",  // U+FE0F
        "Real\xE3\x85\xA4 CPU 07",  // U+3164
        "Real CPU\xE2\xA0\x80 07",  // U+2800
        "Re\xCD\x8F"
        "al CPU 07",  // U+034F
        "\xEF\xBC\xB2\xEF\xBD\x85"
        "al CPU 07",  // fullwidth
    };
    int refused = 0;
    int merged = 0;
    int n = 0;
    for (const std::string& spelling : look_alikes) {
        // Uses the real average, 1350, and a new network each time, so an accepted spelling adds a
        // run without pulling the figure away.
        const Json answer =
            post(body(spelling, RankingType::single, real.avg_score, 1), attacker(n++));
        // Either outcome is fine for a spelling, refusal or merging into the real name. What must
        // not happen is a ninth-hour extra processor, which the count after the loop checks.
        if (!answer.value("ok", false)) {
            ++refused;
        } else {
            ++merged;
        }
    }
    EXPECT_EQ(processors_known(RankingType::single), known) << "no new processor";
    // Kept in a named variable because the pointer from find() on the next line aims into it.
    const std::vector<RankingRow> rows_after = ranking(RankingType::single);
    const RankingRow* after = find(rows_after, real.cpu);
    ASSERT_TRUE(after);
    // Ties the two counts together: if 3 spellings were accepted, the real name must have exactly
    // 3 more runs than before.
    EXPECT_EQ(after->runs, real.runs + merged) << "accepted spellings count for the real name";

    Json rlo = body(real.cpu, RankingType::single, real.avg_score, 1);
    // The processor name is the genuine one, so a refusal can only come from this field. The
    // literal is split because "11" would otherwise be read as part of the escape.
    rlo["os_name"] =
        "Windows \xE2\x80\xAE"
        "11";
    // The default is true here, so an answer without "ok" fails the test instead of passing as a
    // refusal.
    EXPECT_FALSE(post(rlo, attacker(30)).value("ok", true));
    std::cout << "look-alike names: 0 of 8 made a new processor (" << refused << " refused, "
              << merged << " ranked under " << real.cpu << "); os_name with U+202E refused\n";
}

}  // namespace
}  // namespace quilvane
