// Two server processes sharing one PostgreSQL database, as behind a load balancer.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>
#include <vector>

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
    // The skip and the ASSERTs in here return from this method only. A test must therefore check
    // IsSkipped() and HasFatalFailure() after calling it, before it touches the clients or
    // processes.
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
        // Both processes get the same certificates, database and limit and differ only in their
        // port, so either can stand in for the other.
        auto arguments = [&](int port) {
            auto list = test::https_arguments(port, certs, database);
            list.insert(list.end(), {"--submit-limit", std::to_string(submit_limit)});
            return list;
        };
        a.emplace(arguments(port_a), dir.path() / "a.log");
        b.emplace(arguments(port_b), dir.path() / "b.log");
        // Waits until both ports answer, so that a failure in a later request is not just a slow
        // start.
        ASSERT_TRUE(a->wait_until_listening(port_a, 10s)) << a->log();
        ASSERT_TRUE(b->wait_until_listening(port_b, 10s)) << b->log();
        client_a = test::https_client(port_a, certs);
        client_b = test::https_client(port_b, certs);
    }

    // The order of these members matters, as they are destroyed from the last to the first:
    // clients, then the server processes, then the directory with certificates and logs, and the
    // database cluster after them.
    std::optional<std::filesystem::path> binaries;
    std::optional<test::PostgresCluster> cluster;
    test::TempDir dir;
    test::TestCertificates certs;
    int port_a = 0;
    int port_b = 0;
    // Optional because a process can be started only once start() knows its arguments; empty when
    // the test is skipped.
    std::optional<test::ServerProcess> a;
    std::optional<test::ServerProcess> b;
    std::unique_ptr<httplib::Client> client_a;
    std::unique_ptr<httplib::Client> client_b;
};

TEST_F(TwoServers, ShareOneDatabase) {
    start(0);
    // start() may have returned early with the optionals still empty, and using them below would
    // be undefined.
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    EXPECT_NE(a->log().find("with PostgreSQL"), std::string::npos);
    EXPECT_EQ(a->log().find("quilvane@"), std::string::npos) << "the connection URI is not logged";

    // submission_body sends no version, so its runs are looked up under "unversioned".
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
    // The run was posted to a and is read through b.
    EXPECT_EQ(rows_from(*client_b, "single")[0]["runs"], 1);
    ASSERT_TRUE(
        test::accepted(client_b
                           ->Post("/api.php", test::submission_body("Shared", 1200, 1, "single"),
                                  "application/json")
                           ->body));
    // Within 30 % of the first, so counted: one network's exact mean.
    EXPECT_EQ(rows_from(*client_a, "single")[0]["avg_score"], 1100);

    // Both at once, then one of them dies hard: every acknowledged run is there.
    std::atomic<int> acknowledged{0};
    // Each thread makes a client of its own, so the two streams share nothing but the atomic
    // counter.
    auto submit_many = [&](int port) {
        auto client = test::https_client(port, certs);
        for (int i = 0; i < 20; ++i) {
            const auto reply =
                client->Post("/api.php", test::submission_body("Parallel", 5000, 16, "multi"),
                             "application/json");
            // A missing reply is tested first, because reading its body would be invalid; the
            // condition then adds 1 or 0.
            acknowledged += reply && test::accepted(reply->body);
        }
    };
    std::thread to_a(submit_many, port_a);
    std::thread to_b(submit_many, port_b);
    to_a.join();
    to_b.join();
    // Two threads of 20 submissions. All must be acknowledged, or the count of stored runs below
    // would prove less.
    EXPECT_EQ(acknowledged.load(), 40);
    // SIGKILL cannot be handled, so a gets no chance to write anything out at the end. What it
    // acknowledged must already be in the database.
    a->send_signal(SIGKILL);
    a->wait_for_exit(5s);
    // Only b is left to ask, so its count of 40 includes the 20 runs that a accepted.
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
        // Even rounds go to a and odd ones to b: three submissions and two. Neither process sees
        // five by itself, so a limit kept per process would let the next ones through.
        httplib::Client& client = i % 2 == 0 ? *client_a : *client_b;
        const auto reply = client.Post("/api.php", body, "application/json");
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->status, 200) << i << ": " << reply->body;
    }
    // The sixth submission must be refused by both processes, whichever one it reaches.
    for (httplib::Client* client : {client_a.get(), client_b.get()}) {
        const auto refused = client->Post("/api.php", body, "application/json");
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 429) << refused->body;
    }
    const auto rows = client_b->Get("/api.php?type=single&version=unversioned");
    ASSERT_TRUE(rows);
    // Refused submissions leave no trace in the ranking: five runs, not seven.
    EXPECT_EQ(Json::parse(rows->body)["leaderboard"][0]["runs"], 5);
}

