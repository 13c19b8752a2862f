/*
 * Checks, without a server, how leaderboard texts are built and read: request paths and submission
 * bodies on the way out, rankings and submission answers on the way back. check_submission_answer
 * turns an accepted answer into a SubmissionReceipt, from which result_page_url derives the page
 * to offer. Complete bodies are compared as whole strings, so key order, spacing and number format
 * are all fixed here. Several failures are compared by their exact exception text, because the
 * client copies that text into its status.
 */
#include "leaderboard/leaderboard_protocol.h"

#include "contract/result_record.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace quilvane {
namespace {

using nlohmann::json;

struct NumberCase {
    const char* json_text;
    std::int32_t expected;
};

TEST(LeaderboardProtocol, NumbersConvertLeniently) {
    // Fractions are cut toward zero, so -3.7 gives -3. Values out of range wrap instead of
    // failing: -2147483649.25 is cut to -2147483649, and adding 2^32 gives 2147483647. The minimum
    // is written as -2147483647 - 1 because the literal 2147483648 is already too large for 32
    // bits before the minus applies.
    const NumberCase cases[] = {
        {"1234", 1234},
        {"-17", -17},
        {"1234.9", 1234},
        {"-3.7", -3},
        {"0.999", 0},
        {"true", 1},
        {"false", 0},
        {"2147483647", 2147483647},
        {"2147483648", -2147483647 - 1},  // low 32 bits
        {"4294967297", 1},
        {"-4294967297", -1},
        {"18446744073709551615", -1},  // unsigned 64-bit
        {"4294967297.5", 1},           // a fraction beyond the range: truncated, then low bits
        {"-2147483649.25", 2147483647},
        {"1e300", 0},  // a multiple of 2^32
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.json_text);
        EXPECT_EQ(lenient_int32(json::parse(c.json_text)), c.expected);
    }
}

// Leniency ends at numbers and booleans: a numeric string such as "12" is refused, not converted.
TEST(LeaderboardProtocol, NonNumbersFailWithTheLibrarysTypeError) {
    const std::pair<const char*, const char*> cases[] = {
        {"null", "type must be number, but is null"},
        {"\"12\"", "type must be number, but is string"},
        {"[1]", "type must be number, but is array"},
        {"{}", "type must be number, but is object"},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        try {
            lenient_int32(json::parse(text));
            // Reached when the call returns normally. It records a failure and does not throw, so
            // the catch below cannot swallow it.
            ADD_FAILURE() << "no exception";
        } catch (const json::type_error& error) {
            EXPECT_EQ(std::string(error.what()),
                      std::string("[json.exception.type_error.302] ") + message);
        }
    }
}

TEST(LeaderboardProtocol, RankingPathCarriesTheTypeText) {
    EXPECT_EQ(ranking_path(BenchMode::single), "/api.php?type=single");
    EXPECT_EQ(ranking_path(BenchMode::multi), "/api.php?type=multi");
}

// The rows stay in the order of the answer, and the order of keys inside a row does not matter.
// The second row also shows the lenient conversion at work: runs 1.5 becomes 1 and avg_score true
// becomes 1.
TEST(LeaderboardProtocol, RankingRowsKeepTheirOrderAndIgnoreOtherKeys) {
    const auto rows =
        parse_ranking(R"({"extra":1,"leaderboard":[{"cpu":"B","avg_score":10,"runs":2,"rank":9},)"
                      R"({"runs":1.5,"avg_score":true,"cpu":"A"}]})");
    EXPECT_EQ(rows, (std::vector<LeaderboardEntry>{{"B", 10, 2}, {"A", 1, 1}}));
}

// A null document, an absent key, a null value and an empty array all mean no rows and not an
// error. Whitespace around the document is accepted.
TEST(LeaderboardProtocol, MissingOrNullRankingIsEmpty) {
    for (const char* body : {"null", "{}", R"({"leaderboard":null})", R"({"leaderboard":[]})",
                             " \n{\"other\":[1]} "}) {
        SCOPED_TRACE(body);
        EXPECT_TRUE(parse_ranking(body).empty());
    }
}

