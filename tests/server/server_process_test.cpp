// The real binary on 127.0.0.1: the wire protocol, durability across SIGKILL, hostile
// requests, slow clients, shutdown on SIGTERM and start-up failures.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "server_client.h"
#include "test_support.h"

namespace quilvane {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// Each test gets its own directory, database and port, while the certificates are made once for
// the whole suite. Servers are started by the tests themselves, so a test can stop one and start
// another on the same database.
class ServerProcessTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        cert_dir_ = std::make_unique<test::TempDir>();
        certs_ = test::make_test_certificates(cert_dir_->path());
    }
    // Static members would otherwise live until the program exits; resetting here removes the
    // certificate directory when the suite is done.
    static void TearDownTestSuite() { cert_dir_.reset(); }

    // Starts the server; extra arguments go after the HTTPS ones, or replace them for --http.
    std::unique_ptr<test::ServerProcess> start(std::vector<std::string> extra = {},
                                               bool plain_http = false) {
        // Plain HTTP lets a test send raw bytes through exchange(), while ranking() and
        // https_client need the HTTPS form. Both forms use the same port and database, so a test
        // can write over one and read back over the other after a restart.
        std::vector<std::string> arguments =
            plain_http ? std::vector<std::string>{"--http", "--port",   std::to_string(port_),
                                                  "--db",   database(), "--confirm-networks",
                                                  "1"}
                       : test::https_arguments(port_, certs_, database());
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        // Numbering the logs gives a restarted server a file of its own, so checks on the text of
        // one run cannot match that of an earlier one.
        auto server = std::make_unique<test::ServerProcess>(
            arguments, dir_.path() / ("server-" + std::to_string(++starts_) + ".log"));
        EXPECT_TRUE(server->wait_until_listening(port_, 10s)) << server->log();
        return server;
    }

    // The same path for the life of the test, which is what lets a restarted server find the
    // earlier data.
    std::string database() const { return (dir_.path() / "leaderboard.db").string(); }

    // Works only while a server started with HTTPS is running. It opens a new connection for each
    // call and asks for the runs submitted without a version.
    Json ranking(const std::string& type) {
        const auto reply = test::https_client(port_, certs_)
                               ->Get("/api.php?type=" + type + "&version=unversioned");
        EXPECT_TRUE(reply) << httplib::to_string(reply.error());
        EXPECT_EQ(reply->status, 200);
        return Json::parse(reply->body)["leaderboard"];
    }

    // A plain-HTTP exchange over a raw socket (the server runs with --http).
    std::string exchange(const std::string& request) {
        test::RawConnection connection(port_);
        EXPECT_TRUE(connection.connected());
        connection.send_all(request);
        return connection.receive_all(5s);
    }

    // Shared by the tests of the suite and set up before the first of them; the paths in certs_
    // are valid only while cert_dir_ exists.
    static std::unique_ptr<test::TempDir> cert_dir_;
    static test::TestCertificates certs_;
    test::TempDir dir_;
    // Chosen once per test, so a second server can take the port only after the first has let go
    // of it.
    int port_ = test::free_loopback_port();
    int starts_ = 0;
};

std::unique_ptr<test::TempDir> ServerProcessTest::cert_dir_;
test::TestCertificates ServerProcessTest::certs_;