TEST_F(TwoServers, StalledDatabaseServesRankingsFromMemoryAndRefusesSubmissionsInTime) {
    start(0);
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    // Returns the result unchecked, since during the stall and the reconnect a missing reply is a
    // possible outcome that the caller has to judge.
    const auto post = [&](const std::string& cpu) {
        return client_a->Post("/api.php", test::submission_body(cpu, 1000, 1, "single"),
                              "application/json");
    };
    ASSERT_TRUE(test::accepted(post("Before")->body));
    ASSERT_EQ(client_a->Get("/?version=unversioned")->status, 200);  // both rankings in memory

    // The database is stalled, not stopped, so a server may wait for it instead of getting an
    // error at once.
    cluster->pause();
    // Each answer must come well inside the client's 10 s. The submission first, while the
    // server still takes the database for alive.
    const auto refused = post("Abandoned");
    // No reply would mean that the client's own read time-out ran out before the server gave up on
    // the database.
    ASSERT_TRUE(refused) << "no answer to a submission while the database is stalled";
    EXPECT_EQ(refused->status, 503) << refused->body;
    const auto ranking = client_a->Get("/api.php?type=single&version=unversioned");
    ASSERT_TRUE(ranking) << "no answer while the database is stalled";
    EXPECT_EQ(ranking->status, 200);
    EXPECT_NE(ranking->body.find("Before"), std::string::npos);
    // The Age header marks a ranking served from memory; its absence after the recovery shows that
    // the data is fresh again.
    EXPECT_TRUE(ranking->has_header("Age"));
    const auto page = client_a->Get("/?version=unversioned");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("The database cannot be reached"), std::string::npos);

    cluster->resume();
    bool stored = false;
    // Up to 40 attempts with pauses of 250 ms allow at least 10 s for the reconnect. The loop ends
    // at the first accepted submission.
    for (int attempt = 0; attempt < 40 && !stored; ++attempt) {
        const auto reply = post("After");
        stored = reply && test::accepted(reply->body);
        if (!stored) {
            std::this_thread::sleep_for(250ms);
        }
    }
    ASSERT_TRUE(stored) << "the server does not reconnect: " << a->log();
    const auto fresh = client_b->Get("/api.php?type=single&version=unversioned");
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(fresh->has_header("Age"));
    EXPECT_EQ(fresh->body.find("Abandoned"), std::string::npos)
        << "a submission answered 503 was stored later";
    // Exactly "Before" and "After"; the submission refused during the stall must not appear as a
    // third row.
    EXPECT_EQ(Json::parse(fresh->body)["leaderboard"].size(), 2u);
}

TEST_F(TwoServers, KilledProcessLosesNoAcknowledgedSubmissionAndTheOtherKeepsAnswering) {
    start(0);
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    struct Stream {
        // Filled by the submitting thread and read only after that thread is joined, so it needs
        // no lock.
        std::vector<std::int64_t> acknowledged;
        std::atomic<std::size_t> progress{0};  // acknowledged so far, for the watching thread
        int refused = 0;
    };
    // Submits until the process is gone (a) or a fixed number of times (b); ids of every
    // acknowledged submission.
    const auto submit = [&](int port, int limit, Stream& stream) {
        auto client = test::https_client(port, certs);
        for (int i = 0; i < limit; ++i) {
            const auto reply =
                client->Post("/api.php", test::submission_body("Stream", 3000 + i, 4, "multi"),
                             "application/json");
            // For a this is the normal end of the stream after the kill; for b it would show up as
            // fewer than 300 acknowledgements.
            if (!reply) {
                return;  // the process is gone
            }
            if (reply->status == 200 && test::accepted(reply->body)) {
                stream.acknowledged.push_back(Json::parse(reply->body)["id"].get<std::int64_t>());
                // Counted after the id is stored, so a progress of 30 means that at least 30 ids
                // are in the list.
                ++stream.progress;
            } else {
                ++stream.refused;
            }
        }
    };
    // A request in flight to the killed process writes to a closed TLS connection: an error
    // to see, not a signal that ends the test.
    signal(SIGPIPE, SIG_IGN);
    Stream to_a;
    Stream to_b;
    // The limit for a is far beyond what it should reach before the kill, while b has to complete
    // all of its 300.
    std::thread stream_a([&] { submit(port_a, 100000, to_a); });
    std::thread stream_b([&] { submit(port_b, 300, to_b); });
    // Killed in the middle of its stream, with submissions in flight.
    while (to_a.progress < 30 && a->wait_for_exit(1ms) == std::nullopt) {
        std::this_thread::sleep_for(5ms);
    }
    a->send_signal(SIGKILL);
    // A process ended by a signal is reported as 128 plus the signal number, here 128 + 9 = 137.
    // Any other code means that a ended for a different reason.
    EXPECT_EQ(a->wait_for_exit(5s), 128 + SIGKILL);
    stream_a.join();
    stream_b.join();

    EXPECT_GE(to_a.acknowledged.size(), 30u);
    EXPECT_EQ(to_b.acknowledged.size(), 300u) << "the other process stopped answering";
    EXPECT_EQ(to_b.refused, 0);
    std::vector<std::int64_t> all = to_a.acknowledged;
    all.insert(all.end(), to_b.acknowledged.begin(), to_b.acknowledged.end());
    // Looks up each acknowledged id singly through b, so one lost submission is named and cannot
    // be hidden by a matching total.
    for (const std::int64_t id : all) {
        const auto record = client_b->Get("/api.php?result=" + std::to_string(id));
        ASSERT_TRUE(record);
        EXPECT_EQ(record->status, 200) << "acknowledged submission " << id << " is missing";
    }
    // The surviving process must still shut down in an orderly way after all this.
    b->send_signal(SIGTERM);
    EXPECT_EQ(b->wait_for_exit(10s), 0) << b->log();
}

}  // namespace
}  // namespace quilvane
