/*
 * Exercises the leaderboard's HTTP-facing layer without a network by calling LeaderboardApi,
 * PageSite and ExportFiles directly. Submissions go through the rate limiter and the service into
 * an SQLite store, and the tests read them back as rankings, single results, pages and exports.
 * Time is passed in or injected where a case depends on it. Separate stores and a limiter that are
 * slow or throw show what happens under deadlines and outages. A randomized run at the end
 * compares acknowledged submissions with stored ones.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>

#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "server/api/conditional_get.h"
#include "server/api/leaderboard_api.h"
#include "server/api/pages/page_site.h"
#include "server/api/public_machine_id.h"
#include "server/api/result_export.h"
#include "server/store/sqlite_store.h"
#include "server/store/submission_store.h"
#include "test_support.h"

namespace quilvane {
namespace {

using Json = nlohmann::json;

class ApiTest : public testing::Test {
  protected:
    // The order of these members matters: the store lives in the directory, the service refers to
    // the store, and the API refers to the service and the limiter. Each is therefore built after
    // what it uses and destroyed before it.
    test::TempDir dir_;
    std::unique_ptr<ISubmissionStore> store_ =
        open_submission_store((dir_.path() / "api.db").string());
    // A name ranks at its first result and no result is far enough to be set aside, so that
    // each case shows its effect at once.
    LeaderboardService service_{*store_, SubmitPolicy{1, 0, 10000.0, 16, 48, 0}};
    // Twenty submissions per client and minute. Tests that post more than that from one address
    // get 429, so the others stay below it.
    RateLimiter limiter_{20, std::chrono::minutes(1)};
    LeaderboardApi api_{service_, limiter_};
    // A clock moved by hand. It starts at the clock's epoch and moves only when a test adds to it,
    // so a rate limit window can pass without sleeping.
    RateLimiter::Clock::time_point now_{};

    ApiReply post(const std::string& body, const std::string& client = "10.0.0.1") {
        return api_.post_submission(body, client, now_, test::long_deadline());
    }
};

TEST_F(ApiTest, AcceptedSubmissionShowsOnTheNextRanking) {
    const ApiReply accepted =
        post(R"({"cpu_name":"Ryzen","score":1342,"threads":1,"type":"single"})");
    EXPECT_EQ(accepted.status, 200);
    EXPECT_EQ(accepted.body, R"({"id":1,"ok":true,"url":"/result/1"})");
    EXPECT_EQ(accepted.content_type, "application/json");
    // Four keys make an unversioned result: ranked apart from every score version.
    const ApiReply ranking = api_.get_ranking("single", "unversioned", test::long_deadline());
    EXPECT_EQ(ranking.status, 200);
    EXPECT_EQ(ranking.body, R"({"leaderboard":[{"avg_score":1342,"cpu":"Ryzen","runs":1}]})");
    // Leaving the version out does not include unversioned results; it selects a score version's
    // ranking, which is still empty here.
    EXPECT_EQ(api_.get_ranking("single", std::nullopt, test::long_deadline()).body,
              R"({"leaderboard":[]})");
    EXPECT_EQ(api_.get_ranking("multi", "unversioned", test::long_deadline()).body,
              R"({"leaderboard":[]})");
}

// A well-formed body that breaks a rule is answered with 200, "ok" false and a reason, unlike the
// unreadable bodies of the next test. Here a single-core run claims three threads.
TEST_F(ApiTest, RejectionCarriesTheReasonWithStatus200) {
    const ApiReply rejected =
        post(R"({"cpu_name":"Ryzen","score":1342,"threads":3,"type":"single"})");
    EXPECT_EQ(rejected.status, 200);
    const Json body = Json::parse(rejected.body);
    EXPECT_EQ(body["ok"], false);
    EXPECT_EQ(body["error"], "threads must be 1 for a single-core run");
    EXPECT_EQ(api_.get_ranking("single", "unversioned", test::long_deadline()).body,
              R"({"leaderboard":[]})");
}

TEST_F(ApiTest, BadRequestsGetTheirStatus) {
    EXPECT_EQ(post("not json").status, 400);
    // One byte over the limit. The body is not valid JSON either, so getting 413 and not 400 shows
    // that size is judged before parsing.
    EXPECT_EQ(post(std::string(kMaxBodyBytes + 1, ' ')).status, 413);
    // A missing, an unknown and an empty type must all give the same error; none of them falls
    // back to a default.
    for (const std::optional<std::string>& type :
         {std::optional<std::string>(), std::optional<std::string>("both"),
          std::optional<std::string>("")}) {
        const ApiReply reply = api_.get_ranking(type, std::nullopt, test::long_deadline());
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(Json::parse(reply.body)["error"], "type must be single or multi");
    }
}

TEST_F(ApiTest, SubmissionsPerAddressAreLimited) {
    const std::string body = R"({"cpu_name":"R","score":10,"threads":1,"type":"single"})";
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(post(body).status, 200) << i;
    }
    // The twenty-first post within the minute is refused, while another address still has its own
    // allowance. Moving the clock by exactly one minute is enough to open the first address again.
    EXPECT_EQ(post(body).status, 429);
    EXPECT_EQ(post(body, "10.0.0.2").status, 200);
    now_ += std::chrono::minutes(1);
    EXPECT_EQ(post(body).status, 200);
    // 20 posts from the first address, 1 from the second and 1 after the minute make 22; the
    // refused one was not stored. The equal names share a single ranking row that counts them as
    // runs.
    EXPECT_EQ(Json::parse(api_.get_ranking("single", "unversioned", test::long_deadline())
                              .body)["leaderboard"][0]["runs"],
              22);
}

TEST_F(ApiTest, AnIpv6NetworkSharesOneSubmissionLimit) {
    const std::string body = R"({"cpu_name":"R","score":10,"threads":1,"type":"single"})";
    // Twenty different addresses within 2001:db8:5:6::/64 use up one shared allowance. Counting
    // full addresses would let one IPv6 network post almost without limit.
    for (int i = 1; i <= 20; ++i) {
        ASSERT_EQ(post(body, "2001:db8:5:6::" + std::to_string(i)).status, 200) << i;
    }
    EXPECT_EQ(post(body, "2001:db8:5:6:ffff::1").status, 429) << "a fresh address, same /64";
    EXPECT_EQ(post(body, "2001:db8:5:7::1").status, 200) << "another /64";
}

TEST_F(ApiTest, PageShowsStoredNamesEscaped) {
    // The name is stored as sent and must be escaped when the page is written, or it would become
    // markup in each visitor's browser.
    post(R"({"cpu_name":"<b>bold</b>","score":10,"threads":1,"type":"single"})");
    const ApiReply page = PageSite(service_).front("version=unversioned", test::long_deadline());
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.content_type, "text/html; charset=utf-8");
    EXPECT_NE(page.body.find("&lt;b&gt;bold&lt;/b&gt;"), std::string::npos);
    EXPECT_EQ(page.body.find("<b>bold"), std::string::npos);
}

TEST_F(ApiTest, OnlyJsonFromAProgramOrThisSiteIsAccepted) {
    const std::string body = R"({"cpu_name":"R","score":10,"threads":1,"type":"single"})";
    struct Case {
        const char* label;
        RequestHeaders headers;
        int status;
    };
    // The header fields are, in order, content type, Origin, Sec-Fetch-Site and host. Programs
    // send no origin information and pass; browsers do, and only the site's own pages or a direct
    // request pass. The last case breaks both rules and expects 415, so the content type is
    // checked before the origin. The 13 posts stay under the fixture's limit of 20.
    const std::vector<Case> cases = {
        {"program", {"application/json", "", "", "lb.example"}, 200},
        {"charset and case", {"Application/JSON; charset=utf-8", "", "", ""}, 200},
        {"this site's page",
         {"application/json", "https://lb.example", "same-origin", "lb.example"},
         200},
        {"typed by hand in a browser", {"application/json", "", "none", ""}, 200},
        {"text/plain", {"text/plain", "", "", ""}, 415},
        {"no type", {"", "", "", ""}, 415},
        {"form", {"application/x-www-form-urlencoded", "", "", ""}, 415},
        {"json-like type", {"application/jsonp", "", "", ""}, 415},
        {"another site's page",
         {"application/json", "https://evil.example", "", "lb.example"},
         403},
        {"opaque origin", {"application/json", "null", "", "lb.example"}, 403},
        {"cross-site fetch", {"application/json", "", "cross-site", "lb.example"}, 403},
        {"sibling site", {"application/json", "", "same-site", "lb.example"}, 403},
        {"evil page, plain text", {"text/plain", "https://evil.example", "cross-site", ""}, 415},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ApiReply reply =
            api_.post_submission(body, "10.0.0.1", now_, test::long_deadline(), c.headers);
        EXPECT_EQ(reply.status, c.status) << reply.body;
        if (c.status != 200) {
            EXPECT_TRUE(Json::parse(reply.body)["error"].is_string());
        }
    }
    // Four of the cases expect 200, and just those may have reached the store.
    EXPECT_EQ(store_->recent(100, test::long_deadline()).size(), 4u)
        << "refused posts are not stored";
}

TEST_F(ApiTest, VersionedRecordIsRankedPerVersionAndShownWithoutTheAddress) {
    // A full record with a score version and machine details. The client address is given so that
    // the test can look for traces of it in the public output.
    const ApiReply accepted = post(
        R"({"cpu_name":"Zen 5","logical_processors":16,"machine_id":"a1b2-c3","os_name":"Debian 12",)"
        R"("other_load_percent":3.5,"physical_cores":8,"program_version":"2.1.0","score":6000,)"
        R"("score_version":2,"threads":1,"time_seconds":50.0,"type":"single","valid":true})",
        "192.0.2.77");
    const Json answer = Json::parse(accepted.body);
    ASSERT_EQ(answer["ok"], true) << accepted.body;
    const std::string id = std::to_string(answer["id"].get<std::int64_t>());
    EXPECT_EQ(answer["url"], "/result/" + id);

    EXPECT_EQ(api_.get_ranking("single", std::nullopt, test::long_deadline()).body,
              R"({"leaderboard":[{"avg_score":6000,"cpu":"Zen 5","runs":1}]})");
    // Asking for version 2 and asking for none must give the same ranking, so 2 is the default
    // here. Version 1 is known but empty, which is why it answers with an empty list and not with
    // 400.
    EXPECT_EQ(api_.get_ranking("single", "2", test::long_deadline()).body,
              api_.get_ranking("single", std::nullopt, test::long_deadline()).body);
    EXPECT_EQ(api_.get_ranking("single", "1", test::long_deadline()).body, R"({"leaderboard":[]})");
    EXPECT_EQ(api_.get_ranking("single", "unversioned", test::long_deadline()).body,
              R"({"leaderboard":[]})");
    for (const char* version : {"3", "-1", "two", ""}) {
        EXPECT_EQ(api_.get_ranking("single", version, test::long_deadline()).status, 400)
            << version;
    }

    const ApiReply record = api_.get_result(id, test::long_deadline());
    ASSERT_EQ(record.status, 200);
    const Json json = Json::parse(record.body);
    // The id itself never leaves the service: its keyed hash does.
    const std::string public_id = public_machine_id(store_->machine_id_key(), "a1b2-c3");
    EXPECT_EQ(json["machine_id"], public_id);
    EXPECT_EQ(json["os_name"], "Debian 12");
    EXPECT_EQ(json["score_version"], 2);
    EXPECT_EQ(json["time_seconds"], 50.0);
    EXPECT_EQ(json["other_load_percent"], 3.5);
    EXPECT_EQ(json["valid"], true);
    const ApiReply page = PageSite(service_).result(id, test::long_deadline());
    EXPECT_EQ(page.status, 200);
    // The search is for 192.0.2 without the last part, so the stored network form would be caught
    // as well as the full address.
    for (const std::string& text : {record.body, page.body}) {
        EXPECT_EQ(text.find("192.0.2"), std::string::npos) << "the address leaked";
        EXPECT_EQ(text.find("a1b2-c3"), std::string::npos) << "the machine id leaked";
    }
    // 999 is a well-formed id without a result and gives 404. Zero, letters, exponent notation and
    // an empty string are not ids at all and give 400.
    for (const char* missing : {"999", "0", "x", "1e3", ""}) {
        EXPECT_EQ(api_.get_result(missing, test::long_deadline()).status,
                  std::string(missing) == "999" ? 404 : 400)
            << missing;
    }
    // Hiding gives the same 404 as an id that never existed, so the answer does not reveal that a
    // result was there.
    store_->hide(HideTarget::submission, id, true, test::long_deadline());
    EXPECT_EQ(api_.get_result(id, test::long_deadline()).status, 404)
        << "a hidden result is gone from public view";
}

TEST_F(ApiTest, TheJsonExportHoldsEveryPublicResult) {
    // Eleven results under one name would be a single row in a ranking, but the export must list
    // each of them. The reply names a file in body_file, which is why the content is read from
    // disk.
    for (const int score : {1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 11000}) {
        post(R"({"cpu_name":"Core & Co","score":)" + std::to_string(score) +
             R"(,"threads":1,"type":"single"})");
    }
    const ApiReply exported = api_.export_results(false, test::long_deadline());
    EXPECT_EQ(exported.content_type, "application/json");
    EXPECT_EQ(Json::parse(test::read_file(exported.body_file)).size(), 11u);
}

// Spreadsheets treat cells beginning with =, +, - or @ as formulas, so submitted text that starts
// this way is exported with an apostrophe in front. The plain name shows that other text is left
// alone.
TEST_F(ApiTest, ExportsWriteFormulasAsTextAndNumbersAsNumbers) {
    const std::string record =
        R"(,"score_version":2,"time_seconds":150.0,"valid":true,"logical_processors":16,)"
        R"("physical_cores":8,"machine_id":"victim-1234","program_version":"2.1.0")";
    for (const char* name : {"=HYPERLINK(\"http://x.example/\",\"A\")", "+cmd|' /C calc'!A0",
                             "@SUM(1)", "-2+3", "Plain CPU"}) {
        const ApiReply reply = post(
            Json{{"cpu_name", name}, {"score", 2000}, {"threads", 1}, {"type", "single"}}.dump());
        ASSERT_NE(reply.body.find("\"ok\":true"), std::string::npos) << name << reply.body;
    }
    // The sixth post, and so result 6 below. Its formula is in os_name, which shows that the rule
    // is not limited to the processor name.
    post(R"({"cpu_name":"Versioned","score":2000,"threads":1,"type":"single")" + record +
         R"(,"os_name":"=1+1"})");
    const std::string csv =
        test::read_file(api_.export_results(true, test::long_deadline()).body_file);
    // The first cell contains quotes, so it is also wrapped in quotes with the inner ones doubled.
    // The others contain neither quotes nor commas and get only the apostrophe.
    for (const char* cell :
         {"\"'=HYPERLINK(\"\"http://x.example/\"\",\"\"A\"\")\"", "'+cmd|' /C calc'!A0",
          ",'@SUM(1),", ",'-2+3,", ",Plain CPU,", ",'=1+1,"}) {
        EXPECT_NE(csv.find(cell), std::string::npos) << cell << "\n" << csv;
    }
    // Numbers and flags are written as they are.
    EXPECT_NE(csv.find(",single,2000,1,,"), std::string::npos) << csv;
    // After type, score and threads come score version 2, program version, time and validity. In
    // the unversioned rows checked before, the same columns are empty.
    EXPECT_NE(csv.find(",single,2000,1,2,2.1.0,150.0,true,"), std::string::npos) << csv;
    // The machine id shows only as its keyed hash, in both exports and on the pages.
    const std::string hashed = public_machine_id(store_->machine_id_key(), "victim-1234");
    EXPECT_EQ(hashed.size(), 32u);
    const std::string json =
        test::read_file(api_.export_results(false, test::long_deadline()).body_file);
    // The raw id must be missing and its hash present in each output; testing only for absence
    // would also pass if the column had been dropped.
    for (const std::string& shown : {csv, json, api_.get_result("6", test::long_deadline()).body}) {
        EXPECT_EQ(shown.find("victim-1234"), std::string::npos) << shown;
        EXPECT_NE(shown.find(hashed), std::string::npos) << shown;
    }
}

TEST_F(ApiTest, ClientsAskingAtOnceShareOneBuild) {
    for (int i = 0; i < 15; ++i) {
        post(R"({"cpu_name":"Ryzen","score":)" + std::to_string(1000 + i) +
             R"(,"threads":1,"type":"single"})");
    }
    // A separate ExportFiles object, so that builds() counts only what this test asks for.
    ExportFiles exports(*store_, dir_.path());
    std::vector<std::thread> clients;
    // Sized before the threads start, so each one writes to its own element and the vector never
    // moves. The index is captured by value because the loop variable changes while the threads
    // run.
    std::vector<std::string> served(6);
    for (std::size_t i = 0; i < served.size(); ++i) {
        clients.emplace_back([&, i] {
            served[i] =
                test::read_file(exports.current(ExportFormat::csv, test::long_deadline()).path);
        });
    }
    for (std::thread& client : clients) {
        client.join();
    }
    // Whichever clients come first or wait, the six requests together must cause one build. The
    // JSON request afterwards raises the count to 2, since files are kept per format.
    EXPECT_EQ(exports.builds(), 1u) << "nothing changed: one build serves them all";
    for (const std::string& csv : served) {
        EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 16) << csv;  // header and 15
    }
    exports.current(ExportFormat::json, test::long_deadline());
    EXPECT_EQ(exports.builds(), 2u) << "each format is its own file";
}

// Asking twice without a change gives identical content. After another post the next export must
// hold both scores, so a kept file may not be served once the store has changed.
TEST_F(ApiTest, AnExportIsBuiltOncePerChange) {
    post(R"({"cpu_name":"Ryzen","score":1342,"threads":1,"type":"single"})");
    const std::string first =
        test::read_file(api_.export_results(true, test::long_deadline()).body_file);
    const std::string again =
        test::read_file(api_.export_results(true, test::long_deadline()).body_file);
    EXPECT_EQ(again, first);
    post(R"({"cpu_name":"Ryzen","score":1343,"threads":1,"type":"single"})");
    const std::string after =
        test::read_file(api_.export_results(true, test::long_deadline()).body_file);
    EXPECT_NE(after.find(",1343,"), std::string::npos) << "a change is exported at once";
    EXPECT_NE(after.find(",1342,"), std::string::npos);
}

TEST_F(ApiTest, AnExportAnswersItsValidatorsAndNotModifiedToACurrentCopy) {
    post(R"({"cpu_name":"Ryzen","score":1342,"threads":1,"type":"single"})");
    const ApiReply first = api_.export_results(true, test::long_deadline());
    ASSERT_EQ(first.status, 200);
    ASSERT_FALSE(first.etag.empty());
    // Parsing the header and not just comparing text proves that it is a usable HTTP date. Such
    // dates count whole seconds, so one second less is the nearest earlier value that can be
    // expressed.
    const auto built = parse_http_date(first.last_modified);
    ASSERT_TRUE(built) << first.last_modified;
    const std::string earlier = http_date(*built - std::chrono::seconds(1));
    struct Case {
        const char* label;
        std::string if_none_match;
        std::string if_modified_since;
        int status;
    };
    // A matching tag gives 304, also when marked weak, in a list or as a star. When a tag is sent,
    // it alone decides: a foreign tag with a current date still gets 200. Dates in another form
    // count as if no condition had been sent, so the client receives the full export.
    const std::vector<Case> cases = {
        {"its tag", first.etag, "", 304},
        {"its tag, weak", "W/" + first.etag, "", 304},
        {"among others", "\"other\", " + first.etag, "", 304},
        {"any", "*", "", 304},
        {"another tag", "\"other\"", "", 200},
        {"another tag decides over the date", "\"other\"", first.last_modified, 200},
        {"not modified since", "", first.last_modified, 304},
        {"modified since", "", earlier, 200},
        {"a date in another form", "", "Friday, 18-Dec-26 06:15:59 GMT", 200},
        {"no date at all", "", "yesterday", 200},
        {"nothing", "", "", 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RequestHeaders headers;
        headers.if_none_match = c.if_none_match;
        headers.if_modified_since = c.if_modified_since;
        const ApiReply reply = api_.export_results(true, test::long_deadline(), headers);
        EXPECT_EQ(reply.status, c.status);
        // The validators are sent with 304 as well as with 200, so a client can refresh what it
        // remembers about its copy.
        EXPECT_EQ(reply.etag, first.etag);
        EXPECT_EQ(reply.last_modified, first.last_modified);
        // Not modified carries no body; a copy to send is the export.
        EXPECT_EQ(reply.body_file.empty(), c.status == 304);
    }
}

TEST_F(ApiTest, AChangedBoardChangesTheTagAndTheSameBoardKeepsIt) {
    post(R"({"cpu_name":"Ryzen","score":1342,"threads":1,"type":"single"})");
    const std::string before = api_.export_results(false, test::long_deadline()).etag;
    // A second builder over the same store stands for another server process. The tag has to
    // follow from the content; one based on a counter or build time would differ here.
    ExportFiles again(*store_, dir_.path());
    EXPECT_EQ(again.current(ExportFormat::json, test::long_deadline()).validators.etag, before)
        << "the same content has the same tag, whoever builds it";
    post(R"({"cpu_name":"Ryzen","score":1343,"threads":1,"type":"single"})");
    RequestHeaders headers;
    headers.if_none_match = before;
    // The client holds the older copy and sends its tag. Since the board has changed, the tag no
    // longer matches and the new export is sent.
    const ApiReply after = api_.export_results(false, test::long_deadline(), headers);
    EXPECT_NE(after.etag, before);
    EXPECT_EQ(after.status, 200) << "an old copy is sent the new export";
    EXPECT_NE(api_.export_results(true, test::long_deadline()).etag, after.etag)
        << "each format has its own tag";
}

// Follows the dated copies through several days by moving an injected clock. It starts at 23:00 on
// 1 December 2026, and the lambda reads now by reference, so each assignment below takes effect on
// the next call.
TEST_F(ApiTest, EachDayKeepsItsOwnCopyForTheKeptDays) {
    using namespace std::chrono;
    const sys_days first_day = sys_days(year(2026) / December / 1);
    sys_time<seconds> now = first_day + hours(23);
    ExportFiles exports(*store_, dir_.path(), [&now] { return now; });
    post(R"({"cpu_name":"Ryzen","score":1342,"threads":1,"type":"single"})");
    const auto day_one = exports.dated(ExportFormat::csv, first_day, test::long_deadline());
    ASSERT_TRUE(day_one);
    const std::string day_one_csv = test::read_file(day_one->path);
    EXPECT_NE(day_one_csv.find(",1342,"), std::string::npos) << day_one_csv;
    // On its own day, the dated copy and the current export are the same content and therefore
    // carry the same tag.
    EXPECT_EQ(day_one->validators.etag,
              exports.current(ExportFormat::csv, test::long_deadline()).validators.etag);

    // 23:00 plus two hours is 01:00 on 2 December. The first day's copy must from now on stay as
    // it was, although the board gains a result.
    now += hours(2);  // the next day, and a new result
    post(R"({"cpu_name":"Ryzen","score":1343,"threads":1,"type":"single"})");
    const auto day_two =
        exports.dated(ExportFormat::csv, first_day + days(1), test::long_deadline());
    ASSERT_TRUE(day_two);
    EXPECT_NE(test::read_file(day_two->path).find(",1343,"), std::string::npos);
    const auto day_one_later = exports.dated(ExportFormat::csv, first_day, test::long_deadline());
    ASSERT_TRUE(day_one_later);
    EXPECT_EQ(test::read_file(day_one_later->path), day_one_csv) << "a past day keeps its copy";
    EXPECT_EQ(day_one_later->validators.etag, day_one->validators.etag);
    EXPECT_NE(day_two->validators.etag, day_one->validators.etag);
    EXPECT_FALSE(exports.dated(ExportFormat::csv, first_day + days(2), test::long_deadline()))
        << "a day to come";
    // Copies are made when somebody asks for them. A format nobody requested on a past day cannot
    // be rebuilt afterwards, because the board has since changed.
    EXPECT_FALSE(exports.dated(ExportFormat::json, first_day, test::long_deadline()))
        << "no JSON was asked for then";

    // Past the kept days the first day's copy is gone, the second's still there.
    now = first_day + days(ExportFiles::kKeptDays) + hours(1);
    // The first day is now exactly kKeptDays old and already counts as expired, while the second
    // is one day younger and is still served. The expired file must also be gone from disk, not
    // merely refused.
    ASSERT_TRUE(exports.dated(ExportFormat::csv, first_day + days(ExportFiles::kKeptDays),
                              test::long_deadline()));
    EXPECT_FALSE(exports.dated(ExportFormat::csv, first_day, test::long_deadline()));
    EXPECT_FALSE(std::filesystem::exists(day_one->path));
    EXPECT_TRUE(exports.dated(ExportFormat::csv, first_day + days(1), test::long_deadline()));
}

TEST_F(ApiTest, TheSchemaListsEveryExportColumnAndTheScoreVersion) {
    post(R"({"cpu_name":"Ryzen","score":1342,"threads":1,"type":"single"})");
    const std::string csv =
        test::read_file(api_.export_results(true, test::long_deadline()).body_file);
    // The CSV's header row, up to its line break, serves as the reference for the schema.
    const std::string first_line = csv.substr(0, csv.find("\r\n"));
    const ApiReply page = api_.export_schema(false);
    ASSERT_EQ(page.status, 200);
    const Json schema = Json::parse(api_.export_schema(true).body);
    EXPECT_EQ(schema["score_version"], kNewestScoreVersion);
    // Joins the schema's column names with commas to compare them with the header in one step. A
    // column that is missing, added, renamed or out of order makes the two differ. Each name must
    // also appear in the HTML page and have a meaning.
    std::string named;
    for (const Json& column : schema["columns"]) {
        const std::string name = column["name"].get<std::string>();
        named += (named.empty() ? "" : ",") + name;
        EXPECT_NE(page.body.find("<td>" + name + "</td>"), std::string::npos) << name;
        EXPECT_FALSE(column["meaning"].get<std::string>().empty()) << name;
    }
    EXPECT_EQ(named, first_line) << "the schema names the CSV's columns in order";
    EXPECT_NE(page.body.find("<strong>" + std::to_string(kNewestScoreVersion) + "</strong>"),
              std::string::npos);
}

// A store each of whose reads after the first takes a while, as a large database's do.
class SlowReadingStore : public SqliteStore {
  public:
    SlowReadingStore(const std::string& path, std::chrono::milliseconds read_time)
        : SqliteStore(path), read_time_(read_time) {}

  protected:
    // Delays the read and then hands it to the SQLite store unchanged, so results are real and
    // only their timing differs.
    void read(Deadline deadline, const SessionWork& work) override {
        // The increment returns the old value, so the first read sees 0 and is not delayed. The
        // counter is atomic because reads may come from different threads.
        if (reads_++ > 0) {
            std::this_thread::sleep_for(read_time_);
        }
        SqliteStore::read(deadline, work);
    }

  private:
    std::chrono::milliseconds read_time_;
    std::atomic<int> reads_{0};
};

// An export may outlast the request that started it. With 700 ms per delayed read and a deadline
// of one second, two such reads take 1.4 seconds and pass the deadline, yet the reply must be a
// complete file.
TEST(ApiExport, AnExportLongerThanTheRequestsDeadlineCompletes) {
    using Clock = std::chrono::steady_clock;
    test::TempDir dir;
    // The request's first read (is the file current?) is quick; the build's reads then take
    // the request past its deadline.
    SlowReadingStore store((dir.path() / "slow.db").string(), std::chrono::milliseconds(700));
    Submission slow;
    slow.cpu_name = "Slow Part";
    slow.score = 1234;
    slow.threads = 1;
    ASSERT_TRUE(store
                    .add(slow, "192.0.2.0/24", SubmitPolicy{1, 0, 10000.0, 16, 48, 0},
                         test::long_deadline())
                    .refusal.empty());
    LeaderboardService service(store);
    // A limit of zero does not refuse anybody; the randomized test below relies on this for its
    // many posts from one client.
    RateLimiter limiter(0, std::chrono::minutes(1));
    LeaderboardApi api(service, limiter);

    const Deadline request_deadline = Clock::now() + std::chrono::seconds(1);
    const ApiReply reply = api.export_results(true, request_deadline);
    ASSERT_EQ(reply.status, 200) << reply.body;
    // Guards the test itself: if the export had finished in time, the checks around it would say
    // nothing about a deadline that has passed.
    ASSERT_GT(Clock::now(), request_deadline) << "the export ended within the request's time";
    EXPECT_NE(test::read_file(reply.body_file).find("Slow Part"), std::string::npos);
}

// A database that has gone away: every call fails as a real store does.
class UnreachableStore : public ISubmissionStore {
  public:
    // Throws StoreError, the type the API is expected to turn into 503, from the direct calls and
    // from the protected read and write hooks alike.
    AddOutcome add(const Submission&, const std::string&, const SubmitPolicy&, Deadline) override {
        throw StoreError("connection lost");
    }
    std::uint64_t change_token(Deadline) override { throw StoreError("connection lost"); }

  protected:
    void read(Deadline, const SessionWork&) override { throw StoreError("connection lost"); }
    void write(Deadline, const SessionWork&) override { throw StoreError("connection lost"); }
};

TEST(ApiStorageFailure, AnswersServiceUnavailableAndNeverAcknowledges) {
    UnreachableStore store;
    LeaderboardService service(store);
    RateLimiter limiter(0, std::chrono::minutes(1));
    LeaderboardApi api(service, limiter);
    // The client name and the default time are arbitrary, as the limiter does not refuse anything.
    // The post is valid, so the 503 can only come from the store.
    const ApiReply posted =
        api.post_submission(R"({"cpu_name":"R","score":10,"threads":1,"type":"single"})", "a", {},
                            test::long_deadline());
    EXPECT_EQ(posted.status, 503);
    EXPECT_EQ(posted.body.find("\"ok\":true"), std::string::npos);
    EXPECT_EQ(api.get_ranking("multi", std::nullopt, test::long_deadline()).status, 503);
    EXPECT_EQ(api.get_result("1", test::long_deadline()).status, 503);
    EXPECT_EQ(api.export_results(true, test::long_deadline()).status, 503);
}

// Sends 500 failing requests in a row and counts the lines written to standard error. Capturing
// starts before the first request, because that one is expected to write the line that later ones
// leave out.
TEST(ApiStorageFailure, AnOutageDoesNotFloodTheLog) {
    UnreachableStore store;
    LeaderboardService service(store);
    RateLimiter limiter(0, std::chrono::minutes(1));
    LeaderboardApi api(service, limiter);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 500; ++i) {
        ASSERT_EQ(api.get_ranking("single", std::nullopt, test::long_deadline()).status, 503);
    }
    const std::string log = testing::internal::GetCapturedStderr();
    // One line per 10 s at most; the bound leaves room for an interval ending mid-loop.
    EXPECT_LE(std::count(log.begin(), log.end(), '\n'), 2) << log;
}

// A limit kept in a database that has gone away.
class UnreachableLimiter : public ISubmitLimiter {
  public:
    // Throwing is different from returning false: false would mean that the client used up its
    // allowance, while this says that the limit could not be checked.
    bool allow(const std::string&, Clock::time_point, Deadline) override {
        throw StoreError("connection lost");
    }
};

// The store works here and only the limiter fails. The submission must still be refused with 503,
// since accepting it unchecked would lift the limit for as long as the outage lasts.
TEST(ApiStorageFailure, UnreachableLimitRefusesWithServiceUnavailable) {
    test::TempDir dir;
    auto store = open_submission_store((dir.path() / "limit.db").string());
    LeaderboardService service(*store);
    UnreachableLimiter limiter;
    LeaderboardApi api(service, limiter);
    const ApiReply posted =
        api.post_submission(R"({"cpu_name":"R","score":10,"threads":1,"type":"single"})", "a", {},
                            test::long_deadline());
    EXPECT_EQ(posted.status, 503);
    EXPECT_EQ(Json::parse(posted.body)["error"], "storage unavailable");
    EXPECT_EQ(api.get_ranking("single", std::nullopt, test::long_deadline()).body,
              R"({"leaderboard":[]})")
        << "nothing stored";
}

// A bounded randomized run over the body parser and validator: mutations of valid bodies
// and random bytes. Every answer must be one of the documented ones and the store must hold
// exactly the submissions that were acknowledged.
TEST(ApiFuzz, RandomBodiesAlwaysGetADocumentedAnswer) {
    test::TempDir dir;
    auto store = open_submission_store((dir.path() / "fuzz.db").string());
    LeaderboardService service(*store, SubmitPolicy{1, 0, 100.0, 16, 48, 0});
    RateLimiter limiter(0, std::chrono::minutes(1));
    LeaderboardApi api(service, limiter);

    // Three acceptable submissions and one valid JSON text that is not an object, so that
    // mutations start near the boundary between accepted and refused bodies.
    const std::vector<std::string> seeds = {
        R"({"cpu_name":"Ryzen 9 7950X","score":1342,"threads":1,"type":"single"})",
        R"({"cpu_name":"Xeon","score":98000,"threads":64,"type":"multi"})",
        R"({"cpu_name":"\u00e9\ud83d\ude80","score":300000,"threads":2,"type":"multi"})",
        R"([{"a":[1,2,{"b":null}]},true,false,-0.5e-7])",
    };
    // Mostly characters with a meaning in JSON, so edits often stay close to valid syntax. The
    // last ones are control characters, the two bytes of one UTF-8 letter, which may be inserted
    // separately, and a byte that never occurs in UTF-8.
    const std::string alphabet = "{}[]\":,0123456789-+.eE \\u\"truefalsnl\x01\x7f\xc3\xa9\xff";
    // A fixed seed makes a build repeat the same sequence of bodies, so a failing one comes up
    // again. How far the sequence gets depends on the machine, as the loop stops after three
    // seconds or 200000 bodies.
    std::mt19937 rng(20241215);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int accepted = 0;
    int iterations = 0;
    while (std::chrono::steady_clock::now() < deadline && iterations < 200000) {
        ++iterations;
        std::string body = seeds[rng() % seeds.size()];
        const int edits = 1 + static_cast<int>(rng() % 6);
        // Erasing can leave the body empty. The loop then stops, because the modulo by body.size()
        // below would divide by zero.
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
                    // Removes one to four bytes; erase stops at the end of the string, so a count
                    // that reaches too far is harmless.
                    body.erase(at, 1 + rng() % 4);
                    break;
                default:
                    // Repeats up to 15 bytes of the body at another place. substr returns a copy,
                    // so the insertion does not read from the string it is changing.
                    body.insert(at, body.substr(rng() % body.size(), rng() % 16));
                    break;
            }
        }
        // About one body in fifty is replaced altogether by 0 to 63 random bytes, so an empty body
        // is among the inputs.
        if (rng() % 50 == 0) {
            body.assign(rng() % 64, '\0');
            for (char& c : body) {
                c = static_cast<char>(rng());
            }
        }
        const ApiReply reply = api.post_submission(body, "fuzzer", {}, test::long_deadline());
        // The bodies are far too small for 413 and the limiter refuses nothing, so only 200 and
        // 400 are left as proper answers.
        ASSERT_TRUE(reply.status == 200 || reply.status == 400) << body;
        // With exceptions turned off, a malformed answer becomes a discarded value that is not an
        // object. The next check then fails and prints the body that caused it, where an exception
        // would lose it.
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
    // More entries are requested than the loop can ever produce, so the list is not cut short.
    // Equal counts mean that no acknowledged submission was lost and no refused one was stored.
    EXPECT_EQ(store->recent(1000000, test::long_deadline()).size(),
              static_cast<std::size_t>(accepted));
    // Keeps the test from passing after hardly any bodies, for example if each call became very
    // slow.
    EXPECT_GT(iterations, 1000);
    std::cout << "fuzz: " << iterations << " bodies, " << accepted << " accepted\n";
}

}  // namespace
}  // namespace quilvane
