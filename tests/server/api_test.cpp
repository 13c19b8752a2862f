#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>
#include <random>

#include "server/leaderboard_api.h"
#include "server/submission_store.h"
#include "test_support.h"

namespace quilvane {
namespace {

using Json = nlohmann::json;

class ApiTest : public testing::Test {
  protected:
    test::TempDir dir_;
    std::unique_ptr<ISubmissionStore> store_ =
        open_submission_store((dir_.path() / "api.db").string());
    LeaderboardService service_{*store_};
    RateLimiter limiter_{20, std::chrono::minutes(1)};
    LeaderboardApi api_{service_, limiter_};
    RateLimiter::Clock::time_point now_{};

    ApiReply post(const std::string& body, const std::string& client = "10.0.0.1") {
        return api_.post_submission(body, client, now_);
    }
};

TEST_F(ApiTest, AcceptedSubmissionShowsOnTheNextRanking) {
    const ApiReply accepted =
        post(R"({"cpu_name":"Ryzen","score":1342,"threads":1,"type":"single"})");
    EXPECT_EQ(accepted.status, 200);
    EXPECT_EQ(accepted.body, R"({"ok":true})");
    EXPECT_EQ(accepted.content_type, "application/json");
    const ApiReply ranking = api_.get_ranking("single");
    EXPECT_EQ(ranking.status, 200);
    EXPECT_EQ(ranking.body, R"({"leaderboard":[{"avg_score":1342,"cpu":"Ryzen","runs":1}]})");
    EXPECT_EQ(api_.get_ranking("multi").body, R"({"leaderboard":[]})");
}

TEST_F(ApiTest, RejectionCarriesTheReasonWithStatus200) {
    const ApiReply rejected =
        post(R"({"cpu_name":"Ryzen","score":1342,"threads":3,"type":"single"})");
    EXPECT_EQ(rejected.status, 200);
    const Json body = Json::parse(rejected.body);
    EXPECT_EQ(body["ok"], false);
    EXPECT_EQ(body["error"], "threads must be 1 for a single-core run");
    EXPECT_EQ(api_.get_ranking("single").body, R"({"leaderboard":[]})");
}

TEST_F(ApiTest, BadRequestsGetTheirStatus) {
    EXPECT_EQ(post("not json").status, 400);
    EXPECT_EQ(post(std::string(kMaxBodyBytes + 1, ' ')).status, 413);
    for (const std::optional<std::string>& type :
         {std::optional<std::string>(), std::optional<std::string>("both"),
          std::optional<std::string>("")}) {
        const ApiReply reply = api_.get_ranking(type);
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(Json::parse(reply.body)["error"], "type must be single or multi");
    }
}

TEST_F(ApiTest, SubmissionsPerAddressAreLimited) {
    const std::string body = R"({"cpu_name":"R","score":10,"threads":1,"type":"single"})";
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(post(body).status, 200) << i;
    }
    EXPECT_EQ(post(body).status, 429);
    EXPECT_EQ(post(body, "10.0.0.2").status, 200);
    now_ += std::chrono::minutes(1);
    EXPECT_EQ(post(body).status, 200);
    EXPECT_EQ(Json::parse(api_.get_ranking("single").body)["leaderboard"][0]["runs"], 22);
}

TEST_F(ApiTest, AnIpv6NetworkSharesOneSubmissionLimit) {
    const std::string body = R"({"cpu_name":"R","score":10,"threads":1,"type":"single"})";
    for (int i = 1; i <= 20; ++i) {
        ASSERT_EQ(post(body, "2001:db8:5:6::" + std::to_string(i)).status, 200) << i;
    }
    EXPECT_EQ(post(body, "2001:db8:5:6:ffff::1").status, 429) << "a fresh address, same /64";
    EXPECT_EQ(post(body, "2001:db8:5:7::1").status, 200) << "another /64";
}

TEST_F(ApiTest, PageShowsStoredNamesEscaped) {
    post(R"({"cpu_name":"<b>bold</b>","score":10,"threads":1,"type":"single"})");
    const ApiReply page = api_.page();
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.content_type, "text/html; charset=utf-8");
    EXPECT_NE(page.body.find("&lt;b&gt;bold&lt;/b&gt;"), std::string::npos);
    EXPECT_EQ(page.body.find("<b>bold"), std::string::npos);
}

// A database that has gone away: every call fails as a real store does.
class UnreachableStore : public ISubmissionStore {
  public:
    void add(const Submission&) override { throw StoreError("connection lost"); }
    std::vector<RankingRow> ranking(RankingType, std::size_t) override {
        throw StoreError("connection lost");
    }
    std::uint64_t change_token() override { throw StoreError("connection lost"); }
};

TEST(ApiStorageFailure, AnswersServiceUnavailableAndNeverAcknowledges) {
    UnreachableStore store;
    LeaderboardService service(store);
    RateLimiter limiter(0, std::chrono::minutes(1));
    LeaderboardApi api(service, limiter);
    const ApiReply posted =
        api.post_submission(R"({"cpu_name":"R","score":10,"threads":1,"type":"single"})", "a", {});
    EXPECT_EQ(posted.status, 503);
    EXPECT_EQ(posted.body.find("\"ok\":true"), std::string::npos);
    EXPECT_EQ(api.get_ranking("multi").status, 503);
    EXPECT_EQ(api.page().status, 503);
}

