#pragma once

// A test CA, a server certificate it signs for localhost and 127.0.0.1, and the
// CA written as a PEM file in a private temporary directory.

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "leaderboard/leaderboard_endpoint.h"
#include "test_pki.h"

namespace quilvane::test {

class TestTrust {
  public:
    TestTrust()
        : ca(make_test_ca("Quilvane Test CA")),
          server(make_server_certificate(ca, {"localhost"}, {"127.0.0.1"})) {
        std::random_device random;
        directory_ = std::filesystem::temp_directory_path() /
                     ("quilvane-lb-test-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(directory_);
        ca_file = (directory_ / "ca.pem").string();
        std::ofstream(ca_file, std::ios::binary) << ca.cert_pem;
    }
    ~TestTrust() {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
    TestTrust(const TestTrust&) = delete;
    TestTrust& operator=(const TestTrust&) = delete;

    // The local server on `port`, trusted through the test CA.
    LeaderboardEndpoint endpoint(std::uint16_t port, const std::string& host = "127.0.0.1") const {
        return LeaderboardEndpoint{host, port, ca_file};
    }
    std::string file(const std::string& name) const { return (directory_ / name).string(); }

    TestCertificate ca;
    TestCertificate server;
    std::string ca_file;

  private:
    std::filesystem::path directory_;
};

}  // namespace quilvane::test
