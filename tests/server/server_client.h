#pragma once

#include <httplib.h>

#include <memory>
#include <string>

#include "test_support.h"

namespace quilvane::test {

// An HTTPS client for localhost that trusts only the test CA, as the application does with
// its compiled-in CA file.
inline std::unique_ptr<httplib::Client> https_client(int port, const TestCertificates& certs) {
    auto client = std::make_unique<httplib::Client>("https://localhost:" + std::to_string(port));
    client->set_ca_cert_path(certs.ca_cert.string());
    client->enable_server_certificate_verification(true);
    client->set_connection_timeout(5);
    client->set_read_timeout(10);
    return client;
}

// The body the application posts: compact JSON, keys in ascending order.
inline std::string submission_body(const std::string& cpu, int score, int threads,
                                   const std::string& type) {
    return nlohmann::json{{"cpu_name", cpu}, {"score", score}, {"threads", threads}, {"type", type}}
        .dump();
}

}  // namespace quilvane::test
