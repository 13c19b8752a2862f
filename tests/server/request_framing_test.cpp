/*
 * Checks two functions that look for faults in a request before its body is used. One judges
 * framing facts already taken from the headers, the other scans the raw header block for folded
 * lines. Both return an empty optional for a sound request, and both tests walk a table of
 * labelled cases.
 */
#include "server/http/request_framing.h"

#include <gtest/gtest.h>

namespace quilvane {
namespace {

TEST(FramingFault, RefusesFramingAProxyCouldReadDifferently) {
    struct Case {
        const char* label;
        // Filled by position: HTTP version as 10 or 11, one string per Transfer-Encoding line,
        // whether a Content-Length is present, the Host values, and whether a Content-Encoding is
        // present (left out where there is none).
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
        {"gzip body", {11, {}, true, {"x"}, true}, "Content-Encoding is not accepted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto fault = framing_fault(c.framing);
        if (c.fault == nullptr) {
            EXPECT_EQ(fault, std::nullopt);
        } else {
            ASSERT_TRUE(fault.has_value());
            // Only a part of the message is compared. Identity together with a length has two
            // possible complaints, and the expected text pins the one about the coding.
            EXPECT_NE(fault->find(c.fault), std::string::npos) << *fault;
        }
    }
}

TEST(HeaderBlockFault, RefusesFoldedLines) {
    struct Case {
        const char* label;
        std::string_view block;
        bool refused;
    };
    const std::vector<Case> cases = {
        {"plain", "POST /api.php HTTP/1.1\r\nHost: x\r\nX-A: 1\r\n\r\n", false},
        {"blank inside a value", "GET / HTTP/1.1\r\nHost: x\r\nX-A: a b\r\n\r\n", false},
        {"folded with a blank", "GET / HTTP/1.1\r\nHost: x\r\nX-A: a\r\n b\r\n\r\n", true},
        {"folded with a tab", "GET / HTTP/1.1\r\nX-Forwarded-For: 1.1.1.1\r\n\t2.2.2.2\r\n\r\n",
         true},
        {"first field line folded onto the request line", "GET / HTTP/1.1\r\n Host: x\r\n\r\n",
         true},
        {"a blank in the body is no fold",
         "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\n\r\n a b", false},
    };
    // The last case has a body that starts with a line break and a blank, which looks just like a
    // fold. It passes only if the scan stops at the blank line that ends the headers.
    for (const Case& c : cases) {
        EXPECT_EQ(header_block_fault(c.block).has_value(), c.refused) << c.label;
    }
}

}  // namespace
}  // namespace quilvane
