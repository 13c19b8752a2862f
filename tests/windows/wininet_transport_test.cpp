#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>

#include "leaderboard/http_transport.h"
#include "leaderboard/leaderboard_endpoint.h"

// The WinINet transport against the local TLS server of https_test_server.py:
// one port with a certificate from the test CA, which the script adds to the
// system trust store that Wine reads, and one with a certificate nobody
// trusts. The script passes both ports in the environment.

namespace quilvane {
namespace {

std::uint16_t port_from_environment(const char* name) {
    const char* text = std::getenv(name);
    if (text == nullptr) {
        throw std::runtime_error(std::string(name) +
                                 " is not set (run tests/windows/run_wine_tests.sh)");
    }
    const long port = std::strtol(text, nullptr, 10);
    if (port <= 0 || port > 65535) {
        throw std::runtime_error(std::string(name) + " is not a port: " + text);
    }
    return static_cast<std::uint16_t>(port);
}

// WinINet rejects a certificate for the address 127.0.0.1; the name is used.
LeaderboardEndpoint trusted_server() {
    return LeaderboardEndpoint{"localhost", port_from_environment("QUILVANE_TEST_TLS_PORT"), ""};
}
LeaderboardEndpoint untrusted_server() {
    return LeaderboardEndpoint{"localhost",
                               port_from_environment("QUILVANE_TEST_UNTRUSTED_TLS_PORT"), ""};
}

std::string failure_message(const std::function<void()>& request) {
    try {
        request();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "(no exception)";
}

// The pattern the server sends for /bytes/N: byte i is '!' + i % 90.
std::string pattern(std::size_t length) {
    std::string text(length, '\0');
    for (std::size_t i = 0; i < length; ++i) {
        text[i] = static_cast<char>('!' + i % 90);
    }
    return text;
}

// Value of a header in an echoed head, "" when absent (names compared as sent).
std::string header_value(const std::string& head, const std::string& name) {
    const std::string key = "\r\n" + name + ": ";
    const auto start = head.find(key);
    if (start == std::string::npos) {
        return "";
    }
    const auto value = start + key.size();
    return head.substr(value, head.find("\r\n", value) - value);
}

TEST(WinInetTransport, OkAnswersReturnTheWholeBody) {
    struct Case {
        std::size_t length;
    };
    // Empty, shorter than one read chunk, exactly one, several with a remainder.
    for (const Case c : {Case{0}, Case{17}, Case{4096}, Case{20000}}) {
        EXPECT_EQ(http_get(trusted_server(), "/bytes/" + std::to_string(c.length)),
                  pattern(c.length))
            << c.length << " bytes";
    }
}

TEST(WinInetTransport, StatusOtherThanOkFailsWithItsNumber) {
    EXPECT_EQ(failure_message([] { http_get(trusted_server(), "/missing"); }), "HTTP 404");
    EXPECT_EQ(failure_message([] { http_get(trusted_server(), "/status/500"); }), "HTTP 500");
    EXPECT_EQ(failure_message([] { http_post(trusted_server(), "/missing", "{}"); }), "HTTP 404");
}

TEST(WinInetTransport, UntrustedCertificateFailsTheSend) {
    EXPECT_TRUE(failure_message([] {
                    http_get(untrusted_server(), "/bytes/10");
                }).starts_with("HttpSendRequest failed: certificate verify failed: "));
}

TEST(WinInetTransport, UnreachableServerFailsTheSend) {
    // Port 1 on the loopback: nothing listens there.
    EXPECT_EQ(failure_message([] {
                  http_get(LeaderboardEndpoint{"localhost", 1, ""}, "/");
              }),
              "HttpSendRequest failed: could not connect to localhost:1: connection refused or "
              "unreachable");
}

TEST(WinInetTransport, GetSendsThePathAndQueryUnchanged) {
    const std::string echoed = http_get(trusted_server(), "/echo?type=multi&note=a%20b");
    EXPECT_EQ(echoed.substr(0, echoed.find("\r\n")), "GET /echo?type=multi&note=a%20b HTTP/1.1");
    EXPECT_EQ(header_value(echoed, "User-Agent"), "Quilvane/1.4");
}

TEST(WinInetTransport, PostSendsTheExactBytesWithTheJsonHeader) {
    // Non-ASCII UTF-8, quotes, a backslash, a line break and a NUL byte.
    const std::string body =
        std::string("{\"cpu_name\":\"Ry\xc3\xa9n \\\"9\\\"\",\n\"score\":123}") + '\0' + "end";
    const std::string echoed = http_post(trusted_server(), "/echo", body);
    const auto head_end = echoed.find("\r\n\r\n");
    ASSERT_NE(head_end, std::string::npos) << echoed;
    const std::string head = echoed.substr(0, head_end + 2);
    EXPECT_EQ(head.substr(0, head.find("\r\n")), "POST /echo HTTP/1.1");
    EXPECT_EQ(header_value(head, "Content-Type"), "application/json");
    EXPECT_EQ(header_value(head, "Content-Length"), std::to_string(body.size()));
    EXPECT_EQ(header_value(head, "User-Agent"), "Quilvane/1.4");
    EXPECT_EQ(echoed.substr(head_end + 4), body);
}

}  // namespace
}  // namespace quilvane
