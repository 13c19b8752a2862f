// The real binary against slow, idle and too many clients: nobody can hold the service up.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "server_client.h"
#include "test_support.h"

namespace quilvane {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// The server admits and releases connections on its own threads, later on a busy
// machine: ask again until the answer has the wanted status, for a few seconds at most.
template <class Ask, class StatusOf>
auto ask_until(int wanted, Ask ask, StatusOf status_of) {
    // Uses the steady clock, so a change of the system time can neither shorten nor stretch the
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Asks once before looking at the clock, so there is an answer to return in any case.
    auto answer = ask();
    while (status_of(answer) != wanted && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        answer = ask();
    }
    // After the deadline this is simply the last answer, wanted or not, so callers must still
    // check its status.
    return answer;
}

// Connection: close makes the server end the connection after its answer, so receive_all can stop
// there instead of waiting out its time.
const std::string kGet =
    "GET /api.php?type=single HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";

// Gives each test its own directory, database and port. Tests keep the server in a local variable,
// so it is gone before the fixture removes the directory.
class ServerFloodTest : public testing::Test {
  protected:
    std::unique_ptr<test::ServerProcess> start_http(std::vector<std::string> extra) {
        std::vector<std::string> arguments{"--http", "--port", std::to_string(port_), "--db",
                                           (dir_.path() / "flood.db").string()};
        // Extra options go after the common ones, so a test adds only the limit it is about.
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        auto server = std::make_unique<test::ServerProcess>(arguments, dir_.path() / "server.log");
        // A failed EXPECT does not stop the test here, but it puts the server's log next to
        // whatever fails afterwards.
        EXPECT_TRUE(server->wait_until_listening(port_, 10s)) << server->log();
        return server;
    }

    std::string exchange(const std::string& request) {
        test::RawConnection connection(port_);
        EXPECT_TRUE(connection.connected());
        connection.send_all(request);
        return connection.receive_all(5s);
    }

