/*
 * Drives LeaderboardClient against a scripted FakeLeaderboard and checks the lists, status texts
 * and result page it leaves behind. A test scripts a reply per request line, starts a fetch or
 * submission, which runs on a worker, and waits for the worker before it reads the client's public
 * fields. An accepted submission goes on to fetch the list of its own type, so tests that expect
 * acceptance script two replies. The two parameterized suites cover one outcome per case; the
 * other tests cover exact bytes, requests running side by side, abandoning, joining and a thread
 * that cannot start.
 */
#include "leaderboard/leaderboard_client.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_leaderboard.h"

namespace quilvane {
namespace {

using test::FakeLeaderboard;
using test::kGetMulti;
using test::kGetSingle;
using test::kPost;

using Entries = std::vector<LeaderboardEntry>;

const Entries kPrevious{{"Previous CPU", 999, 9}};
const char* const kRows = R"({"leaderboard":[{"cpu":"Fast CPU","avg_score":2000,"runs":3},)"
                          R"({"cpu":"Slow CPU","avg_score":1234.9,"runs":1}]})";
// The second average arrives as 1234.9, so this comparison also checks that the fraction is cut
// off: 1234, not 1235.
const Entries kRowEntries{{"Fast CPU", 2000, 3}, {"Slow CPU", 1234, 1}};

// Declaration order matters: server is built from trust, and client from server.endpoint().
// Destruction runs in reverse, so the client goes while the server still exists.
class LeaderboardClientTest : public testing::Test {
  protected:
    test::TestTrust trust;
    FakeLeaderboard server{trust};
    LeaderboardClient client{server.endpoint()};