// Builds a complete request whose Content-Length is the true size of the body. Extra header lines
// must each bring their own \r\n, because they are pasted in directly before that header.
std::string post_request(const std::string& body, const std::string& extra_headers = "") {
    return "POST /api.php HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\n"
           "Connection: close\r\n" +
           extra_headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST_F(ServerProcessTest, SpeaksTheClientProtocolOverHttps) {
    auto server = start();
    auto client = test::https_client(port_, certs_);
    // The quotes in the name must survive being escaped in the request, stored, and escaped again
    // in the ranking.
    const auto posted = client->Post(
        "/api.php", test::submission_body("Ryzen 9 \"X\"", 1342, 1, "single"), "application/json");
    ASSERT_TRUE(posted) << httplib::to_string(posted.error());
    EXPECT_EQ(posted->status, 200);
    EXPECT_TRUE(test::accepted(posted->body)) << posted->body;

    // A score of 0 is just below the allowed range. The refusal still has status 200 and says so
    // with "ok":false in the body, so a client has to read the body and not just the status.
    const auto rejected = client->Post("/api.php", test::submission_body("Ryzen", 0, 1, "single"),
                                       "application/json");
    ASSERT_TRUE(rejected);
    EXPECT_EQ(rejected->status, 200);
    EXPECT_EQ(rejected->body,
              R"({"error":"score must be an integer from 1 to 2147483647","ok":false})");

    const auto fetched = client->Get("/api.php?type=single&version=unversioned");
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->status, 200);
    EXPECT_EQ(fetched->get_header_value("Content-Type"), "application/json");
    // Compares the whole body, which also pins the order of the keys and shows that the rejected
    // submission was not stored.
    EXPECT_EQ(fetched->body,
              R"({"leaderboard":[{"avg_score":1342,"cpu":"Ryzen 9 \"X\"","runs":1}]})");
    // A missing type, an unknown type and a misspelt parameter name must all give the same error.
    for (const char* path : {"/api.php", "/api.php?type=all", "/api.php?kind=single"}) {
        const auto bad = client->Get(path);
        ASSERT_TRUE(bad);
        EXPECT_EQ(bad->status, 400) << path;
        EXPECT_EQ(Json::parse(bad->body)["error"], "type must be single or multi");
    }
    // Differs from the real path only in place of the dot, so it would match if the path were used
    // as a pattern in which a dot stands for any character.
    const auto missing = client->Get("/apixphp?type=single");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
}

TEST_F(ServerProcessTest, AcknowledgedSubmissionsSurviveSigkill) {
    // A limit of 0 turns the submission limit off; 30 submissions from one address would otherwise
    // go past the default of 20.
    auto server = start({"--submit-limit", "0"});
    auto client = test::https_client(port_, certs_);
    int acknowledged = 0;
    for (int i = 0; i < 30; ++i) {
        const auto reply = client->Post(
            "/api.php", test::submission_body("Durable", 1000 + i, 8, "multi"), "application/json");
        ASSERT_TRUE(reply);
        acknowledged += test::accepted(reply->body);
    }
    ASSERT_EQ(acknowledged, 30);
    server->send_signal(SIGKILL);
    // Makes sure the old process is gone, and the port with it, before the next one starts.
    ASSERT_EQ(server->wait_for_exit(5s), 128 + SIGKILL);

    // Uses the same database file as the killed process, so whatever it shows was on disk at the
    // time of the kill.
    auto restarted = start();
    const Json rows = ranking("multi");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["runs"], 30);
    // The mean is cut down to a whole number, not rounded up to 1015.
    EXPECT_EQ(rows[0]["avg_score"], 1014);  // mean of 1000..1029 is 1014.5
}

TEST_F(ServerProcessTest, ConcurrentAcknowledgedSubmissionsSurviveSigkill) {
    auto server = start({"--submit-limit", "0"});
    // Many at once, so that the server commits them in shared batches.
    std::atomic<int> acknowledged{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < 8; ++t) {
        clients.emplace_back([&, t] {
            // One client per thread, so eight connections submit side by side.
            auto client = test::https_client(port_, certs_);
            for (int i = 0; i < 25; ++i) {
                // t % 2 spreads the eight threads over two names, four threads or 100 submissions
                // each.
                const auto reply = client->Post(
                    "/api.php",
                    test::submission_body("Batch " + std::to_string(t % 2), 2000, 4, "multi"),
                    "application/json");
                acknowledged += reply && test::accepted(reply->body);
            }
        });
    }
    for (std::thread& client : clients) {
        client.join();
    }
    // All 8 * 25 submissions must be acknowledged before the kill, so the sum after the restart is
    // compared with a full count.
    EXPECT_EQ(acknowledged.load(), 200);
    server->send_signal(SIGKILL);
    ASSERT_EQ(server->wait_for_exit(5s), 128 + SIGKILL);

    auto restarted = start();
    const Json rows = ranking("multi");
    ASSERT_EQ(rows.size(), 2u);
    // Adds up both rows, since the total does not depend on the order in which the ranking lists
    // them.
    EXPECT_EQ(rows[0]["runs"].get<int>() + rows[1]["runs"].get<int>(), acknowledged.load());
}