TEST(ApiStorageFailure, AnOutageDoesNotFloodTheLog) {
    UnreachableStore store;
    LeaderboardService service(store);
    RateLimiter limiter(0, std::chrono::minutes(1));
    LeaderboardApi api(service, limiter);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 500; ++i) {
        ASSERT_EQ(api.get_ranking("single").status, 503);
    }
    const std::string log = testing::internal::GetCapturedStderr();
    // One line per 10 s at most; the bound leaves room for an interval ending mid-loop.
    EXPECT_LE(std::count(log.begin(), log.end(), '\n'), 2) << log;
}

// A limit kept in a database that has gone away.
class UnreachableLimiter : public ISubmitLimiter {
  public:
    bool allow(const std::string&, Clock::time_point) override {
        throw StoreError("connection lost");
    }
};

TEST(ApiStorageFailure, UnreachableLimitRefusesWithServiceUnavailable) {
    test::TempDir dir;
    auto store = open_submission_store((dir.path() / "limit.db").string());
    LeaderboardService service(*store);
    UnreachableLimiter limiter;
    LeaderboardApi api(service, limiter);
    const ApiReply posted =
        api.post_submission(R"({"cpu_name":"R","score":10,"threads":1,"type":"single"})", "a", {});
    EXPECT_EQ(posted.status, 503);
    EXPECT_EQ(Json::parse(posted.body)["error"], "storage unavailable");
    EXPECT_EQ(api.get_ranking("single").body, R"({"leaderboard":[]})") << "nothing stored";
}

// A bounded randomized run over the body parser and validator: mutations of valid bodies
// and random bytes. Every answer must be one of the documented ones and the store must hold
// exactly the submissions that were acknowledged.
TEST(ApiFuzz, RandomBodiesAlwaysGetADocumentedAnswer) {
    test::TempDir dir;
    auto store = open_submission_store((dir.path() / "fuzz.db").string());
    LeaderboardService service(*store);
    RateLimiter limiter(0, std::chrono::minutes(1));
    LeaderboardApi api(service, limiter);

    const std::vector<std::string> seeds = {
        R"({"cpu_name":"Ryzen 9 7950X","score":1342,"threads":1,"type":"single"})",
        R"({"cpu_name":"Xeon","score":98000,"threads":64,"type":"multi"})",
        R"({"cpu_name":"\u00e9\ud83d\ude80","score":300000,"threads":2,"type":"multi"})",
        R"([{"a":[1,2,{"b":null}]},true,false,-0.5e-7])",
    };
    const std::string alphabet = "{}[]\":,0123456789-+.eE \\u\"truefalsnl\x01\x7f\xc3\xa9\xff";
    std::mt19937 rng(20241215);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int accepted = 0;
    int iterations = 0;
    while (std::chrono::steady_clock::now() < deadline && iterations < 200000) {
        ++iterations;
        std::string body = seeds[rng() % seeds.size()];
        const int edits = 1 + static_cast<int>(rng() % 6);
        for (int e = 0; e < edits && !body.empty(); ++e) {
            const std::size_t at = rng() % body.size();
            switch (rng() % 4) {
                case 0:
                    body[at] = alphabet[rng() % alphabet.size()];
                    break;
                case 1:
                    body.insert(at, 1, alphabet[rng() % alphabet.size()]);
                    break;
                case 2:
                    body.erase(at, 1 + rng() % 4);
                    break;
                default:
                    body.insert(at, body.substr(rng() % body.size(), rng() % 16));
                    break;
            }
        }
        if (rng() % 50 == 0) {
            body.assign(rng() % 64, '\0');
            for (char& c : body) {
                c = static_cast<char>(rng());
            }
        }
        const ApiReply reply = api.post_submission(body, "fuzzer", {});
        ASSERT_TRUE(reply.status == 200 || reply.status == 400) << body;
        const Json answer = Json::parse(reply.body, nullptr, false);
        ASSERT_TRUE(answer.is_object()) << body;
        if (reply.status == 200) {
            ASSERT_TRUE(answer["ok"].is_boolean()) << body;
            if (answer["ok"] == true) {
                ++accepted;
            } else {
                ASSERT_TRUE(answer["error"].is_string()) << body;
            }
        } else {
            ASSERT_TRUE(answer["error"].is_string()) << body;
        }
    }
    std::int64_t stored = 0;
    for (const RankingType type : {RankingType::single, RankingType::multi}) {
        for (const RankingRow& row : store->ranking(type, 100000)) {
            stored += row.runs;
        }
    }
    EXPECT_EQ(stored, accepted);
    EXPECT_GT(iterations, 1000);
    std::cout << "fuzz: " << iterations << " bodies, " << accepted << " accepted\n";
}

}  // namespace
}  // namespace quilvane