    // Runs one request to its end.
    void fetch(BenchMode type) {
        client.start_fetch(type);
        // start_fetch may return while the request is still running; after this wait the caller
        // can read the lists and texts without a lock.
        client.stop_all();
    }
    void submit(const std::string& cpu, BenchMode type, std::int32_t score, std::int32_t threads) {
        client.start_submit(cpu, type, score, threads);
        client.stop_all();
    }
    // Fills both lists with rows no reply contains, so a kept list can be told from a replaced
    // one. It writes the fields without a lock and therefore has to run before a request starts.
    void preset(const std::string& fetch_error) {
        client.single_entries = kPrevious;
        client.multi_entries = kPrevious;
        client.fetch_error = fetch_error;
    }
};

// One scripted answer to a fetch and the state it must leave. Where expected_entries is kPrevious
// the old list was kept; an empty expected_error means the earlier text was cleared.
struct FetchCase {
    const char* name;
    test::ScriptedReply reply;
    Entries expected_entries;
    std::string expected_error;
};

// GoogleTest finds this overload through the parameter's namespace and prints the case name;
// without it the struct would appear as raw bytes.
void PrintTo(const FetchCase& c, std::ostream* os) {
    *os << c.name;
}

class LeaderboardFetch : public LeaderboardClientTest,
                         public testing::WithParamInterface<FetchCase> {};

// Starting from an old error and old rows makes both outcomes visible. Success has to clear the
// error and replace the list, even with an empty one; failure has to overwrite the error and leave
// the list. The multi list is compared too, because a single fetch must not touch it.
TEST_P(LeaderboardFetch, ReplacesTheListOrKeepsItAndShowsTheError) {
    const FetchCase& c = GetParam();
    server.answer(kGetSingle, c.reply);
    preset("an earlier failure");
    fetch(BenchMode::single);
    EXPECT_EQ(client.copy_fetch_error(), c.expected_error);
    EXPECT_EQ(client.single_entries, c.expected_entries);
    EXPECT_EQ(client.multi_entries, kPrevious);
    EXPECT_EQ(client.in_flight.load(), 0);
}

const char* const kHtml = "<html><body>Service busy</body></html>";
const std::string kCutOff = "{\"leaderboard\":[{\"cpu\":\"Fa";

// Promises 500 body bytes but delivers the 26 of kCutOff, which is why the raw reply is written by
// hand. The expected error speaks of damaged JSON with 26 bytes, so the client judges what arrived
// instead of reporting a transport failure.
test::ScriptedReply cut_off_reply() {
    test::ScriptedReply reply;
    reply.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n" + kCutOff;
    return reply;
}

// An absent or null list counts as an empty ranking and removes the old rows, whereas one row
// without a field fails the whole answer. The 503 case carries valid rows to show that the HTTP
// status decides before the body does.
INSTANTIATE_TEST_SUITE_P(
    Cases, LeaderboardFetch,
    testing::Values(
        FetchCase{"rows", test::http_reply(200, kRows), kRowEntries, ""},
        FetchCase{"empty_list", test::http_reply(200, R"({"leaderboard":[]})"), {}, ""},
        FetchCase{"json_null", test::http_reply(200, "null"), {}, ""},
        FetchCase{"no_leaderboard_key", test::http_reply(200, R"({"status":"fine"})"), {}, ""},
        FetchCase{"row_without_runs",
                  test::http_reply(200, R"({"leaderboard":[{"cpu":"A","avg_score":1}]})"),
                  kPrevious, "[json.exception.type_error.302] type must be number, but is null"},
        FetchCase{"html_with_200", test::http_reply(200, kHtml), kPrevious,
                  "the server's answer is not JSON (HTML, 38 bytes)"},
        FetchCase{"empty_body", test::http_reply(200, ""), kPrevious,
                  "the server's answer is empty"},
        FetchCase{"body_cut_off", cut_off_reply(), kPrevious,
                  "the server's answer is not JSON (JSON cut short or damaged, 26 bytes)"},
        FetchCase{"unavailable", test::http_reply(503, kRows), kPrevious, "HTTP 503"},
        FetchCase{"server_error", test::http_reply(500, ""), kPrevious, "HTTP 500"}),
    [](const testing::TestParamInfo<FetchCase>& param_info) {
        // Becomes part of the test's name, so case names have to be unique and made of letters,
        // digits and underscores.
        return std::string(param_info.param.name);
    });

TEST_F(LeaderboardClientTest, TypeSelectsItsOwnList) {
    server.answer(kGetSingle, 200, R"({"leaderboard":[{"cpu":"S","avg_score":1,"runs":1}]})");
    server.answer(kGetMulti, 200, R"({"leaderboard":[{"cpu":"M","avg_score":2,"runs":2}]})");
    preset("");
    // After the multi fetch the single list must still hold kPrevious, and after the single fetch
    // the multi list must still hold M.
    fetch(BenchMode::multi);
    EXPECT_EQ(client.single_entries, kPrevious);
    EXPECT_EQ(client.multi_entries, (Entries{{"M", 2, 2}}));
    fetch(BenchMode::single);
    EXPECT_EQ(client.single_entries, (Entries{{"S", 1, 1}}));
    EXPECT_EQ(client.multi_entries, (Entries{{"M", 2, 2}}));
    EXPECT_EQ(client.copy_entries(BenchMode::single), client.single_entries);
    EXPECT_EQ(client.copy_entries(BenchMode::multi), client.multi_entries);
}

// The refreshed flag fixes both the expected rows and the number of requests: two when true, one
// when false. Cases that leave out expected_url expect no page on offer.
struct SubmitCase {
    const char* name;
    test::ScriptedReply post_reply;
    std::string expected_status;
    bool refreshed;
    // The result page offered afterwards; "{origin}" stands for the server's.
    std::string expected_url = "";
};

void PrintTo(const SubmitCase& c, std::ostream* os) {
    *os << c.name;
}

class LeaderboardSubmit : public LeaderboardClientTest,
                          public testing::WithParamInterface<SubmitCase> {};

// The list reply is scripted for refused submissions too, so an unwanted refresh would succeed and
// show up as new rows and a second request.
TEST_P(LeaderboardSubmit, ChecksTheAnswerAndRefreshesOnlyWhenAccepted) {
    const SubmitCase& c = GetParam();
    server.answer(kPost, c.post_reply);
    server.answer(kGetSingle, 200, kRows);
    preset("an earlier failure");
    submit("Test CPU", BenchMode::single, 1342, 1);
    EXPECT_EQ(client.copy_submit_status(), c.expected_status);
    EXPECT_EQ(client.single_entries, c.refreshed ? kRowEntries : kPrevious);
    EXPECT_EQ(client.multi_entries, kPrevious);
    EXPECT_EQ(client.copy_fetch_error(), "an earlier failure");  // a submission leaves it alone
    std::string url = c.expected_url;
    // Host and port belong to the running fixture, so the table cannot spell them out. 8 is the
    // length of "{origin}"; "{origin}/result/7" becomes the server's https address followed by
    // /result/7.
    if (const auto at = url.find("{origin}"); at != std::string::npos) {
        url.replace(
            at, 8,
            "https://" + server.endpoint().host + ":" + std::to_string(server.endpoint().port));
    }
    EXPECT_EQ(client.copy_result_url(), url);
    EXPECT_EQ(client.copy_status().result_url, url);
    const auto requests = server.server().requests();
    // An ASSERT, because the lines below index into requests and would read past its end if one
    // were absent.
    ASSERT_EQ(requests.size(), c.refreshed ? 2u : 1u);
    EXPECT_EQ(requests[0].request_line(), kPost);
    if (c.refreshed) {
        EXPECT_EQ(requests[1].request_line(), kGetSingle);
    }
}

// Both the HTTP status and the body count: a 500 with ok true is still an error. A refusal is
// quoted as received, down to the trailing newline in no_ok. Without a url the page is built from
// the id, so 12 gives /result/12.
INSTANTIATE_TEST_SUITE_P(
    Cases, LeaderboardSubmit,
    testing::Values(
        SubmitCase{"accepted", test::http_reply(200, R"({"ok":true})"),
                   "Submitted OK (single 1342)", true},
        SubmitCase{"accepted_with_page",
                   test::http_reply(200, R"({"ok":true,"id":7,"url":"/result/7"})"),
                   "Submitted OK (single 1342)", true, "{origin}/result/7"},
        SubmitCase{"accepted_with_id_only", test::http_reply(200, R"({"ok":true,"id":12})"),
                   "Submitted OK (single 1342)", true, "{origin}/result/12"},
        SubmitCase{
            "refused_with_reason",
            test::http_reply(200, R"({"ok":false,"error":"score does not match time_seconds"})"),
            R"(Submit error: Server rejected: {"ok":false,"error":"score does not match time_seconds"})",
            false},
        SubmitCase{"rejected", test::http_reply(200, R"({"ok":false})"),
                   R"(Submit error: Server rejected: {"ok":false})", false},
        SubmitCase{"array", test::http_reply(200, "[]"), "Submit error: Server rejected: []",
                   false},
        SubmitCase{"no_ok", test::http_reply(200, "{\"error\": \"bad\"}\n"),
                   "Submit error: Server rejected: {\"error\": \"bad\"}\n", false},
        SubmitCase{"ok_is_number", test::http_reply(200, R"({"ok":1})"),
                   "Submit error: [json.exception.type_error.302] type must be boolean, but is "
                   "number",
                   false},
        SubmitCase{"html", test::http_reply(200, kHtml),
                   "Submit error: the server's answer is not JSON (HTML, 38 bytes)", false},
        SubmitCase{"server_error", test::http_reply(500, R"({"ok":true})"),
                   "Submit error: HTTP 500", false}),
    [](const testing::TestParamInfo<SubmitCase>& param_info) {
        return std::string(param_info.param.name);
    });

// What the JSON library itself says of a body.
std::string library_parse_error(const std::string& body) {
    try {
        (void)nlohmann::json::parse(body);
    } catch (const nlohmann::json::parse_error& error) {
        return error.what();
    }
    // Lacks the parse_error prefix, so the caller's ASSERT_NE stops the test if a body
    // unexpectedly parses.
    return "(parsed)";
}

// A client asked for the library's own text passes a non-JSON answer's parse
// error on unchanged, for a ranking and for a submission alike.
TEST_F(LeaderboardClientTest, NonJsonAnswersKeepTheLibrarysTextWhenAsked) {
    // The fixture's client is built without the second argument and describes such answers in its
    // own words, as in the HTML case above.
    LeaderboardClient window_client{server.endpoint(), NonJsonAnswer::library_error};
    for (const std::string body : {std::string(kHtml), std::string(""), kCutOff}) {
        SCOPED_TRACE(body);
        const std::string expected = library_parse_error(body);
        ASSERT_NE(expected.find("[json.exception.parse_error."), std::string::npos) << expected;
        server.answer(kGetSingle, 200, body);
        server.answer(kPost, 200, body);
        window_client.start_fetch(BenchMode::single);
        window_client.stop_all();
        EXPECT_EQ(window_client.copy_fetch_error(), expected);
        window_client.start_submit("Test CPU", BenchMode::single, 1342, 1);
        window_client.stop_all();
        EXPECT_EQ(window_client.copy_submit_status(), "Submit error: " + expected);
    }
}

// The refresh counts as part of the submission: its failure lands in the submit status although
// the POST was accepted, and fetch_error stays empty. The two recorded requests show that the 503
// came from the refresh.
TEST_F(LeaderboardClientTest, AcceptedSubmissionWhoseRefreshFailsIsAnError) {
    server.answer(kPost, 200, R"({"ok":true})");
    server.answer(kGetMulti, 503, "");
    preset("");
    submit("Test CPU", BenchMode::multi, 8000, 8);
    EXPECT_EQ(client.copy_submit_status(), "Submit error: HTTP 503");
    EXPECT_EQ(client.multi_entries, kPrevious);
    EXPECT_EQ(client.copy_fetch_error(), "");
    EXPECT_EQ(server.server().requests().size(), 2u);
}

TEST_F(LeaderboardClientTest, ServerReceivesTheSubmissionByteForByte) {
    server.answer(kPost, 200, R"({"ok":true})");
    server.answer(kGetMulti, 200, kRows);
    // The quote and the backslash have to be escaped, while é travels as its plain UTF-8 bytes.
    // The keys are expected in sorted order, not in the order of these arguments.
    submit("AMD Ryzen 9 \"X\" \\ é", BenchMode::multi, 23456, 16);
    EXPECT_EQ(client.copy_submit_status(), "Submitted OK (multi 23456)");
    EXPECT_EQ(client.multi_entries, kRowEntries);
    const auto requests = server.server().requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].body,
              R"({"cpu_name":"AMD Ryzen 9 \"X\" \\ é","score":23456,"threads":16,"type":"multi"})");
    // The line breaks on both sides tie the match to one whole header line, so an added charset
    // parameter would fail it.
    EXPECT_NE(requests[0].head.find("\r\nContent-Type: application/json\r\n"), std::string::npos);
}