// One raw request and the answer it must get. The text is looked for in the body only when an
// exact status is given.
struct HostileCase {
    const char* label;
    std::string request;
    int status;  // 0: any refusal, an error status or a closed connection
    std::string body_contains;
    bool ends_at_read_timeout = false;  // the HTTP library waits for a body that never comes
};

TEST_F(ServerProcessTest, HostileRequestsAreAnsweredAndTheServerKeepsServing) {
    auto server = start({"--submit-limit", "0"}, /*plain_http=*/true);
    // Whole 5 MB bodies, sent as a client would: declared up front, and chunked.
    const std::string big_declared =
        "POST /api.php HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: "
        "5000000\r\n\r\n" +
        std::string(5000000, 'a');
    std::string big_chunked =
        "POST /api.php HTTP/1.1\r\nHost: x\r\nConnection: close\r\nTransfer-Encoding: "
        "chunked\r\n\r\n";
    // 80 chunks of 0x10000 = 65536 bytes make 5242880 bytes. The size line before each chunk is
    // hexadecimal, hence "10000".
    for (int i = 0; i < 80; ++i) {
        big_chunked += "10000\r\n" + std::string(0x10000, 'a') + "\r\n";
    }
    // The chunk of size zero ends the body, so the request is well formed and can be refused only
    // for its size.
    big_chunked += "0\r\n\r\n";
    // JSON that parses but breaks a rule is answered 200 with an error in the body; text that is
    // not JSON and badly framed requests get 400. The huge integer is 2^64 + 1, which would wrap
    // round to a valid score of 1 in 64 bits. Just one case, the name with SQL in it, is a valid
    // submission.
    const std::vector<HostileCase> cases = {
        {"score as string",
         post_request(R"({"cpu_name":"a","score":"9","threads":1,"type":"single"})"), 200,
         "score must be an integer"},
        {"threads as object",
         post_request(R"({"cpu_name":"a","score":9,"threads":{},"type":"single"})"), 200,
         "threads must be an integer"},
        {"huge score",
         post_request(R"({"cpu_name":"a","score":1e308,"threads":1,"type":"single"})"), 200,
         "score must be an integer"},
        {"huge integer",
         post_request(
             R"({"cpu_name":"a","score":18446744073709551617,"threads":1,"type":"single"})"),
         200, "score must be an integer"},
        {"deep nesting", post_request(std::string(2000, '[') + std::string(2000, ']')), 200,
         "body must be a JSON object"},
        {"deep unbalanced nesting", post_request(std::string(4000, '[')), 400, "not valid JSON"},
        {"invalid UTF-8 name",
         post_request("{\"cpu_name\":\"\xff\xfe\",\"score\":9,\"threads\":1,\"type\":\"single\"}"),
         400, "not valid JSON"},
        {"control character in name",
         post_request(R"({"cpu_name":"a\u001bb","score":9,"threads":1,"type":"single"})"), 200,
         "control characters"},
        {"SQL in the name",
         post_request(
             R"({"cpu_name":"x'); DROP TABLE submissions;--","score":9,"threads":1,"type":"single"})"),
         200, R"("ok":true)"},
        {"5 MB declared body", big_declared, 413, "larger than 4096"},
        {"5 MB chunked body (answered 413 or reset)", big_chunked, 0, ""},
        {"body over 4 KiB", post_request(std::string(5000, ' ')), 413, ""},
        {"not JSON", post_request("cpu_name=a&score=1"), 400, "not valid JSON"},
        {"empty body", post_request(""), 400, "not valid JSON"},
        {"garbage request line", "\x16\x03\x01garbage\r\n\r\n", 400, ""},
        {"bad content length",
         "POST /api.php HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: -5\r\n\r\n{}",
         0, "", true},
        {"header too long",
         "GET /api.php?type=single HTTP/1.1\r\nConnection: close\r\nX: " + std::string(20000, 'h') +
             "\r\n\r\n",
         0, ""},
        {"path outside the service",
         "GET /../../etc/passwd HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 404,
         "not found"},
        {"key given twice",
         post_request(R"({"cpu_name":"a","score":9,"threads":1,"type":"single","score":30000})"),
         200, "is given more than once"},
        {"folded header line",
         "POST /api.php HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: "
         "application/json\r\nX-Forwarded-For: 203.0.113.1\r\n 198.51.100.2\r\nContent-Length: "
         "2\r\n\r\n{}",
         400, "folded header lines are not accepted"},
        {"gzip body",
         "POST /api.php HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: "
         "application/json\r\nContent-Encoding: gzip\r\nContent-Length: 2\r\n\r\n{}",
         400, "Content-Encoding is not accepted"},
        {"type injection",
         "GET /api.php?type=single%27%20OR%201=1 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
         400, "type must be single or multi"},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.label);
        const auto started = std::chrono::steady_clock::now();
        const std::string response = exchange(c.request);
        // The usual bound of 4 s lies below the 5 s that exchange() allows for receiving, so an
        // answer that hangs that long fails. The one case marked as ending at the read time-out
        // gets 7 s.
        EXPECT_LT(std::chrono::steady_clock::now() - started, c.ends_at_read_timeout ? 7s : 4s);
        // Large uploads may be cut off while the client is still sending, so for some cases the
        // answer can be lost and an exact status cannot be demanded.
        if (c.status != 0) {
            EXPECT_EQ(test::status_of(response), c.status) << response.substr(0, 200);
            EXPECT_NE(test::body_of(response).find(c.body_contains), std::string::npos)
                << response.substr(0, 400);
        } else {
            // Refused one way or another: an error status, or the connection closed.
            EXPECT_TRUE(response.empty() || test::status_of(response) >= 400) << response;
        }
        // A normal request after each case ties a crash or a hang to the case that caused it.
        // ASSERT stops there, as later cases would only fail for the same reason.
        const std::string health =
            exchange("GET /api.php?type=single HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        ASSERT_EQ(test::status_of(health), 200) << "server stopped serving after: " << c.label;
    }
    const std::string rows = test::body_of(
        exchange("GET /api.php?type=single&version=unversioned HTTP/1.1\r\nHost: x\r\nConnection: "
                 "close\r\n\r\n"));
    // The name must come back letter for letter, as data. It is the first row because no other
    // case stored anything.
    EXPECT_EQ(Json::parse(rows)["leaderboard"][0]["cpu"], "x'); DROP TABLE submissions;--");
    // An empty result means that the process is still running, so the server was not restarted or
    // lost along the way.
    EXPECT_FALSE(server->wait_for_exit(0ms).has_value());
}

TEST_F(ServerProcessTest, SlowAndSilentClientsDoNotBlockOthers) {
    auto server = start();
    // Silent TCP peers that never start the TLS handshake.
    std::vector<std::unique_ptr<test::RawConnection>> silent;
    // These peers hold their connections open in the state before the handshake, where a server
    // that handles handshakes one by one would get stuck.
    for (int i = 0; i < 12; ++i) {
        silent.push_back(std::make_unique<test::RawConnection>(port_));
        ASSERT_TRUE(silent.back()->connected());
    }
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(ranking("single").is_array());
    // The bound covers a complete HTTPS request, handshake included, made while the twelve silent
    // peers are still connected.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    silent.clear();
}

TEST_F(ServerProcessTest, SlowClientGetsItsAnswer) {
    auto server = start({"--submit-limit", "0"}, /*plain_http=*/true);
    test::RawConnection slow(port_);
    const std::string request =
        post_request(R"({"cpu_name":"Slow","score":500,"threads":1,"type":"single"})");
    // About 1.2 s for the whole request, a few bytes at a time.
    for (std::size_t at = 0; at < request.size(); at += 16) {
        ASSERT_TRUE(slow.send_all(std::string_view(request).substr(at, 16)));
        std::this_thread::sleep_for(60ms);
        // Reached once, after the fifth piece, when the slow request is still incomplete. Another
        // client must be served in that gap.
        if (at == 64) {
            EXPECT_EQ(test::status_of(exchange("GET /api.php?type=multi HTTP/1.1\r\nHost: x\r\n"
                                               "Connection: close\r\n\r\n")),
                      200);
        }
    }
    const std::string response = slow.receive_all(5s);
    EXPECT_EQ(test::status_of(response), 200);
    EXPECT_TRUE(test::accepted(test::body_of(response))) << response;
}

TEST_F(ServerProcessTest, SigtermFinishesTheRequestInFlightThenExitsCleanly) {
    auto server = start({}, /*plain_http=*/true);
    const std::string request =
        post_request(R"({"cpu_name":"InFlight","score":777,"threads":4,"type":"multi"})");
    test::RawConnection connection(port_);
    // Holds back the last 10 bytes of the body, so the server knows from Content-Length that the
    // request is not finished.
    ASSERT_TRUE(connection.send_all(request.substr(0, request.size() - 10)));
    // Gives the server time to read the first part, so that the request really is in flight when
    // the signal arrives.
    std::this_thread::sleep_for(200ms);
    server->send_signal(SIGTERM);
    // The listening socket closes before the request in flight ends (a busy machine may
    // take a while to deliver the signal).
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Each probe opens a new connection and drops it at once. The loop ends when the port refuses
    // connections, or after 10 s.
    while (test::RawConnection(port_).connected() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_FALSE(test::RawConnection(port_).connected()) << "the port closes at once";
    // The connection that was accepted before the signal must still be read to its end and
    // answered, although the port is closed by now.
    ASSERT_TRUE(connection.send_all(request.substr(request.size() - 10)));
    const std::string response = connection.receive_all(5s);
    EXPECT_EQ(test::status_of(response), 200);
    EXPECT_TRUE(test::accepted(test::body_of(response))) << response;
    // Exit code 0 shows an orderly stop; a process ended by the signal itself would report 128 +
    // SIGTERM.
    EXPECT_EQ(server->wait_for_exit(10s), 0) << server->log();
    EXPECT_NE(server->log().find("stopped"), std::string::npos);

    // Started with HTTPS this time because ranking() needs it; the row proves that the late
    // submission was stored and not just acknowledged.
    auto restarted = start();
    const Json rows = ranking("multi");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["cpu"], "InFlight");
}

TEST_F(ServerProcessTest, SubmissionsPerClientAddressAreLimited) {
    auto server = start({}, /*plain_http=*/true);
    const std::string body = R"({"cpu_name":"R","score":10,"threads":1,"type":"single"})";
    // The submissions are counted against the last entry of this list, not the first and not the
    // loopback address the connection comes from.
    const std::string from_a = "X-Forwarded-For: 203.0.113.9, 198.51.100.1\r\n";
    // Uses up the default limit of 20; the request after the loop is the 21st.
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(test::status_of(exchange(post_request(body, from_a))), 200) << i;
    }
    const std::string refused = exchange(post_request(body, from_a));
    EXPECT_EQ(test::status_of(refused), 429);
    // The proxy appends the real client last; a different last entry is another client.
    EXPECT_EQ(test::status_of(
                  exchange(post_request(body, "X-Forwarded-For: 198.51.100.1, 203.0.113.9\r\n"))),
              200);
}

