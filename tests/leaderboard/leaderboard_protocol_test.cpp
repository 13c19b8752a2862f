#include "leaderboard/leaderboard_protocol.h"

#include <gtest/gtest.h>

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
            ADD_FAILURE() << "no exception";
        } catch (const json::type_error& error) {
            EXPECT_EQ(std::string(error.what()),
                      std::string("[json.exception.type_error.302] ") + message);
        }
    }
}

TEST(LeaderboardProtocol, RankingPathCarriesTheTypeUnescaped) {
    EXPECT_EQ(ranking_path("single"), "/api.php?type=single");
    EXPECT_EQ(ranking_path("a b&c"), "/api.php?type=a b&c");
}

TEST(LeaderboardProtocol, RankingRowsKeepTheirOrderAndIgnoreOtherKeys) {
    const auto rows =
        parse_ranking(R"({"extra":1,"leaderboard":[{"cpu":"B","avg_score":10,"runs":2,"rank":9},)"
                      R"({"runs":1.5,"avg_score":true,"cpu":"A"}]})");
    EXPECT_EQ(rows, (std::vector<LeaderboardEntry>{{"B", 10, 2}, {"A", 1, 1}}));
}

TEST(LeaderboardProtocol, MissingOrNullRankingIsEmpty) {
    for (const char* body : {"null", "{}", R"({"leaderboard":null})", R"({"leaderboard":[]})",
                             " \n{\"other\":[1]} "}) {
        SCOPED_TRACE(body);
        EXPECT_TRUE(parse_ranking(body).empty());
    }
}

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

TEST(LeaderboardProtocol, SyntaxErrorsFailStrictly) {
    for (const char* body :
         {"<html>busy</html>", "", "{\"leaderboard\":[]} // note", "{\"leaderboard\":[],}"}) {
        SCOPED_TRACE(body);
        EXPECT_THROW(parse_ranking(body), json::parse_error);
    }
}

TEST(LeaderboardProtocol, SubmissionIsCompactWithSortedKeys) {
    EXPECT_EQ(
        submission_body("Intel \"Core\" \\ i9\x01 é", "multi", 1342, 16),
        R"({"cpu_name":"Intel \"Core\" \\ i9\u0001 é","score":1342,"threads":16,"type":"multi"})");
    EXPECT_EQ(submission_body("", "single", -5, 1),
              R"({"cpu_name":"","score":-5,"threads":1,"type":"single"})");
}

TEST(LeaderboardProtocol, SubmissionCarriesTheLoadOnlyWhenMeasured) {
    struct Case {
        SubmittedLoad load;
        const char* body;
    };
    const Case cases[] = {
        {{48.5, true},
         R"({"busy":true,"cpu_name":"C","other_load_percent":48.5,"score":7,"threads":1,)"
         R"("type":"single"})"},
        {{0.25, false},
         R"({"busy":false,"cpu_name":"C","other_load_percent":0.25,"score":7,"threads":1,)"
         R"("type":"single"})"},
        {{std::nullopt, false}, R"({"cpu_name":"C","score":7,"threads":1,"type":"single"})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(submission_body("C", "single", 7, 1, c.load), c.body);
    }
}

TEST(LeaderboardProtocol, SubmissionOfInvalidUtf8FailsWithTheLibrarysTypeError) {
    try {
        submission_body("AMD \xff", "single", 1, 1);
        ADD_FAILURE() << "no exception";
    } catch (const json::type_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "[json.exception.type_error.316] invalid UTF-8 byte at index 4: 0xFF");
    }
}

TEST(LeaderboardProtocol, OnlyAnObjectWithOkTrueIsAccepted) {
    EXPECT_NO_THROW(check_submission_answer(R"({"ok":true,"id":7})"));
    for (const char* body : {R"({"ok":false})", "[]", "{}", "null", "true", R"({"OK":true})"}) {
        SCOPED_TRACE(body);
        try {
            check_submission_answer(body);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), std::string("Server rejected: ") + body);
        }
    }
}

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

}  // namespace
}  // namespace quilvane