TEST_F(LeaderboardClientTest, FullRecordIsSentAndOnlyTheLastAcceptedRunKeepsItsPage) {
    server.answer(kPost, 200, R"({"ok":true,"id":41,"url":"https://board.example/result/41"})");
    server.answer(kGetSingle, 200, kRows);
    // Initialized by position: score version, program version, seconds, validity, machine id,
    // logical processors, physical cores, system name. Swapping two fields of one type in the
    // struct, such as the 8 and the 4, would still compile here but change the meaning.
    const SubmissionDetails details{2, "2.0", 95.5, true, "00ff", 8, 4, "Linux 6.1"};
    client.start_submit(RunSubmission{"CPU", BenchMode::single, 3141, 1, details});
    client.stop_all();
    EXPECT_EQ(client.copy_submit_status(), "Submitted OK (single 3141)");
    EXPECT_EQ(client.copy_result_url(), "https://board.example/result/41");
    const auto requests = server.server().requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].body,
              submission_body(RunSubmission{"CPU", BenchMode::single, 3141, 1, details}));

    // A later submission that fails must not leave the earlier run's page on offer.
    server.answer(kPost, 500, "");
    client.start_submit(RunSubmission{"CPU", BenchMode::single, 3000, 1, details});
    client.stop_all();
    EXPECT_EQ(client.copy_submit_status(), "Submit error: HTTP 500");
    EXPECT_EQ(client.copy_result_url(), "");
}