TEST_F(ServerProcessTest, ForwardedForLinesAreOneListReadFromTheTrustedProxies) {
    const std::string body = R"({"cpu_name":"R","score":10,"threads":1,"type":"single"})";
    auto server = start({}, /*plain_http=*/true);
    // The client writes a line of its own each time; the proxy's line names it.
    auto spoofed = [](int i) {
        return "X-Forwarded-For: 10.0.0." + std::to_string(i) +
               "\r\nX-Forwarded-For: 203.0.113.5\r\n";
    };
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(test::status_of(exchange(post_request(body, spoofed(i)))), 200) << i;
    }
    // The first line has a value not used before, yet the request counts as the 21st from the
    // address in the second line.
    EXPECT_EQ(test::status_of(exchange(post_request(body, spoofed(99)))), 429);
    // Fresh addresses from one IPv6 /64 are one client.
    for (int i = 1; i <= 20; ++i) {
        // Twenty addresses that differ only in their last group, so they share the first 64 bits
        // and one allowance.
        ASSERT_EQ(test::status_of(exchange(post_request(
                      body, "X-Forwarded-For: 2001:db8:9:9::" + std::to_string(i) + "\r\n"))),
                  200)
            << i;
    }
    // A further address from the same /64 is refused although it has sent nothing itself.
    EXPECT_EQ(
        test::status_of(exchange(post_request(body, "X-Forwarded-For: 2001:db8:9:9::ff\r\n"))),
        429);
    // Ends the first server; the next one needs the same port.
    server.reset();

    // Behind two proxies the client is the entry before the inner proxy's.
    auto two = start({"--trusted-proxies", "2"}, /*plain_http=*/true);
    // The joined list has three entries: a changing one, the client, and the inner proxy. With two
    // trusted proxies the second from the right is the client, so the changing first entry has no
    // effect.
    auto behind_two = [](int i) {
        return "X-Forwarded-For: 10.0.0." + std::to_string(i) +
               ", 198.51.100.8\r\nX-Forwarded-For: 192.0.2.1\r\n";
    };
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(test::status_of(exchange(post_request(body, behind_two(i)))), 200) << i;
    }
    // A new first entry, but the 21st submission for the same second entry from the right.
    EXPECT_EQ(test::status_of(exchange(post_request(body, behind_two(50)))), 429);
}

