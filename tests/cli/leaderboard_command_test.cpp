#include "cli/leaderboard_command.h"

#include <gtest/gtest.h>

#include <fstream>

#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_leaderboard.h"

namespace quilvane {
namespace {

using test::kGetMulti;
using test::kGetSingle;
using test::kPost;

struct ServerCase {
    const char* text;
    std::string host;  // empty: rejected
    std::uint16_t port;
};

TEST(LeaderboardServerOption, ParsesHostAndPort) {
    const ServerCase cases[] = {
        {"scores.example.org", "scores.example.org", 443},
        {"127.0.0.1:8443", "127.0.0.1", 8443},
        {"localhost:1", "localhost", 1},
        {"my-host:65535", "my-host", 65535},
        {"[::1]:9000", "::1", 9000},
        {"[::1]", "::1", 443},
        {"host:0", "", 0},
        {"host:65536", "", 0},
        {"host:", "", 0},
        {"host:+80", "", 0},
        {"host:80x", "", 0},
        {":443", "", 0},
        {"https://host", "", 0},
        {"host/api.php", "", 0},
        {"a b", "", 0},
        {"-host", "", 0},
        {"::1", "", 0},
        {"[::1", "", 0},
        {"[::1]x", "", 0},
        {"[host]:80", "", 0},
    };
    for (const ServerCase& c : cases) {
        SCOPED_TRACE(c.text);
        const ParsedEndpoint parsed = parse_leaderboard_server(c.text, "");
        if (c.host.empty()) {
            EXPECT_FALSE(parsed.endpoint);
            EXPECT_NE(parsed.error.find(c.text), std::string::npos) << parsed.error;
        } else {
            ASSERT_TRUE(parsed.endpoint) << parsed.error;
            EXPECT_EQ(parsed.endpoint->host, c.host);
            EXPECT_EQ(parsed.endpoint->port, c.port);
            EXPECT_EQ(parsed.endpoint->ca_file, compiled_leaderboard_endpoint().ca_file);
        }
    }
}

TEST(LeaderboardServerOption, EmptyServerKeepsTheCompiledInOne) {
    const ParsedEndpoint parsed = parse_leaderboard_server("", "");
    ASSERT_TRUE(parsed.endpoint);
    EXPECT_EQ(*parsed.endpoint, compiled_leaderboard_endpoint());
}

TEST(LeaderboardServerOption, CaFileMustBeReadable) {
    const test::TestTrust trust;
    const ParsedEndpoint readable = parse_leaderboard_server("h:1", trust.ca_file);
    ASSERT_TRUE(readable.endpoint);
    EXPECT_EQ(readable.endpoint->ca_file, trust.ca_file);
    const ParsedEndpoint missing = parse_leaderboard_server("h:1", trust.file("nope.pem"));
    EXPECT_FALSE(missing.endpoint);
    EXPECT_EQ(missing.error, "--ca-file: cannot read '" + trust.file("nope.pem") + "'");
    // Checked before any work: a file that cannot hold a certificate is refused too.
    std::ofstream(trust.file("empty.pem")).flush();
    std::ofstream(trust.file("text.pem")) << "not a certificate\n";
    std::ofstream(trust.file("key.pem")) << "-----BEGIN PRIVATE KEY-----\nAAAA\n";
    const std::pair<std::string, std::string> refused[] = {
        {trust.file("empty.pem"), "is empty"},
        {trust.file("text.pem"), "holds no PEM certificate"},
        {trust.file("key.pem"), "holds no PEM certificate"},
        {trust.file(""), "is a folder, not a PEM file"},
    };
    for (const auto& [file, problem] : refused) {
        const ParsedEndpoint parsed = parse_leaderboard_server("h:1", file);
        EXPECT_FALSE(parsed.endpoint) << file;
        EXPECT_EQ(parsed.error, "--ca-file: '" + file + "' " + problem);
    }
}

TEST(LeaderboardPrintableText, EscapesControlCharactersOnly) {
    EXPECT_EQ(printable_text("AMD Ryzen™ 9 %s %n é"), "AMD Ryzen™ 9 %s %n é");
    EXPECT_EQ(printable_text("a\x1b[2Jb\n\t\x7f"), "a\\x1B[2Jb\\x0A\\x09\\x7F");
    EXPECT_EQ(printable_text(std::string("\0", 1)), "\\x00");
}

class LeaderboardCommandTest : public testing::Test {
  protected:
    test::TestTrust trust;
    test::FakeLeaderboard server{trust};
    std::ostringstream out;
    std::ostringstream err;