// A missing field reads as null, so leaving out runs gives the "is null" message. Nothing is
// skipped or defaulted: one unfit row fails the whole ranking. A top-level array fails earlier, on
// the lookup of the leaderboard key, hence the different error number 305.
TEST(LeaderboardProtocol, RankingThatDoesNotFitFailsWithTheLibrarysMessage) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"leaderboard":[{"cpu":"A","avg_score":1}]})",
         "[json.exception.type_error.302] type must be number, but is null"},
        {R"({"leaderboard":[{"cpu":1,"avg_score":1,"runs":1}]})",
         "[json.exception.type_error.302] type must be string, but is number"},
        {R"({"leaderboard":[{"avg_score":1,"runs":1}]})",
         "[json.exception.type_error.302] type must be string, but is null"},
        {R"({"leaderboard":[{"cpu":"A","avg_score":"9","runs":1}]})",
         "[json.exception.type_error.302] type must be number, but is string"},
        {R"([])",
         "[json.exception.type_error.305] cannot use operator[] with a string argument "
         "with array"},
    };
    for (const auto& [body, message] : cases) {
        SCOPED_TRACE(body);
        try {
            parse_ranking(body);
            ADD_FAILURE() << "no exception";
        } catch (const json::exception& error) {
            EXPECT_EQ(std::string(error.what()), message);
        }
    }
}

// Comments and trailing commas are refused as well, even where the ranking before them is
// complete.
TEST(LeaderboardProtocol, SyntaxErrorsFailStrictly) {
    for (const char* body :
         {"<html>busy</html>", "", "{\"leaderboard\":[]} // note", "{\"leaderboard\":[],}"}) {
        SCOPED_TRACE(body);
        EXPECT_THROW(parse_ranking(body), json::parse_error);
    }
}

// Without details the body holds just the four basic keys: cpu_name, score, threads and type.
RunSubmission bare(const std::string& cpu, BenchMode type, std::int32_t score,
                   std::int32_t threads) {
    return RunSubmission{cpu, type, score, threads, std::nullopt};
}

TEST(LeaderboardProtocol, SubmissionIsCompactWithSortedKeys) {
    EXPECT_EQ(
        submission_body(bare("Intel \"Core\" \\ i9\x01 é", BenchMode::multi, 1342, 16)),
        R"({"cpu_name":"Intel \"Core\" \\ i9\u0001 é","score":1342,"threads":16,"type":"multi"})");
    EXPECT_EQ(submission_body(bare("", BenchMode::single, -5, 1)),
              R"({"cpu_name":"","score":-5,"threads":1,"type":"single"})");
}

TEST(LeaderboardProtocol, FullRecordIsCompactWithAllKeysSorted) {
    // Filled by position, from score_version to os_name; the expected body below shows which key
    // each value ends up under. The object is not const because the second half of the test
    // changes three fields and sends it again.
    SubmissionDetails details{2,
                              "2.0+3.gabc",
                              86.8,
                              true,
                              "0123456789abcdef0123456789abcdef",
                              16,
                              8,
                              "Windows 11 \"Pro\" 23H2"};
    EXPECT_EQ(submission_body(RunSubmission{"Ryzen é", BenchMode::multi, 3456, 16, details}),
              R"({"cpu_name":"Ryzen é","logical_processors":16,)"
              R"("machine_id":"0123456789abcdef0123456789abcdef",)"
              R"("os_name":"Windows 11 \"Pro\" 23H2","physical_cores":8,)"
              R"("program_version":"2.0+3.gabc","score":3456,"score_version":2,"threads":16,)"
              R"("time_seconds":86.8,"type":"multi","valid":true})");
    // Without a machine id the key is left out rather than sent empty; a time
    // that is not finite goes as 0.0, not as null.
    details.machine_id.clear();
    details.valid = false;
    details.time_seconds = std::numeric_limits<double>::infinity();
    EXPECT_EQ(submission_body(RunSubmission{"C", BenchMode::single, 1, 1, details}),
              R"({"cpu_name":"C","logical_processors":16,"os_name":"Windows 11 \"Pro\" 23H2",)"
              R"("physical_cores":8,"program_version":"2.0+3.gabc","score":1,"score_version":2,)"
              R"("threads":1,"time_seconds":0.0,"type":"single","valid":false})");
}

TEST(LeaderboardProtocol, SubmissionCarriesTheLoadOnlyWhenMeasured) {
    struct Case {
        std::optional<double> other_load_percent;
        bool busy;
        const char* load_keys;  // between os_name and physical_cores
    };
    // The third case sets busy to true without a measured load, and neither key may appear: busy
    // has no meaning of its own without the percentage.
    const Case cases[] = {
        {48.5, true, R"("other_load_percent":48.5,)"},
        {0.25, false, R"("other_load_percent":0.25,)"},
        {std::nullopt, true, ""},
    };
    for (const Case& c : cases) {
        SubmissionDetails details{2, "v", 1.5, true, "", 2, 2, "L"};
        details.other_load_percent = c.other_load_percent;
        details.busy = c.busy;
        // Both optional keys have to land at their sorted places, busy in front of cpu_name and
        // the load after os_name. For the second case the body starts with "busy":false and later
        // has "other_load_percent":0.25.
        const std::string busy =
            c.other_load_percent ? (c.busy ? R"("busy":true,)" : R"("busy":false,)") : "";
        EXPECT_EQ(submission_body(RunSubmission{"C", BenchMode::single, 7, 1, details}),
                  "{" + busy + R"("cpu_name":"C","logical_processors":2,"os_name":"L",)" +
                      c.load_keys +
                      R"("physical_cores":2,"program_version":"v","score":7,)"
                      R"("score_version":2,"threads":1,"time_seconds":1.5,"type":"single",)"
                      R"("valid":true})");
    }
}