    test::TempDir dir_;
    int port_ = test::free_loopback_port();
};

TEST_F(ServerFloodTest, HeadersDrippingOnManyConnectionsDoNotStarveOthers) {
    auto server = start_http({});
    // Each sends its request line and then a header line now and then, never finishing.
    std::vector<std::unique_ptr<test::RawConnection>> slow;
    for (int i = 0; i < 200; ++i) {
        slow.push_back(std::make_unique<test::RawConnection>(port_));
        ASSERT_TRUE(slow.back()->connected());
        ASSERT_TRUE(slow.back()->send_all("GET /api.php?type=single HTTP/1.1\r\nHost: x\r\n"));
    }
    for (int round = 0; round < 3; ++round) {
        for (auto& connection : slow) {
            // The result is not checked: the server may drop a slow connection at any time, and
            // the test is only about the other client.
            connection->send_all("X-Drip: " + std::to_string(round) + "\r\n");
        }
        // A complete request on a new connection must be answered in each round while the 200
        // unfinished ones are still open.
        const std::string answer = exchange(kGet);
        EXPECT_EQ(test::status_of(answer), 200) << "round " << round << ": " << answer;
        std::this_thread::sleep_for(100ms);
    }
}

TEST_F(ServerFloodTest, ARequestHasOneDeadlineThatTricklingDoesNotReset) {
    auto server = start_http({"--request-timeout", "1"});
    test::RawConnection slow(port_);
    ASSERT_TRUE(slow.send_all("GET /api.php?type=single HTTP/1.1\r\nHost: x\r\n"));
    // A header line every 200 ms would reset a per-read time-out for ever.
    std::string answer;
    int lines = 0;
    // At most 25 rounds of about 200 ms make 5 s, five times the deadline of 1 s. A deadline that
    // restarted with each line would use up all the rounds.
    while (answer.empty() && lines < 25) {
        // A failed send means the server has closed its end, so there is nothing more to drip.
        if (!slow.send_all("X-Drip: " + std::to_string(lines++) + "\r\n")) {
            break;
        }
        // Serves as both the pause between two lines and the check for an early answer.
        answer = slow.receive_all(200ms);
    }
    EXPECT_LT(lines, 25) << "still no answer after 5 s of a 1 s deadline";
    EXPECT_EQ(test::status_of(answer), 408) << answer;
    EXPECT_EQ(Json::parse(test::body_of(answer))["error"], "request not complete within 1 s");

    // A connection that never sends a byte is closed without an answer.
    test::RawConnection idle(port_);
    EXPECT_TRUE(idle.closed_by_peer(5s));
    EXPECT_EQ(test::status_of(exchange(kGet)), 200);
}

TEST_F(ServerFloodTest, AtTheConnectionCapNewcomersAreRefusedPolitely) {
    auto server = start_http({"--max-connections", "8"});
    std::vector<std::unique_ptr<test::RawConnection>> held;
    // The blank line that ends the header block is left out, so each request stays unfinished and
    // keeps its place among the eight.
    for (int i = 0; i < 8; ++i) {
        held.push_back(std::make_unique<test::RawConnection>(port_));
        ASSERT_TRUE(held.back()->send_all("GET /api.php?type=single HTTP/1.1\r\nHost: x\r\n"));
    }
    const auto raw_status = [](const std::string& answer) { return test::status_of(answer); };
    // Asks repeatedly because the server may not have counted all eight connections when the first
    // extra one arrives.
    const std::string refused = ask_until(
        503, [&] { return exchange(kGet); }, raw_status);
    EXPECT_EQ(test::status_of(refused), 503) << refused;
    EXPECT_NE(refused.find("Retry-After: 5"), std::string::npos) << refused;
    EXPECT_NE(Json::parse(test::body_of(refused))["error"].get<std::string>().find("busy"),
              std::string::npos);

    // One finishes its request: its place is free again.
    ASSERT_TRUE(held.front()->send_all("Connection: close\r\n\r\n"));
    EXPECT_EQ(test::status_of(held.front()->receive_all(5s)), 200);
    // Destroys the client's end as well, which leaves seven held connections and room for one more
    // under the cap of 8.
    held.erase(held.begin());
    EXPECT_EQ(test::status_of(ask_until(
                  200, [&] { return exchange(kGet); }, raw_status)),
              200);
}

TEST(ServerConnectionsPerAddress, OneAddressCannotTakeEveryConnection) {
    // Declared before the server, so it is destroyed after it; the certificates, the database and
    // the log all lie in here.
    test::TempDir dir;
    const test::TestCertificates certs = test::make_test_certificates(dir.path());
    const int port = test::free_loopback_port();
    auto arguments = test::https_arguments(port, certs, (dir.path() / "cap.db").string());
    arguments.insert(arguments.end(), {"--max-connections-per-address", "4"});
    test::ServerProcess server(arguments, dir.path() / "server.log");
    ASSERT_TRUE(server.wait_until_listening(port, 10s)) << server.log();
    // Probing for the port used one connection for a moment; wait until it is released.
    std::this_thread::sleep_for(200ms);

    // Four connections that send nothing, not even a TLS handshake, use up the allowance of four
    // for the loopback address.
    std::vector<std::unique_ptr<test::RawConnection>> silent;
    for (int i = 0; i < 4; ++i) {
        silent.push_back(std::make_unique<test::RawConnection>(port));
    }
    // Builds a new client for each call, and so a new connection, since it is connections that are
    // counted here and not requests.
    const auto get = [&] { return test::https_client(port, certs)->Get("/api.php?type=single"); };
    const auto https_status = [](const httplib::Result& answer) {
        // No answer at all becomes -1, which matches no wanted status, so ask_until tries again.
        return answer ? answer->status : -1;
    };
    const auto refused = ask_until(429, get, https_status);
    // The refusal must arrive as a readable HTTPS answer, so the server has to complete the
    // handshake even for a connection over the limit.
    ASSERT_TRUE(refused) << httplib::to_string(refused.error());
    EXPECT_EQ(refused->status, 429);
    EXPECT_EQ(Json::parse(refused->body)["error"], "too many connections from this address");

    // Three of the four places remain taken, so the next client fits in again.
    silent.pop_back();
    const auto served = ask_until(200, get, https_status);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200);
}

}  // namespace
}  // namespace quilvane