    int run(std::vector<std::string> args, const std::string& own_cpu = "Own CPU") {
        args.insert(args.end(), {"--server", "127.0.0.1:" + std::to_string(server.endpoint().port),
                                 "--ca-file", trust.ca_file});
        return run_leaderboard_command(args, own_cpu, out, err);
    }
};

TEST_F(LeaderboardCommandTest, PrintsBothRankingsMarkingThisMachine) {
    server.answer(kGetSingle, 200,
                  R"({"leaderboard":[{"cpu":"Fast CPU","avg_score":2000,"runs":3},)"
                  R"({"cpu":"Own CPU","avg_score":1234.9,"runs":12},)"
                  R"({"cpu":"own cpu","avg_score":5,"runs":1}]})");
    server.answer(kGetMulti, 200, R"({"leaderboard":[]})");
    ASSERT_EQ(run({}), 0) << err.str();
    EXPECT_EQ(out.str(),
              "Single-Core leaderboard\n"
              "     #  CPU          Score    Runs\n"
              "     1  Fast CPU      2000       3\n"
              "  *  2  Own CPU       1234      12\n"
              "     3  own cpu          5       1\n"
              "  * this machine\n"
              "\n"
              "Multi-Core leaderboard\n"
              "  No data yet\n");
    EXPECT_EQ(err.str(), "");
}

TEST_F(LeaderboardCommandTest, JsonForOneType) {
    server.answer(kGetMulti, 200,
                  R"({"leaderboard":[{"cpu":"Own CPU","avg_score":40000,"runs":2}]})");
    ASSERT_EQ(run({"--type", "multi", "--json"}), 0) << err.str();
    EXPECT_EQ(nlohmann::json::parse(out.str()),
              nlohmann::json::parse(R"({"multi":[{"rank":1,"cpu":"Own CPU","avg_score":40000,)"
                                    R"("runs":2,"this_machine":true}]})"));
    EXPECT_EQ(server.server().requests().size(), 1u);
}

TEST_F(LeaderboardCommandTest, MarksThisMachineWhenItsNameIsPaddedWithBlanks) {
    // Some processors report their brand string with trailing and doubled blanks; the server
    // stores it normalised.
    server.answer(
        kGetMulti, 200,
        R"({"leaderboard":[{"cpu":"AMD Ryzen 7 5800X 8-Core Processor","avg_score":9,"runs":1}]})");
    ASSERT_EQ(run({"--type", "multi", "--json"}, "AMD Ryzen 7  5800X 8-Core Processor      "), 0)
        << err.str();
    EXPECT_EQ(nlohmann::json::parse(out.str())["multi"][0]["this_machine"], true);
}

TEST_F(LeaderboardCommandTest, ServerTextIsPrintedAsData) {
    server.answer(kGetSingle, 200,
                  R"({"leaderboard":[{"cpu":"%s%n%d \u001b[31mred","avg_score":1,"runs":1}]})");
    ASSERT_EQ(run({"--type", "single"}), 0) << err.str();
    EXPECT_NE(out.str().find("%s%n%d \\x1B[31mred"), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find('\x1b'), std::string::npos);
}

TEST_F(LeaderboardCommandTest, FailedFetchPrintsTheErrorAndExitsOne) {
    server.answer(kGetSingle, 503, "");
    EXPECT_EQ(run({"--type", "single"}), 1);
    EXPECT_EQ(err.str(), "quilvane-cli: fetching the single leaderboard failed: HTTP 503\n");
    EXPECT_EQ(out.str(), "");
}

TEST_F(LeaderboardCommandTest, UntrustedServerFailsToSend) {
    std::vector<std::string> args{"--server",
                                  "127.0.0.1:" + std::to_string(server.endpoint().port)};
    EXPECT_EQ(run_leaderboard_command(args, "Own CPU", out, err), 1);
    EXPECT_EQ(err.str(),
              "quilvane-cli: fetching the single leaderboard failed: HttpSendRequest failed: "
              "certificate verify failed: unable to get local issuer certificate\n");
}

// Every row's score ends in the same terminal column, whatever the names hold:
// wide (CJK) characters count twice, very long names are shortened.
TEST_F(LeaderboardCommandTest, RowsStayAlignedWithWideAndLongNames) {
    const std::string long_name(70, 'x');
    server.answer(kGetSingle, 200,
                  R"({"leaderboard":[{"cpu":"Plain","avg_score":1,"runs":1},)"
                  R"({"cpu":"龙芯 3A6000 处理器","avg_score":22,"runs":2},)"
                  R"({"cpu":"Ｆｕｌｌ　ｗｉｄｔｈ","avg_score":333,"runs":3},)"
                  R"({"cpu":"Café e\u0301","avg_score":4444,"runs":4},)"
                  R"({"cpu":")" +
                      long_name + R"(","avg_score":55555,"runs":5}]})");
    ASSERT_EQ(run({"--type", "single"}), 0) << err.str();
    std::istringstream lines(out.str());
    std::string line;
    std::getline(lines, line);  // the heading
    std::vector<std::size_t> score_ends;
    while (std::getline(lines, line) && !line.starts_with("  *")) {
        // Display columns up to the end of the score: wide characters count twice.
        const std::string before_runs =
            line.substr(0, line.find_last_not_of(' ', line.rfind(' ')) + 1);
        std::size_t columns = 0;
        for (std::size_t i = 0; i < before_runs.size();) {
            const auto byte = static_cast<unsigned char>(before_runs[i]);
            const std::size_t length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
            const bool combining = before_runs.compare(i, 2, "\xCC\x81") == 0;
            columns += length == 3 && byte != 0xE2 ? 2 : combining ? 0 : 1;
            i += length;
        }
        score_ends.push_back(columns);
        EXPECT_LE(line.size(), 80u + 20u) << line;
    }
    ASSERT_EQ(score_ends.size(), 6u) << out.str();
    for (const std::size_t end : score_ends) {
        EXPECT_EQ(end, score_ends.front()) << out.str();
    }
    EXPECT_NE(out.str().find(std::string(45, 'x') + "...  "), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find(std::string(46, 'x')), std::string::npos);
}