TEST_F(LeaderboardClientTest, ProcessorNameThatIsNotUtf8IsNeverSent) {
    server.answer(kPost, 200, R"({"ok":true})");
    // 0xC3 opens a two-byte UTF-8 sequence, but the byte after it, at index 5, is an opening
    // parenthesis, 0x28. Building the body fails before anything is sent, so the server records no
    // request.
    submit("Bad \xC3(", BenchMode::single, 1, 1);
    EXPECT_EQ(client.copy_submit_status(),
              "Submit error: [json.exception.type_error.316] invalid UTF-8 byte at index 5: 0x28");
    EXPECT_TRUE(server.server().requests().empty());
}

TEST_F(LeaderboardClientTest, FailedSubmissionBesideSuccessfulFetch) {
    server.answer(kPost, 500, "");
    server.answer(kGetMulti, 200, kRows);
    preset("an earlier failure");
    // Both requests are under way together. The fetch has to clear the old error, and the
    // submission's HTTP 500 must not end up in fetch_error, whichever of them finishes last.
    client.start_submit("Test CPU", BenchMode::single, 10, 1);
    client.start_fetch(BenchMode::multi);
    client.stop_all();
    EXPECT_EQ(client.copy_submit_status(), "Submit error: HTTP 500");
    EXPECT_EQ(client.copy_fetch_error(), "");
    EXPECT_EQ(client.multi_entries, kRowEntries);
}