// An emulated run says so; a native one sends no key, as before the key existed.
TEST(LeaderboardProtocol, SubmissionNamesAnEmulatedRunOnly) {
    SubmissionDetails details{2, "v", 1.5, true, "", 2, 2, "L"};
    const std::string native =
        submission_body(RunSubmission{"C", BenchMode::single, 7, 1, details});
    EXPECT_EQ(native.find("emulated"), std::string::npos) << native;
    // Until here the field has its default, since the braces above do not set it; the missing key
    // shows that this default means a native run.
    details.emulated = true;
    EXPECT_EQ(submission_body(RunSubmission{"C", BenchMode::single, 7, 1, details}),
              R"({"cpu_name":"C","emulated":true,"logical_processors":2,"os_name":"L",)"
              R"("physical_cores":2,"program_version":"v","score":7,)"
              R"("score_version":2,"threads":1,"time_seconds":1.5,"type":"single",)"
              R"("valid":true})");
}

// Every field of the record's table, and nothing else, when the run has them all: a field
// added to the table without its value here, or sent without its row there, fails.
TEST(LeaderboardProtocol, ACompleteRecordSendsEveryFieldOfTheTableInSortedOrder) {
    // The machine id must not be empty and the load must be set, since either key would otherwise
    // be left out and the comparison with the table would fail.
    SubmissionDetails details{2, "2.1", 12.5, true, "id-1", 8, 4, "Linux 6.1"};
    details.other_load_percent = 130.5;
    details.busy = true;
    details.emulated = true;
    const std::string body =
        submission_body(RunSubmission{"Core", BenchMode::multi, 24000, 8, details});
    EXPECT_EQ(body, R"({"busy":true,"cpu_name":"Core","emulated":true,"logical_processors":8,)"
                    R"("machine_id":"id-1","os_name":"Linux 6.1","other_load_percent":130.5,)"
                    R"("physical_cores":4,"program_version":"2.1","score":24000,"score_version":2,)"
                    R"("threads":8,"time_seconds":12.5,"type":"multi","valid":true})");
    // Sets compare the key names regardless of order; the order itself is fixed by the string
    // comparison above. A mismatch in either direction makes the two sets differ.
    std::set<std::string> sent;
    const json parsed = json::parse(body);
    for (const auto& item : parsed.items()) {
        sent.insert(item.key());
    }
    std::set<std::string> table;
    for (const RecordFieldInfo& info : kRecordFields) {
        table.insert(std::string(info.key));
    }
    EXPECT_EQ(sent, table);
}

TEST(LeaderboardProtocol, SubmissionOfInvalidUtf8FailsWithTheLibrarysTypeError) {
    try {
        // 0xFF cannot occur in UTF-8. It follows the four bytes of "AMD ", which gives index 4 in
        // the message.
        submission_body(bare("AMD \xff", BenchMode::single, 1, 1));
        ADD_FAILURE() << "no exception";
    } catch (const json::type_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "[json.exception.type_error.316] invalid UTF-8 byte at index 4: 0xFF");
    }
}

// A receipt from plain values; a null `url` stands for none.
SubmissionReceipt receipt(std::optional<std::int64_t> id, const char* url) {
    SubmissionReceipt r;
    r.id = id;
    if (url != nullptr) {
        r.url = url;
    }
    return r;
}