TEST_F(ServerProcessTest, ForwardedPortsDoNotMakeNewClients) {
    const std::string body = R"({"cpu_name":"R","score":10,"threads":1,"type":"single"})";
    auto server = start({}, /*plain_http=*/true);
    // One address with a new port each time, as some proxies write it: one client.
    for (int i = 0; i < 20; ++i) {
        // Ports 1000 to 1019 with the same address. If the port were part of the key, each request
        // would be counted as a separate client.
        const std::string from =
            "X-Forwarded-For: 198.51.100.7:" + std::to_string(1000 + i) + "\r\n";
        ASSERT_EQ(test::status_of(exchange(post_request(body, from))), 200) << i;
    }
    // The bare address and the address with yet another port must both fall under the allowance
    // that the loop used up.
    EXPECT_EQ(test::status_of(exchange(post_request(body, "X-Forwarded-For: 198.51.100.7\r\n"))),
              429);
    EXPECT_EQ(
        test::status_of(exchange(post_request(body, "X-Forwarded-For: 198.51.100.7:2222\r\n"))),
        429);
    for (int i = 0; i < 20; ++i) {
        // With a port, an IPv6 address stands in brackets, since its own colons would make the
        // port ambiguous. The form without brackets, checked after the loop, must count as the
        // same client.
        const std::string from =
            "X-Forwarded-For: [2001:db8:7::1]:" + std::to_string(1000 + i) + "\r\n";
        ASSERT_EQ(test::status_of(exchange(post_request(body, from))), 200) << i;
    }
    EXPECT_EQ(test::status_of(exchange(post_request(body, "X-Forwarded-For: 2001:db8:7::1\r\n"))),
              429);
}