TEST_F(LeaderboardClientTest, RequestsInProgressAreCountedAndShowSubmitting) {
    server.answer(kPost, 200, R"({"ok":true})");
    server.answer(kGetSingle, 200, kRows);
    server.answer(kGetMulti, 200, kRows);
    // Holding the answers back keeps both requests unfinished while the counters are read. The
    // release has to come before stop_all, which would otherwise wait for answers that are still
    // held.
    server.hold();
    client.start_submit("Test CPU", BenchMode::single, 5, 1);
    client.start_fetch(BenchMode::multi);
    ASSERT_TRUE(server.wait_for_requests(2));
    EXPECT_EQ(client.in_flight.load(), 2);
    EXPECT_EQ(client.copy_submit_status(), "Submitting...");
    EXPECT_EQ(client.workers.size(), 2u);
    server.release();
    client.stop_all();
    EXPECT_EQ(client.in_flight.load(), 0);
    EXPECT_TRUE(client.workers.empty());
    EXPECT_EQ(client.copy_submit_status(), "Submitted OK (single 5)");
    // No single fetch was started here: these rows come from the submission's own refresh.
    EXPECT_EQ(client.single_entries, kRowEntries);
    EXPECT_EQ(client.multi_entries, kRowEntries);
}

TEST_F(LeaderboardClientTest, StopAllWaitsForEveryRequestToEnd) {
    server.answer(kGetSingle, 200, kRows);
    server.answer(kGetMulti, 200, kRows);
    server.hold();
    client.start_fetch(BenchMode::single);
    client.start_fetch(BenchMode::multi);
    client.start_fetch(BenchMode::single);
    ASSERT_TRUE(server.wait_for_requests(3));
    // stop_all blocks this thread, so the release has to come from another one; the 100 ms give
    // stop_all time to start waiting first. The jthread joins itself when the test ends.
    std::jthread releaser([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        server.release();
    });
    client.stop_all();
    EXPECT_EQ(client.in_flight.load(), 0);
    EXPECT_EQ(client.single_entries, kRowEntries);
    EXPECT_EQ(client.multi_entries, kRowEntries);
}

TEST_F(LeaderboardClientTest, AbortAllAbandonsRequestsTheServerNeverAnswers) {
    server.answer(kGetSingle, 200, kRows);
    server.answer(kPost, 200, R"({"ok":true})");
    server.hold();  // never released: only abandoning ends these requests
    client.start_fetch(BenchMode::single);
    client.start_submit("Test CPU", BenchMode::single, 5, 1);
    // Makes sure both requests have reached the server, so that abort_all has to break off real
    // waits for an answer.
    ASSERT_TRUE(server.wait_for_requests(2));
    const auto started = std::chrono::steady_clock::now();
    client.abort_all();
    // Far below the 10 s receive time-out that would end them otherwise.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(client.in_flight.load(), 0);
    EXPECT_TRUE(client.workers.empty());
    EXPECT_TRUE(client.single_entries.empty()) << "nothing half-finished is kept";
    server.release();
}