TEST(LeaderboardProtocol, AcceptedAnswerGivesTheRecordsIdAndUrlWhenItHasThem) {
    struct Case {
        const char* body;
        std::optional<std::int64_t> id;
        const char* url;
    };
    // The order of keys does not matter, and a url is stored as received, whether path or full
    // address. The id is read strictly, unlike scores: 8.5 is dropped and not cut to 8.
    const std::vector<Case> cases = {
        {R"({"ok":true})", std::nullopt, nullptr},
        {R"({"ok":true,"id":7,"url":"/result/7"})", 7, "/result/7"},
        {R"({"url":"https://b.example/result/9","id":9,"ok":true})", 9,
         "https://b.example/result/9"},
        {R"({"ok":true,"id":8})", 8, nullptr},
        // Wrong types are not the record's: left out, the submission still counts.
        {R"({"ok":true,"id":"8","url":5})", std::nullopt, nullptr},
        {R"({"ok":true,"id":8.5,"url":null})", std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(check_submission_answer(c.body), receipt(c.id, c.url));
    }
}

TEST(LeaderboardProtocol, ResultPageIsOnlyAnHttpAddressOnTheServiceOrGivenWhole) {
    // Port 443 is the https default and is left out of the address, while 8443 is kept. The IPv6
    // host ::1 needs square brackets, or its colons could not be told from the one before the
    // port.
    const LeaderboardEndpoint board{"board.example", 443, ""};
    const LeaderboardEndpoint local{"::1", 8443, ""};
    struct Case {
        std::optional<std::int64_t> id;
        const char* url;
        const LeaderboardEndpoint* server;
        const char* expected;
    };
    // A path is joined to the server, and a full http or https address passes unchanged, even on
    // another host or in capitals. The refused urls come without an id, so the result is empty;
    // the last case has id 3 and falls back to /result/3.
    const std::vector<Case> cases = {
        {7, "/result/7", &board, "https://board.example/result/7"},
        {7, "/result/7", &local, "https://[::1]:8443/result/7"},
        {std::nullopt, "https://mirror.example/result/7", &board,
         "https://mirror.example/result/7"},
        {std::nullopt, "HTTP://Board.example/r/7", &board, "HTTP://Board.example/r/7"},
        {7, nullptr, &board, "https://board.example/result/7"},
        {std::nullopt, nullptr, &board, ""},
        // Never another scheme, a host-relative "//", a bare word or a text
        // that would split or drive a terminal; the id still gives the page.
        {std::nullopt, "file:///etc/passwd", &board, ""},
        {std::nullopt, "javascript:alert(1)", &board, ""},
        {std::nullopt, "//evil.example/x", &board, ""},
        {std::nullopt, "result/7", &board, ""},
        {std::nullopt, "https://", &board, ""},
        {std::nullopt, "/result/7 --new-window", &board, ""},
        {std::nullopt, "/result/7\x1b]0;x\x07", &board, ""},
        {3, "calc.exe", &board, "https://board.example/result/3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url == nullptr ? "(no url)" : c.url);
        EXPECT_EQ(result_page_url(receipt(c.id, c.url), *c.server), c.expected);
    }
}

// An object without ok is a rejection, and the key is case-sensitive, so OK does not count. The
// message quotes the body unchanged.
TEST(LeaderboardProtocol, OnlyAnObjectWithOkTrueIsAccepted) {
    EXPECT_NO_THROW(check_submission_answer(R"({"ok":true,"id":7})"));
    for (const char* body : {R"({"ok":false})", "[]", "{}", "null", "true", R"({"OK":true})"}) {
        SCOPED_TRACE(body);
        try {
            check_submission_answer(body);
            // The library's exceptions do not derive from std::runtime_error, so a type error here
            // would escape this catch and fail the test.
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), std::string("Server rejected: ") + body);
        }
    }
}

// An ok that is present but not a boolean is a type error and not a rejection, and this includes
// null. The number 1 is not taken for true, although scores accept true as 1.
TEST(LeaderboardProtocol, OkOfAnotherTypeFailsWithTheLibrarysTypeError) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"ok":1})", "number"}, {R"({"ok":"true"})", "string"}, {R"({"ok":null})", "null"}};
    for (const auto& [body, type_name] : cases) {
        SCOPED_TRACE(body);
        try {
            check_submission_answer(body);
            ADD_FAILURE() << "no exception";
        } catch (const json::type_error& error) {
            EXPECT_EQ(std::string(error.what()),
                      std::string("[json.exception.type_error.302] type must be boolean, but is ") +
                          type_name);
        }
    }
    EXPECT_THROW(check_submission_answer("<html>"), json::parse_error);
}

TEST(LeaderboardProtocol, AnAnswerThatIsNotJsonIsDescribed) {
    // Leading whitespace is skipped to tell the kind of text but still counts as bytes: the HTML
    // case has 26 with its first newline. A body of whitespace alone is called empty, and a single
    // byte gets the singular form.
    const std::pair<std::string, std::string> cases[] = {
        {"", "the server's answer is empty"},
        {" \r\n", "the server's answer is empty"},
        {"\n<!DOCTYPE html><p>502</p>", "the server's answer is not JSON (HTML, 26 bytes)"},
        {"{\"ok\":tr", "the server's answer is not JSON (JSON cut short or damaged, 8 bytes)"},
        {"x", "the server's answer is not JSON (text, 1 byte)"},
    };
    for (const auto& [body, message] : cases) {
        EXPECT_EQ(not_json_message(body), message) << body;
    }
}

}  // namespace
}  // namespace quilvane
