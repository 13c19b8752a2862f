#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "server/http/command_line.h"

namespace quilvane {
namespace {

CommandLine parse(std::vector<std::string> arguments) {
    return parse_command_line(arguments);
}

TEST(CommandLine, FullHttpsLine) {
    const CommandLine result = parse({"--port", "8443", "--cert", "c.pem", "--key", "k.pem", "--db",
                                      "postgresql://u@h/db", "--bind", "::1"});
    const auto* options = std::get_if<ServerOptions>(&result);
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->port, 8443);
    EXPECT_EQ(options->cert_file, "c.pem");
    EXPECT_EQ(options->key_file, "k.pem");
    EXPECT_EQ(options->database, "postgresql://u@h/db");
    EXPECT_EQ(effective_bind_address(*options), "::1");
    EXPECT_FALSE(options->plain_http);
    EXPECT_EQ(options->submissions_per_minute, 20);
}

TEST(CommandLine, Defaults) {
    const auto https =
        std::get<ServerOptions>(parse({"--port", "443", "--cert", "c", "--key", "k"}));
    EXPECT_EQ(https.database, "leaderboard.db");
    EXPECT_EQ(effective_bind_address(https), "0.0.0.0");
    const auto http = std::get<ServerOptions>(parse({"--http", "--port", "8080"}));
    EXPECT_TRUE(http.plain_http);
    EXPECT_EQ(effective_bind_address(http), "127.0.0.1");
    const auto unlimited =
        std::get<ServerOptions>(parse({"--http", "--port", "1", "--submit-limit", "0"}));
    EXPECT_EQ(unlimited.submissions_per_minute, 0);
    EXPECT_EQ(http.max_connections, 4096);
    EXPECT_EQ(http.max_connections_per_address, 64);
    const auto capped =
        std::get<ServerOptions>(parse({"--http", "--port", "1", "--max-connections", "100",
                                       "--max-connections-per-address", "0"}));
    EXPECT_EQ(capped.max_connections, 100);
    EXPECT_EQ(capped.max_connections_per_address, 0);
    EXPECT_EQ(http.request_timeout_seconds, 10);
    // A service started without options guards its rankings.
    EXPECT_EQ(http.policy.confirm_networks, 3);
    EXPECT_EQ(http.policy.new_names_per_network_per_day, 3);
    const auto relaxed = std::get<ServerOptions>(
        parse({"--http", "--port", "1", "--confirm-networks", "1", "--new-names-per-day", "0"}));
    EXPECT_EQ(relaxed.policy.confirm_networks, 1);
    EXPECT_EQ(relaxed.policy.new_names_per_network_per_day, 0);
    EXPECT_EQ(http.trusted_proxies, 1);
    EXPECT_EQ(std::get<ServerOptions>(parse({"--http", "--port", "1", "--trusted-proxies", "0"}))
                  .trusted_proxies,
              0);
    EXPECT_EQ(http.database_connections, 8);
    EXPECT_EQ(std::get<ServerOptions>(parse({"--http", "--port", "1", "--db-connections", "3"}))
                  .database_connections,
              3);
}

TEST(CommandLine, HelpWins) {
    EXPECT_TRUE(std::holds_alternative<ShowUsage>(parse({"--port", "x", "--help"})));
    EXPECT_NE(usage_text().find("--db PATH"), std::string::npos);
}

TEST(CommandLine, UsageErrorsNameTheProblem) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{}, "--port is required"},
        {{"--cert", "c", "--key", "k"}, "--port is required"},
        {{"--port"}, "--port needs a value"},
        {{"--port", "0", "--http"}, "--port must be a number from 1 to 65535, not 0"},
        {{"--port", "65536", "--http"}, "--port must be a number from 1 to 65535, not 65536"},
        {{"--port", "80x", "--http"}, "--port must be a number from 1 to 65535, not 80x"},
        {{"--port", "-1", "--http"}, "--port must be a number from 1 to 65535, not -1"},
        {{"--port", "8443"}, "--cert and --key are required (or --http behind a reverse proxy)"},
        {{"--port", "8443", "--cert", "c"},
         "--cert and --key are required (or --http behind a reverse proxy)"},
        {{"--port", "8443", "--http", "--cert", "c"},
         "--http serves without TLS: drop --cert and --key"},
        {{"--port", "8443", "--verbose"}, "unknown option: --verbose"},
        {{"--port", "8443", "--db", ""}, "--db needs a non-empty value"},
        {{"--http", "--port", "1", "--submit-limit", "many"},
         "--submit-limit must be a number from 0 to 1000000, not many"},
        {{"--http", "--port", "1", "--max-connections", "0"},
         "--max-connections must be a number from 1 to 1000000, not 0"},
        {{"--http", "--port", "1", "--max-connections-per-address", "-1"},
         "--max-connections-per-address must be a number from 0 to 1000000, not -1"},
        {{"--http", "--port", "1", "--request-timeout", "0"},
         "--request-timeout must be a number from 1 to 3600, not 0"},
        {{"--http", "--port", "1", "--confirm-networks", "0"},
         "--confirm-networks must be a number from 1 to 1000, not 0"},
        {{"--http", "--port", "1", "--new-names-per-day", "-1"},
         "--new-names-per-day must be a number from 0 to 1000000, not -1"},
        {{"--http", "--port", "1", "--trusted-proxies", "17"},
         "--trusted-proxies must be a number from 0 to 16, not 17"},
        {{"--http", "--port", "1", "--db-connections", "0"},
         "--db-connections must be a number from 1 to 100, not 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const CommandLine result = parse(c.arguments);
        const auto* error = std::get_if<UsageError>(&result);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->message, c.message);
    }
}

TEST(CommandLine, VersionWinsLikeHelp) {
    EXPECT_TRUE(std::holds_alternative<ShowVersion>(parse({"--version"})));
    EXPECT_TRUE(std::holds_alternative<ShowVersion>(parse({"--port", "x", "--version"})));
    // Whichever comes first.
    EXPECT_TRUE(std::holds_alternative<ShowVersion>(parse({"--version", "-h"})));
    EXPECT_TRUE(std::holds_alternative<ShowUsage>(parse({"--help", "--version"})));
}

// The usage and the reader come from one table: every option the usage lists is
// one the reader knows, and the usage lists the value each one takes.
TEST(CommandLine, TheReaderTakesEveryOptionTheUsageLists) {
    std::istringstream lines(usage_text());
    std::set<std::string> listed;
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("  --")) {
            continue;
        }
        const std::string name = line.substr(2, line.find(' ', 2) - 2);
        listed.insert(name);
        const CommandLine result = parse({"--http", "--port", "8080", name, "1"});
        if (const auto* error = std::get_if<UsageError>(&result)) {
            EXPECT_NE(error->message, "unknown option: " + name);
        }
    }
    for (const char* name :
         {"--port", "--http", "--db", "--review-top", "--db-connections", "--help", "--version"}) {
        EXPECT_TRUE(listed.contains(name)) << name;
    }
    EXPECT_NE(usage_text().find("  --window-percent N\n"), std::string::npos);
    const CommandLine misspelt = parse({"--http", "--port", "8080", "--ports"});
    const auto* unknown = std::get_if<UsageError>(&misspelt);
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->message, "unknown option: --ports");
}

}  // namespace
}  // namespace quilvane