TEST_F(LeaderboardClientTest, FinishedWorkersAreJoinedWhenTheNextOneStarts) {
    server.answer(kGetSingle, 200, kRows);
    const auto all_finished = [this] {
        const std::lock_guard lock(client.workers_mutex);
        return std::all_of(client.workers.begin(), client.workers.end(),
                           [](const LeaderboardClient::Worker& w) { return w.finished->load(); });
    };
    // Each pass waits for the worker's finished flag, so the next start_fetch has a finished
    // worker to join and remove. The count therefore stays at 1; without that cleanup it would
    // reach 5 in the last pass.
    for (int refresh = 0; refresh < 5; ++refresh) {
        client.start_fetch(BenchMode::single);
        {
            const std::lock_guard lock(client.workers_mutex);
            EXPECT_EQ(client.workers.size(), 1u) << "refresh " << refresh;
        }
        while (!all_finished()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    EXPECT_EQ(client.single_entries, kRowEntries);
}

// Which status text is newer decides what the panel shows.
TEST_F(LeaderboardClientTest, StatusTextsKnowWhichCameLast) {
    server.answer(kPost, 200, R"({"ok":true})");
    server.answer(kGetSingle, 200, kRows);
    submit("Test CPU", BenchMode::single, 5, 1);
    // The submission's refresh has already used the good reply, so this change makes just the
    // separate fetch below fail.
    server.answer(kGetSingle, 500, "");
    fetch(BenchMode::single);
    LeaderboardClient::StatusTexts texts = client.copy_status();
    EXPECT_EQ(texts.submit_status, "Submitted OK (single 5)");
    EXPECT_EQ(texts.fetch_error, "HTTP 500");
    EXPECT_TRUE(texts.fetch_error_is_newer);

    server.answer(kPost, 500, "");
    submit("Test CPU", BenchMode::single, 6, 1);
    texts = client.copy_status();
    EXPECT_EQ(texts.submit_status, "Submit error: HTTP 500");
    EXPECT_FALSE(texts.fetch_error_is_newer);
}

TEST_F(LeaderboardClientTest, DestructionJoinsRequestsStillRunning) {
    server.answer(kGetSingle, 200, kRows);
    server.hold();
    auto other = std::make_unique<LeaderboardClient>(server.endpoint());
    other->start_fetch(BenchMode::single);
    ASSERT_TRUE(server.wait_for_requests(1));
    std::jthread releaser([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        server.release();
    });
    other.reset();  // must wait for the worker, which still uses the client
    // The object is gone and nothing is left to compare, so the test passes by getting here
    // without a crash or a hang.
    SUCCEED();
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kAddressSpaceIsLimitable = false;  // the sanitizers reserve huge mappings
#else
constexpr bool kAddressSpaceIsLimitable = true;
#endif

// Caps the address space just above what the process uses now, so that no new
// thread stack fits.
void leave_no_room_for_threads() {
    // The first number in statm is the program's total size in pages; times the page size it gives
    // the address space in use.
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const auto used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
    // Leaves 2 MiB of headroom: with 100 MiB in use the limit is 102 MiB. The hard limit drops as
    // well, so an unprivileged process cannot undo this; call it just in a process that is about
    // to end.
    const rlimit limit{used + (2u << 20), used + (2u << 20)};
    setrlimit(RLIMIT_AS, &limit);
}

TEST(LeaderboardClientDeathTest, WorkerThatCannotStartLeavesAStatusText) {
    if (!kAddressSpaceIsLimitable) {
        GTEST_SKIP() << "address-space limits do not work under the sanitizers";
    }
    // The fast style forks and runs the statement in the child at once, so the limit set there
    // does not reach the test program itself.
    GTEST_FLAG_SET(death_test_style, "fast");
    // The client is built before the limit, so that the thread starts are what meets it. rfind
    // from position 0 tests for a prefix, leaving the system's reason after it open. The child
    // answers through its exit code, and _Exit ends it without running destructors or exit
    // handlers under the limit.
    EXPECT_EXIT(
        {
            LeaderboardClient client(LeaderboardEndpoint{"127.0.0.1", 9, ""});
            leave_no_room_for_threads();
            client.start_fetch(BenchMode::single);
            client.start_submit("CPU", BenchMode::single, 1, 1);
            const std::string prefix = "Could not start the request: ";
            const bool as_expected =
                client.workers.empty() && client.in_flight.load() == 0 &&
                client.copy_fetch_error().rfind(prefix, 0) == 0 &&
                client.copy_submit_status().rfind("Submit error: " + prefix, 0) == 0;
            std::_Exit(as_expected ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quilvane
