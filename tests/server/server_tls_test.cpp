// The real binary with an RSA certificate: which TLS 1.2 cipher suites it agrees to.
#include <gtest/gtest.h>

#include "test_support.h"

namespace quilvane {
namespace {

using namespace std::chrono_literals;

TEST(ServerTls, Tls12OffersOnlyForwardSecretAeadSuites) {
    test::TempDir dir;
    const std::string d = dir.path().string();
    // RSA, since only an RSA key can take part in a static-RSA key exchange.
    ASSERT_EQ(test::run_command("cd '" + d +
                                "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout rsa.key "
                                "-out rsa.pem -days 2 -subj /CN=localhost >/dev/null 2>&1"),
              0);
    const int port = test::free_loopback_port();
    test::ServerProcess server({"--port", std::to_string(port), "--bind", "127.0.0.1", "--cert",
                                d + "/rsa.pem", "--key", d + "/rsa.key", "--db", d + "/tls.db"},
                               dir.path() / "server.log");
    ASSERT_TRUE(server.wait_until_listening(port, 10s)) << server.log();

    struct Case {
        const char* protocol;
        const char* suite;  // OpenSSL's name; for TLS 1.3 the -ciphersuites value
        bool agreed;
    };
    const std::vector<Case> cases = {
        {"-tls1_2", "AES128-SHA", false},                 // static RSA, CBC with SHA-1
        {"-tls1_2", "AES256-GCM-SHA384", false},          // static RSA, no forward secrecy
        {"-tls1_2", "ECDHE-RSA-AES128-SHA", false},       // CBC with SHA-1
        {"-tls1_2", "ECDHE-RSA-AES256-SHA384", false},    // CBC
        {"-tls1_2", "DHE-RSA-AES128-GCM-SHA256", false},  // finite-field DH
        {"-tls1_2", "ECDHE-RSA-AES128-GCM-SHA256", true},
        {"-tls1_2", "ECDHE-RSA-AES256-GCM-SHA384", true},
        {"-tls1_2", "ECDHE-RSA-CHACHA20-POLY1305", true},
        {"-tls1_3", "TLS_AES_128_GCM_SHA256", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.protocol) + " " + c.suite);
        // @SECLEVEL=0 lets the client offer the old suites, so the server alone decides.
        const std::string choice = std::string(c.protocol) == "-tls1_3"
                                       ? std::string("-ciphersuites ") + c.suite
                                       : std::string("-cipher '") + c.suite + ":@SECLEVEL=0'";
        const std::string log = d + "/s_client.log";
        const int status =
            test::run_command("openssl s_client -connect 127.0.0.1:" + std::to_string(port) + " " +
                              c.protocol + " " + choice + " </dev/null >'" + log + "' 2>&1");
        const std::string output = test::read_file(log);
        if (c.agreed) {
            EXPECT_EQ(status, 0) << output;
            EXPECT_NE(output.find(std::string("Cipher is ") + c.suite), std::string::npos)
                << output;
        } else {
            EXPECT_NE(status, 0) << output;
        }
    }
}

}  // namespace
}  // namespace quilvane
