/*
 * Runs the HTTPS client against real sockets on the loopback address and compares the exact body
 * or error text it produces. Most tests create a TestTrust, start a TlsTestServer with a
 * certificate and a scripted reply, and point an endpoint at the port the server got. outcome
 * turns an exception into a "throws: " string, so success and failure are checked by the same
 * comparison. The tests cover answers, time-outs, the bytes sent, certificate checks and
 * connections that fail before any HTTP is exchanged.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "leaderboard/http_transport.h"
#include "leaderboard/https_request.h"
#include "test_trust.h"
#include "tls_test_server.h"

namespace quilvane {
namespace {

using namespace std::chrono_literals;
using test::http_reply;
using test::ReceivedRequest;
using test::ScriptedReply;
using test::TlsTestServer;

// The product's time-outs for exchanges that must succeed even on a busy
// machine; one of them short where a test waits for it to strike.
constexpr HttpTimeouts kProductTimeouts{};
// The first value is the connect time-out and the second the receive time-out; only the one under
// test is short, so a slow machine does not trip the other.
constexpr HttpTimeouts kShortReceive{10000ms, 300ms};
constexpr HttpTimeouts kShortConnect{300ms, 10000ms};

// The body, or "throws: " and the message.
std::string outcome(const LeaderboardEndpoint& endpoint, const char* verb, const std::string& path,
                    const std::string* body = nullptr, HttpTimeouts timeouts = kProductTimeouts) {
    // Only runtime_error becomes text; an exception of another kind escapes and fails the test.
    try {
        return perform_https_request(HttpsRequest{endpoint, verb, path, body, timeouts});
    } catch (const std::runtime_error& failure) {
        return std::string("throws: ") + failure.what();
    }
}

std::string get_outcome(const LeaderboardEndpoint& endpoint,
                        HttpTimeouts timeouts = kProductTimeouts) {
    return outcome(endpoint, "GET", "/api.php?type=single", nullptr, timeouts);
}

// `reply` holds the raw bytes the server sends, status line included, so malformed and truncated
// answers can be scripted too.
struct AnswerCase {
    const char* name;
    std::string reply;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw reply
// bytes.
void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

class TransportAnswers : public testing::TestWithParam<AnswerCase> {};

TEST_P(TransportAnswers, GetGivesTheBodyOnlyFor200) {
    const test::TestTrust trust;
    TlsTestServer server(trust.server,
                         [](const ReceivedRequest&) { return ScriptedReply{GetParam().reply}; });
    EXPECT_EQ(get_outcome(trust.endpoint(server.port())), GetParam().expected);
}

// A 200 body that ends early is returned as far as it came: 7 of 100 announced bytes give
// "partial", and a 5-byte chunk followed by 3 bytes of a 9-byte one gives "firstsec". Any final
// status other than 200 throws, a redirect included, while an interim 100 is skipped. The binary
// body passes its length of 4 because a plain literal would stop at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransportAnswers,
    testing::Values(
        AnswerCase{"ok", http_reply(200, "{\"leaderboard\":[]}").bytes, "{\"leaderboard\":[]}"},
        AnswerCase{"empty_body", http_reply(200, "").bytes, ""},
        AnswerCase{"binary_body", http_reply(200, std::string("a\0b\xff", 4)).bytes,
                   std::string("a\0b\xff", 4)},
        AnswerCase{"server_error", http_reply(500, "oops").bytes, "throws: HTTP 500"},
        AnswerCase{"unavailable", http_reply(503, "").bytes, "throws: HTTP 503"},
        AnswerCase{"not_found", http_reply(404, "<html>").bytes, "throws: HTTP 404"},
        AnswerCase{"redirect_not_followed",
                   "HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n",
                   "throws: HTTP 302"},
        AnswerCase{"interim_answer_first",
                   "HTTP/1.1 100 Continue\r\n\r\n" + http_reply(200, "fine").bytes, "fine"},
        AnswerCase{"body_until_close", "HTTP/1.1 200 OK\r\n\r\nto the end", "to the end"},
        AnswerCase{"body_cut_off", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial",
                   "partial"},
        AnswerCase{"chunks_cut_off",
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nfirst\r\n9\r\nsec",
                   "firstsec"},
        AnswerCase{
            "closed_without_answer", "",
            "throws: HttpSendRequest failed: the server closed the connection without an answer"},
        AnswerCase{"not_http", "hello there\r\n\r\n",
                   "throws: HttpSendRequest failed: the server's answer is not HTTP"}),
    [](const testing::TestParamInfo<AnswerCase>& param_info) {
        return std::string(param_info.param.name);
    });

TEST(TransportTimeouts, ServerThatNeverAnswersFailsAfterTheReceiveTimeout) {
    const test::TestTrust trust;
    // The `true` makes the server keep the connection open after its bytes, here none, so the
    // client sees silence rather than a close.
    TlsTestServer server(trust.server, [](const ReceivedRequest&) {
        return ScriptedReply{"", true};
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(get_outcome(trust.endpoint(server.port()), kShortReceive),
              "throws: HttpSendRequest failed: no answer from 127.0.0.1:" +
                  std::to_string(server.port()) + " within 0.3 s");
    // The server holds the connection for 20 s; only the time-out ends it sooner.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(TransportTimeouts, ServerThatNeverCompletesTheHandshakeFailsAfterTheConnectTimeout) {
    const test::TestTrust trust;
    // The TCP connection succeeds and only the TLS handshake is withheld, so this shows that the
    // connect time-out covers the handshake as well.
    TlsTestServer server(
        trust.server, [](const ReceivedRequest&) { return ScriptedReply{}; },
        TlsTestServer::Handshake::never);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(get_outcome(trust.endpoint(server.port()), kShortConnect),
              "throws: HttpSendRequest failed: no TLS handshake from 127.0.0.1:" +
                  std::to_string(server.port()) + " within 0.3 s");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(TransportTimeouts, BodyThatStallsEndsWithWhatArrived) {
    const test::TestTrust trust;
    TlsTestServer server(trust.server, [](const ReceivedRequest&) {
        return ScriptedReply{"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n{\"leader", true};
    });
    const auto start = std::chrono::steady_clock::now();
    // Once a 200 has arrived, a stall is not an error: the 8 bytes received of the 1000 announced
    // come back as the body. Callers must therefore expect truncated text.
    EXPECT_EQ(get_outcome(trust.endpoint(server.port()), kShortReceive), "{\"leader");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(TransportTimeouts, ErrorStatusFailsEvenWhenItsBodyStalls) {
    const test::TestTrust trust;
    TlsTestServer server(trust.server, [](const ReceivedRequest&) {
        return ScriptedReply{"HTTP/1.1 500 Busy\r\nContent-Length: 1000\r\n\r\nx", true};
    });
    // The status alone decides, so the unfinished body does not turn the error into a time-out or
    // a partial result.
    EXPECT_EQ(get_outcome(trust.endpoint(server.port())), "throws: HTTP 500");
}

// Only the request line and headers, with the volatile port made fixed.
std::string head_without_port(const ReceivedRequest& request, std::uint16_t port) {
    std::string head = request.head;
    std::string port_text = ":";
    port_text += std::to_string(port);
    const std::size_t at = head.find(port_text);
    if (at != std::string::npos) {
        head.replace(at, port_text.size(), ":PORT");
    }
    return head;
}

TEST(TransportRequests, PostSendsExactlyTheBodyAndOneContentTypeHeader) {
    const test::TestTrust trust;
    TlsTestServer server(trust.server,
                         [](const ReceivedRequest&) { return http_reply(200, "{\"ok\":true}"); });
    // Long enough that a client would normally ask for "100 Continue" first.
    const std::string body = "{\"cpu_name\":\"Ünïcode \\\"CPU\\\"\",\"pad\":\"" +
                             std::string(3000, 'x') + "\",\"score\":1342}";
    EXPECT_EQ(http_post(trust.endpoint(server.port()), "/api.php", body), "{\"ok\":true}");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The whole head is compared, so an added header such as Expect or Accept, or a changed order,
    // fails here. Content-Length counts bytes, not characters: in UTF-8 the Ü and the ï take two
    // each.
    EXPECT_EQ(head_without_port(requests[0], server.port()),
              "POST /api.php HTTP/1.1\r\n"
              "Host: 127.0.0.1:PORT\r\n"
              "User-Agent: Quilvane/1.4\r\n"
              "Content-Type: application/json\r\n"
              "Content-Length: " +
                  std::to_string(body.size()) + "\r\n\r\n");
    EXPECT_EQ(requests[0].body, body);
}

TEST(TransportRequests, GetSendsThePathUnchangedWithNoOtherHeaders) {
    const test::TestTrust trust;
    TlsTestServer server(trust.server, [](const ReceivedRequest&) { return http_reply(200, ""); });
    // A client that tidied this path would turn "/x/../api.php" into "/api.php", or re-encode the
    // brackets or the "%20"; the request line must carry it as given.
    const std::string path = "/x/../api.php?type=multi%20&a=[1]/./b";
    EXPECT_EQ(http_get(trust.endpoint(server.port()), path), "");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(head_without_port(requests[0], server.port()),
              "GET " + path +
                  " HTTP/1.1\r\n"
                  "Host: 127.0.0.1:PORT\r\n"
                  "User-Agent: Quilvane/1.4\r\n\r\n");
    EXPECT_EQ(requests[0].body, "");
}

TEST(TransportRequests, HostNameLocalhostIsVerifiedToo) {
    const test::TestTrust trust;
    TlsTestServer server(trust.server,
                         [](const ReceivedRequest&) { return http_reply(200, "hi"); });
    EXPECT_EQ(get_outcome(trust.endpoint(server.port(), "localhost")), "hi");
}

TEST(TransportTrust, CertificatesThatDoNotVerifyAreRefused) {
    const test::TestTrust trust;
    // Used to sign a certificate with the right host names, so that the unknown issuer is the only
    // reason to refuse it.
    const test::TestCertificate stranger_ca = test::make_test_ca("Someone Else's CA");
    struct Case {
        const char* name;
        test::TestCertificate certificate;
        std::string ca_file;
        std::string cause;  // after "HttpSendRequest failed: "; PORT stands for the port
    };
    std::ofstream(trust.file("not.pem")) << "not a certificate\n";
    const std::string issuer = "certificate verify failed: unable to get local issuer certificate";
    const Case cases[] = {
        {"untrusted_ca", test::make_server_certificate(stranger_ca, {"localhost"}, {"127.0.0.1"}),
         trust.ca_file, issuer},
        {"other_host_name", test::make_server_certificate(trust.ca, {"other.example"}, {}),
         trust.ca_file,
         "host name mismatch: the certificate of 127.0.0.1:PORT is not for 127.0.0.1"},
        {"system_store_only", trust.server, "", issuer},
        {"missing_ca_file", trust.server, trust.file("missing.pem"),
         "the CA file '" + trust.file("missing.pem") + "' cannot be read"},
        {"ca_file_not_pem", trust.server, trust.file("not.pem"),
         "the CA file '" + trust.file("not.pem") + "' holds no PEM certificate"},
    };
    // Each case needs its own server, since the certificate is what the server presents.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TlsTestServer server(c.certificate,
                             [](const ReceivedRequest&) { return http_reply(200, "secret"); });
        const LeaderboardEndpoint endpoint{"127.0.0.1", server.port(), c.ca_file};
        std::string cause = c.cause;
        // The port is known only once the server is running, so the placeholder in the expected
        // text is filled in here.
        if (const std::size_t at = cause.find("PORT"); at != std::string::npos) {
            cause.replace(at, 4, std::to_string(server.port()));
        }
        EXPECT_EQ(get_outcome(endpoint), "throws: HttpSendRequest failed: " + cause);
        // An empty list shows that the client gave up during the handshake, before it sent any
        // part of a request.
        EXPECT_TRUE(server.requests().empty());
    }
}

TEST(TransportFailures, NothingListeningFailsToSend) {
    // A port that was just free: bound, then closed again.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port field is still zero, which asks the system to pick a free port; getsockname then
    // reads back which one it chose.
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
    close(probe);
    const LeaderboardEndpoint endpoint{"127.0.0.1", ntohs(address.sin_port), ""};
    EXPECT_EQ(get_outcome(endpoint),
              "throws: HttpSendRequest failed: could not connect to "
              "127.0.0.1:" +
                  std::to_string(endpoint.port) + ": connection refused");
}

// A plain HTTP server on the port the client expects TLS on.
TEST(TransportFailures, PlainHttpOnTheTlsPortIsNamed) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    // Listening starts before the client runs, so its connection is queued even if the thread has
    // not reached accept yet.
    ASSERT_EQ(listen(listener, 1), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    std::thread server([listener] {
        const int connection = accept(listener, nullptr, nullptr);
        if (connection >= 0) {
            // The array includes the literal's terminating NUL, hence the `- 1` when it is
            // written.
            const char answer[] = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
            (void)!write(connection, answer, sizeof answer - 1);
            // Takes in the client's handshake bytes before closing; closing a socket with unread
            // data can reset the connection and lose the answer on its way.
            char ignored[512];
            (void)!read(connection, ignored, sizeof ignored);
            close(connection);
        }
    });
    const std::uint16_t port = ntohs(address.sin_port);
    const std::string result = get_outcome(LeaderboardEndpoint{"127.0.0.1", port, ""});
    // The thread uses the listener, so it has to finish before the socket is closed.
    server.join();
    close(listener);
    EXPECT_EQ(result, "throws: HttpSendRequest failed: TLS handshake failed: 127.0.0.1:" +
                          std::to_string(port) + " does not speak TLS (plain HTTP?)");
}

TEST(TransportFailures, HostNameThatCannotBeAHostFailsToConnect) {
    // These names fail in the connect step, so the message is InternetConnect's and not
    // HttpSendRequest's, and no server is needed.
    for (const char* host : {"bad host", "", "a/b"}) {
        SCOPED_TRACE(host);
        EXPECT_EQ(get_outcome(LeaderboardEndpoint{host, 443, ""}),
                  "throws: InternetConnect failed");
    }
}

TEST(TransportFailures, ProductTimeoutsAreTenSeconds) {
    // Default construction is what kProductTimeouts uses too, so this pins the values that callers
    // get when they pass none.
    const HttpTimeouts product;
    EXPECT_EQ(product.connect, 10000ms);
    EXPECT_EQ(product.receive, 10000ms);
}

}  // namespace
}  // namespace quilvane