TEST(LeaderboardCommand, BadArgumentsExitTwoWithUsage) {
    const std::vector<std::vector<std::string>> cases = {
        {"--type"},
        {"--type", "both"},
        {"--server"},
        {"--server", "x:99999"},
        {"--ca-file"},
        {"--frobnicate"},
        {"--ca-file", "/nonexistent/ca.pem"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.back());
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(run_leaderboard_command(args, "cpu", out, err), 2);
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(err.str().rfind("quilvane-cli: ", 0), 0u) << err.str();
        EXPECT_NE(err.str().find(leaderboard_usage()), std::string::npos);
    }
}

TEST_F(LeaderboardCommandTest, RunSubmitterSendsTheWholeRecordAndReturnsTheOutcome) {
    server.answer(kPost, 200, R"({"ok":true,"id":5,"url":"/result/5"})");
    server.answer(kGetSingle, 200, R"({"leaderboard":[]})");
    const SubmittingMachine machine{"00112233445566778899aabbccddeeff", 8, 4, "Test OS"};
    int asked = 0;
    const auto submit = make_run_submitter("127.0.0.1:" + std::to_string(server.endpoint().port),
                                           trust.ca_file, [&](std::string& id_error) {
                                               ++asked;
                                               id_error = asked == 1 ? "" : "no id here";
                                               return machine;
                                           });
    HistoryEntry entry;
    entry.cpu = "Test CPU";
    entry.type = EntryType::single;
    entry.score = 1342;
    entry.time_seconds = 223.6;
    entry.threads = 1;
    BenchResult run;
    run.valid = true;
    const SubmitOutcome accepted = submit(entry, run);
    EXPECT_EQ(accepted.status, "Submitted OK (single 1342)");
    EXPECT_EQ(accepted.result_url,
              "https://127.0.0.1:" + std::to_string(server.endpoint().port) + "/result/5");
    EXPECT_EQ(accepted.warning, "");
    server.answer(kPost, 200, "{\"ok\":false}\r\n");
    const SubmitOutcome refused = submit(entry, run);
    EXPECT_EQ(refused.status, "Submit error: Server rejected: {\"ok\":false}\\x0D\\x0A");
    EXPECT_EQ(refused.result_url, "");
    EXPECT_EQ(refused.warning, "no id here");
    ASSERT_EQ(server.server().requests().size(), 3u);
    EXPECT_EQ(server.server().requests()[2].body,
              submission_body(submission_for(entry, run, machine)));
    EXPECT_NE(server.server().requests()[2].body.find(
                  R"("machine_id":"00112233445566778899aabbccddeeff")"),
              std::string::npos);
}

TEST(LeaderboardRunSubmitter, BadServerGivesASubmitError) {
    const auto submit = make_run_submitter("https://x", "", [](std::string&) {
        ADD_FAILURE() << "no machine needed for a submission that cannot be sent";
        return SubmittingMachine{};
    });
    EXPECT_EQ(submit(HistoryEntry{}, BenchResult{}).status,
              "Submit error: --server takes HOST[:PORT], not 'https://x'");
}

TEST_F(LeaderboardCommandTest, SubmitAndWaitReturnsOnceEverythingEnded) {
    server.answer(kPost, 200, R"({"ok":true})");
    server.answer(kGetMulti, 200, R"({"leaderboard":[{"cpu":"M","avg_score":7,"runs":1}]})");
    LeaderboardClient client(trust.endpoint(server.endpoint().port));
    EXPECT_EQ(submit_and_wait(client, "M", BenchMode::multi, 7, 4), "Submitted OK (multi 7)");
    EXPECT_EQ(client.in_flight.load(), 0);
    EXPECT_EQ(client.copy_entries(BenchMode::multi), (std::vector<LeaderboardEntry>{{"M", 7, 1}}));
}

}  // namespace
}  // namespace quilvane
