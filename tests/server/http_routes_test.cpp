/*
 * Sends requests straight to the routing layer, with no socket between, and checks the status, a
 * piece of the body and the allowed methods. The routes sit on an API object, which sits on a
 * service over a real store in a temporary directory. All route cases share that store and run in
 * order, so the submission made first is the result 1 that later cases read. Query decoding is
 * tested apart, without a store.
 */
#include "server/http/http_routes.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "server/store/submission_store.h"
#include "test_support.h"

namespace quilvane {
namespace {

// An absent parameter gives nullopt, while "type" and "type=" both give an empty text. The name
// must match whole, so "types" does not count. The value runs from the first equals sign and is
// then decoded: %27 becomes a quote, %20 and + become blanks, and the malformed %zz and %4 stay as
// written.
TEST(QueryParameter, FindsTheFirstValueDecoded) {
    struct Case {
        std::string query;
        std::optional<std::string> type;
    };
    const std::vector<Case> cases = {
        {"type=single", "single"},
        {"a=1&type=multi&type=single", "multi"},
        {"type=", ""},
        {"type", ""},
        {"kind=single", std::nullopt},
        {"", std::nullopt},
        {"types=single", std::nullopt},
        {"type=single%27%20OR%201=1", "single' OR 1=1"},
        {"type=a+b", "a b"},
        {"type=%zz%4", "%zz%4"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(query_parameter(c.query, "type"), c.type) << c.query;
    }
}

TEST(HttpRoutes, SendsEachRequestToItsAnswer) {
    // Locals are destroyed in reverse order, so the directory object outlives the store whose file
    // lies in it.
    test::TempDir dir;
    auto store = open_submission_store((dir.path() / "routes.db").string());
    // Under this policy one submission is enough to rank a processor: the second case already
    // finds R on the leaderboard.
    LeaderboardService service(*store, SubmitPolicy{1, 0, 100.0, 16, 48, 0});
    RateLimiter limiter(0, std::chrono::minutes(1));
    LeaderboardApi api(service, limiter);
    HttpRoutes routes(api);
    struct Case {
        std::string method;
        std::string target;
        std::string body;
        int status;
        std::string body_contains;
        std::string allow = "";  // named only by a 405
    };
    // The first case must stay first, since it stores the only result; /result/2 is 404 for that
    // reason. It gives no score_version, so R shows under version=unversioned and the plain
    // type=single ranking is empty. An export date is checked before it is looked up: 2026-02-30
    // has the right shape but is no day, hence 400, while 2001-01-01 is a real day without an
    // export, hence 404.
    const std::vector<Case> cases = {
        {"POST", "/api.php", R"({"cpu_name":"R","score":10,"threads":1,"type":"single"})", 200,
         R"({"id":1,"ok":true,"url":"/result/1"})"},
        {"GET", "/api.php?type=single&version=unversioned", "", 200, R"("cpu":"R")"},
        {"HEAD", "/api.php?type=single&version=unversioned", "", 200, R"("cpu":"R")"},
        {"GET", "/api.php?type=single", "", 200, R"({"leaderboard":[]})"},
        {"GET", "/api.php?type=single&version=9", "", 400, "version must be"},
        {"GET", "/api.php?result=1", "", 200, R"("cpu_name":"R")"},
        {"HEAD", "/api.php?result=1", "", 200, R"("cpu_name":"R")"},
        {"GET", "/result/1", "", 200, "RESULT 1"},
        {"HEAD", "/result/1", "", 200, "RESULT 1"},
        {"GET", "/result/2", "", 404, "No such result."},
        {"GET", "/result", "", 404, "not found"},
        {"POST", "/result/1", "", 405, "only GET", "GET, HEAD"},
        {"GET", "/processor?name=R", "", 200, "<h2>SINGLE-CORE &middot; UNVERSIONED</h2>"},
        {"HEAD", "/processor?name=R", "", 200, "<h2>SINGLE-CORE &middot; UNVERSIONED</h2>"},
        {"GET", "/processor", "", 400, "name must be a processor name"},
        {"GET", "/compare?a=1&b=1", "", 200, "RESULT 1 AND RESULT 1"},
        {"GET", "/compare?cpu=R&cpu=S", "", 200, "TWO PROCESSORS"},
        {"GET", "/compare?a=1", "", 400, "compare two results"},
        {"POST", "/compare", "", 405, "only GET", "GET, HEAD"},
        {"GET", "/?os=beos", "", 400, "os must be"},
        {"DELETE", "/processor?name=R", "", 405, "only GET", "GET, HEAD"},
        {"GET", "/export.csv", "", 200, "\r\n1,"},
        {"HEAD", "/export.csv", "", 200, "\r\n1,"},
        {"PUT", "/export.csv", "", 405, "only GET", "GET, HEAD"},
        {"GET", "/export.json", "", 200, R"([{"busy":false)"},
        {"HEAD", "/export.json", "", 200, R"([{"busy":false)"},
        {"POST", "/export.json", "", 405, "only GET", "GET, HEAD"},
        {"GET", "/export/schema", "", 200, "<td>score_version</td>"},
        {"GET", "/export/schema.json", "", 200, R"("name":"score_version")"},
        {"POST", "/export/schema", "", 405, "only GET", "GET, HEAD"},
        {"GET", "/export/2001-01-01.csv", "", 404, "no export is kept for that day"},
        {"GET", "/export/2026-13-01.csv", "", 400, "YYYY-MM-DD.csv"},
        {"GET", "/export/2026-02-30.json", "", 400, "YYYY-MM-DD.csv"},
        {"GET", "/export/2026-1-018.json", "", 400, "YYYY-MM-DD.csv"},
        {"GET", "/export/+026-12-18.csv", "", 400, "YYYY-MM-DD.csv"},
        {"GET", "/export/20261218.csv", "", 400, "YYYY-MM-DD.csv"},
        {"GET", "/export/.csv", "", 400, "YYYY-MM-DD.csv"},
        {"GET", "/export/2026-12-18.txt", "", 404, "not found"},
        {"GET", "/export/", "", 404, "not found"},
        {"GET", "/?version=unversioned", "", 200, "<strong>unversioned</strong>"},
        {"GET", "/api.php", "", 400, "type must be single or multi"},
        {"GET", "/?x=1", "", 200, "<!DOCTYPE html>"},
        {"HEAD", "/", "", 200, "<!DOCTYPE html>"},
        {"DELETE", "/api.php", "", 405, "only GET and POST", "GET, HEAD, POST"},
        {"PUT", "/api.php", "", 405, "only GET and POST", "GET, HEAD, POST"},
        {"POST", "/", "", 405, "only GET", "GET, HEAD"},
        {"OPTIONS", "/", "", 405, "only GET", "GET, HEAD"},
        {"head", "/", "", 405, "only GET", "GET, HEAD"},
        {"GET", "/api.php/", "", 404, "not found"},
        {"GET", "/../etc/passwd", "", 404, "not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method + " " + c.target);
        const ApiReply reply =
            routes.answer(c.method, c.target, c.body, "10.0.0.1", test::long_deadline());
        EXPECT_EQ(reply.status, c.status);
        // An export's body is a file, sent as it is read.
        const std::string body =
            reply.body_file.empty() ? reply.body : test::read_file(reply.body_file);
        // Only a fragment is looked for, so the rest of a page may change freely. HEAD cases
        // expect the same text as GET, because at this layer the reply still carries its body.
        EXPECT_NE(body.find(c.body_contains), std::string::npos) << body;
        // Compared in every case, so the empty default also demands that replies other than 405
        // name no allowed methods.
        EXPECT_EQ(reply.allow, c.allow);
    }
}

}  // namespace
}  // namespace quilvane