// Makes a file immutable, which root cannot write either, for the life of the guard.
class ImmutableFile {
  public:
    explicit ImmutableFile(std::filesystem::path path) : path_(std::move(path)) {
        // chattr needs special rights and a file system that knows the flag. Where it fails its
        // message is dropped and made() stays false, so the caller can leave the case out.
        made_ = test::run_command("chattr +i '" + path_.string() + "' 2>/dev/null") == 0;
    }
    // The flag has to come off again, since otherwise neither a later server could write the file
    // nor the test directory be removed.
    ~ImmutableFile() {
        if (made_) {
            test::run_command("chattr -i '" + path_.string() + "'");
        }
    }
    // A copy would take the flag off when it is destroyed, while the original still counts on it.
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;
    bool made() const { return made_; }

  private:
    std::filesystem::path path_;
    bool made_ = false;
};

TEST_F(ServerProcessTest, DatabaseThatCannotBeWrittenIsRefusedAtStart) {
    {
        // Stores one row and shuts down in an orderly way, so there is a complete database whose
        // content can be checked at the end.
        auto first = start({}, /*plain_http=*/true);
        ASSERT_EQ(test::status_of(exchange(post_request(
                      R"({"cpu_name":"Kept","score":10,"threads":1,"type":"single"})"))),
                  200);
        first->send_signal(SIGTERM);
        ASSERT_EQ(first->wait_for_exit(10s), 0) << first->log();
    }
    // Starts the process directly instead of through start(), which would report a failure because
    // the port never opens. The server must exit with 1, name the reason, and not have announced
    // that it is serving.
    auto expect_refused = [&](const char* label) {
        SCOPED_TRACE(label);
        test::ServerProcess process({"--http", "--port", std::to_string(port_), "--db", database()},
                                    dir_.path() / "read-only.log");
        EXPECT_EQ(process.wait_for_exit(10s), 1) << process.log();
        EXPECT_NE(process.log().find("cannot be written"), std::string::npos) << process.log();
        EXPECT_EQ(process.log().find("serving"), std::string::npos) << process.log();
    };
    {
        // A file format newer than this SQLite writes opens read-only, for root as for anyone.
        const std::string header = test::read_file(database()).substr(0, 100);
        ASSERT_TRUE(header.starts_with("SQLite format 3"));
        std::fstream file(database(), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(18);
        file.put(static_cast<char>(3));
        // Closing writes the changed byte out of the stream's buffer, so the server process sees
        // it.
        file.close();
        expect_refused("write version newer than this SQLite");
        file.open(database(), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(18);
        // Puts the original byte back, and the end of the block closes the stream. Without this
        // the restart below would be refused as well.
        file.put(header[18]);
    }
    {
        // Lives only for this block, so the file can be written again before the last start.
        const ImmutableFile immutable(database());
        if (immutable.made()) {
            expect_refused("immutable file");
        }
    }
    auto restarted = start();
    const Json rows = ranking("single");
    // The refused starts must have left the stored row as it was.
    ASSERT_EQ(rows.size(), 1u) << "nothing lost";
    EXPECT_EQ(rows[0]["cpu"], "Kept");
}

// In the table below, exit code 2 stands for arguments that are wrong or missing, and 1 for a
// start that fails on the port, a file or the database.
struct StartFailure {
    const char* label;
    std::vector<std::string> arguments;
    int exit_code;
    std::string message;
};

TEST_F(ServerProcessTest, StartupFailuresExitWithClearMessages) {
    const int busy_port = port_;
    // Has to stay in scope until the table is done, since the case with the port in use relies on
    // this server.
    auto holder = start({}, /*plain_http=*/true);  // occupies busy_port
    const std::string cert = certs_.server_cert.string();
    const std::string key = certs_.server_key.string();
    // A port other than the busy one, so the remaining cases can fail only for the reason they
    // name.
    const std::string free = std::to_string(test::free_loopback_port());
    // For the key that does not load, the certificate file is passed as the key: it can be read
    // but holds no private key. This tells a load failure apart from a file that cannot be read.
    const std::vector<StartFailure> cases = {
        {"no arguments", {}, 2, "--port is required"},
        {"bad port", {"--port", "http", "--http"}, 2, "--port must be a number"},
        {"missing key", {"--port", free, "--cert", cert}, 2, "--cert and --key are required"},
        {"unknown flag", {"--port", free, "--http", "--tls"}, 2, "unknown option: --tls"},
        {"port in use",
         {"--port", std::to_string(busy_port), "--bind", "127.0.0.1", "--cert", cert, "--key", key,
          "--db", (dir_.path() / "other.db").string()},
         1,
         "Address already in use"},
        {"unreadable key",
         {"--port", free, "--cert", cert, "--key", (dir_.path() / "absent.key").string()},
         1,
         "cannot read key file"},
        {"key that does not load",
         {"--port", free, "--cert", cert, "--key", cert},
         1,
         "cannot load private key"},
        {"database that cannot open",
         {"--port", free, "--http", "--db", (dir_.path() / "no/such/dir.db").string()},
         1,
         "cannot open SQLite database"},
    };
    for (const StartFailure& c : cases) {
        SCOPED_TRACE(c.label);
        test::ServerProcess process(c.arguments, dir_.path() / "failure.log");
        // Waiting for the exit comes before reading the log, so the message is complete by then.
        EXPECT_EQ(process.wait_for_exit(10s), c.exit_code);
        EXPECT_NE(process.log().find(c.message), std::string::npos) << process.log();
    }
}

TEST_F(ServerProcessTest, OperatorHidesANetworkWhileTheServerRuns) {
    auto server = start();
    const auto posted = test::https_client(port_, certs_)
                            ->Post("/api.php", test::submission_body("Flood", 1000, 1, "single"),
                                   "application/json");
    ASSERT_TRUE(posted && test::accepted(posted->body));
    ASSERT_EQ(ranking("single").size(), 1u);
    // The admin command is the same binary on the same database; its output is its log.
    const auto admin = [this](std::vector<std::string> arguments) {
        // Puts the command and the database in front, so a caller writes only the action and its
        // arguments.
        arguments.insert(arguments.begin(), {"admin", "--db", database()});
        test::ServerProcess process(arguments, dir_.path() / "admin.log");
        // The code stays optional: a command that hangs gives an empty value, which equals none of
        // the expected codes.
        const std::optional<int> code = process.wait_for_exit(10s);
        return std::pair{code, process.log()};
    };
    // The loopback address is the one the submission above came from.
    const auto [code, output] = admin({"hide", "network", "127.0.0.1"});
    EXPECT_EQ(code, 0);
    // The single address is widened to its /24 network, and the hiding also applies to submissions
    // that arrive later.
    EXPECT_EQ(output,
              "hidden: 1 submission(s) of network 127.0.0.0/24; later ones are hidden too until "
              "restore\n");
    // The server was neither restarted nor signalled, so it has to notice a change that another
    // process made to the database.
    EXPECT_TRUE(ranking("single").empty()) << "the running server sees the change";
    // An unknown target is a usage error with exit code 2, like wrong arguments to the server
    // itself.
    const auto [bad_code, bad_output] = admin({"hide", "everything"});
    EXPECT_EQ(bad_code, 2);
    EXPECT_NE(bad_output.find("usage: quilvane-leaderboard admin"), std::string::npos);
}

}  // namespace
}  // namespace quilvane
