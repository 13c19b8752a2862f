#include "server/http/request_framing.h"

#include <gtest/gtest.h>

namespace quilvane {
namespace {

TEST(FramingFault, RefusesFramingAProxyCouldReadDifferently) {
    struct Case {
        const char* label;
        RequestFraming framing;
        const char* fault;  // nullptr: sound
    };
    const std::vector<Case> cases = {
        {"length only", {11, {}, true, {"x"}}, nullptr},
        {"lone chunked", {11, {"chunked"}, false, {"x"}}, nullptr},
        {"chunked in capitals, padded", {11, {" Chunked "}, false, {"x"}}, nullptr},
        {"HTTP/1.0 without Host", {10, {}, true, {}}, nullptr},
        {"host with port", {11, {}, false, {"leaderboard.example.org:8443"}}, nullptr},
        {"IPv6 literal", {11, {}, false, {"[::1]:8080"}}, nullptr},
        {"empty host", {11, {}, false, {""}}, nullptr},
        {"chunked then identity", {11, {"chunked, identity"}, false, {"x"}}, "only Transfer"},
        {"identity with a length", {11, {"identity"}, true, {"x"}}, "only Transfer"},
        {"gzip, chunked", {11, {"gzip, chunked"}, false, {"x"}}, "only Transfer"},
        {"two chunked lines", {11, {"chunked", "chunked"}, false, {"x"}}, "only Transfer"},
        {"chunked with a length", {11, {"chunked"}, true, {"x"}}, "and Content-Length"},
        {"coding in HTTP/1.0", {10, {"chunked"}, false, {"x"}}, "HTTP/1.0"},
        {"no Host", {11, {}, true, {}}, "Host header missing"},
        {"two Hosts", {11, {}, true, {"a", "b"}}, "more than one Host"},
        {"two Hosts in HTTP/1.0", {10, {}, true, {"a", "a"}}, "more than one Host"},
        {"host with a path", {11, {}, true, {"a/b"}}, "not a host name"},
        {"host with a blank inside", {11, {}, true, {"a b"}}, "not a host name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto fault = framing_fault(c.framing);
        if (c.fault == nullptr) {
            EXPECT_EQ(fault, std::nullopt);
        } else {
            ASSERT_TRUE(fault.has_value());
            EXPECT_NE(fault->find(c.fault), std::string::npos) << *fault;
        }
    }
}

}  // namespace
}  // namespace quilvane
