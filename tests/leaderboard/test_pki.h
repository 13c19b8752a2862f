#pragma once

// Certificates made at test time: a CA and server certificates it signs. No
// key or certificate is ever written into the repository.

#include <string>
#include <vector>

namespace quilvane::test {

struct TestCertificate {
    std::string cert_pem;
    std::string key_pem;
};

// A self-signed CA with a fresh P-256 key.
TestCertificate make_test_ca(const std::string& common_name);

// A server certificate signed by `ca`, valid for the given DNS names and IP
// addresses.
TestCertificate make_server_certificate(const TestCertificate& ca,
                                        const std::vector<std::string>& dns_names,
                                        const std::vector<std::string>& ip_addresses);

}  // namespace quilvane::test
