// Two server processes sharing one PostgreSQL database, as behind a load balancer.
#include <gtest/gtest.h>
#include <signal.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "postgres_cluster.h"
#include "server_client.h"
#include "test_support.h"

namespace quilvane {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// Two server processes behind one fresh database, with the given submission limit.
class TwoServers : public ::testing::Test {
  protected:
    void start(int submit_limit) {
        binaries = test::PostgresCluster::find_binaries();
        if (!binaries) {
            GTEST_SKIP() << "PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/initdb); "
                            "install the postgresql package to run this test";
        }
        cluster.emplace(*binaries);
        const std::string database = cluster->create_database();
        certs = test::make_test_certificates(dir.path());
        port_a = test::free_loopback_port();
        port_b = test::free_loopback_port();
        auto arguments = [&](int port) {
            auto list = test::https_arguments(port, certs, database);
            list.insert(list.end(), {"--submit-limit", std::to_string(submit_limit)});
            return list;
        };
        a.emplace(arguments(port_a), dir.path() / "a.log");
        b.emplace(arguments(port_b), dir.path() / "b.log");
        ASSERT_TRUE(a->wait_until_listening(port_a, 10s)) << a->log();
        ASSERT_TRUE(b->wait_until_listening(port_b, 10s)) << b->log();
        client_a = test::https_client(port_a, certs);
        client_b = test::https_client(port_b, certs);
    }

    std::optional<std::filesystem::path> binaries;
    std::optional<test::PostgresCluster> cluster;
    test::TempDir dir;
    test::TestCertificates certs;
    int port_a = 0;
    int port_b = 0;
    std::optional<test::ServerProcess> a;
    std::optional<test::ServerProcess> b;
    std::unique_ptr<httplib::Client> client_a;
    std::unique_ptr<httplib::Client> client_b;
};

TEST_F(TwoServers, ShareOneDatabase) {
    start(0);
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    EXPECT_NE(a->log().find("with PostgreSQL"), std::string::npos);
    EXPECT_EQ(a->log().find("quilvane@"), std::string::npos) << "the connection URI is not logged";

    auto rows_from = [](httplib::Client& client, const char* type) {
        const auto reply =
            client.Get(std::string("/api.php?type=") + type + "&version=unversioned");
        EXPECT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
        return Json::parse(reply->body)["leaderboard"];
    };

    // Each server caches; both must still see the other's submissions on the next GET.
    EXPECT_TRUE(rows_from(*client_b, "single").empty());
    ASSERT_TRUE(
        test::accepted(client_a
                           ->Post("/api.php", test::submission_body("Shared", 1000, 1, "single"),
                                  "application/json")
                           ->body));
    EXPECT_EQ(rows_from(*client_b, "single")[0]["runs"], 1);
    ASSERT_TRUE(
        test::accepted(client_b
                           ->Post("/api.php", test::submission_body("Shared", 2000, 1, "single"),
                                  "application/json")
                           ->body));
    EXPECT_EQ(rows_from(*client_a, "single")[0]["avg_score"], 1500);

    // Both at once, then one of them dies hard: every acknowledged run is there.
    std::atomic<int> acknowledged{0};
    auto submit_many = [&](int port) {
        auto client = test::https_client(port, certs);
        for (int i = 0; i < 20; ++i) {
            const auto reply =
                client->Post("/api.php", test::submission_body("Parallel", 5000, 16, "multi"),
                             "application/json");
            acknowledged += reply && test::accepted(reply->body);
        }
    };
    std::thread to_a(submit_many, port_a);
    std::thread to_b(submit_many, port_b);
    to_a.join();
    to_b.join();
    EXPECT_EQ(acknowledged.load(), 40);
    a->send_signal(SIGKILL);
    a->wait_for_exit(5s);
    const Json multi = rows_from(*client_b, "multi");
    ASSERT_EQ(multi.size(), 1u);
    EXPECT_EQ(multi[0]["runs"], 40);

    b->send_signal(SIGTERM);
    EXPECT_EQ(b->wait_for_exit(10s), 0) << b->log();
}

TEST_F(TwoServers, ShareOneSubmissionLimit) {
    start(5);
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    const std::string body = test::submission_body("Limited", 1000, 1, "single");

    // Behind a load balancer the same client lands on either process: five in all, not five
    // each.
    for (int i = 0; i < 5; ++i) {
        httplib::Client& client = i % 2 == 0 ? *client_a : *client_b;
        const auto reply = client.Post("/api.php", body, "application/json");
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->status, 200) << i << ": " << reply->body;
    }
    for (httplib::Client* client : {client_a.get(), client_b.get()}) {
        const auto refused = client->Post("/api.php", body, "application/json");
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 429) << refused->body;
    }
    const auto rows = client_b->Get("/api.php?type=single&version=unversioned");
    ASSERT_TRUE(rows);
    EXPECT_EQ(Json::parse(rows->body)["leaderboard"][0]["runs"], 5);
}

}  // namespace
}  // namespace quilvane
