#pragma once

// One HTTPS exchange with the leaderboard server, implemented once per
// platform (https_request_linux.cpp, https_request_win32.cpp). http_get and
// http_post are thin wrappers; tests call this directly to shorten the
// time-outs.

#include <chrono>
#include <stop_token>
#include <string>
#include <string_view>

#include "leaderboard/leaderboard_endpoint.h"

namespace quilvane {

struct HttpTimeouts {
    std::chrono::milliseconds connect{10000};
    // The longest wait for the next bytes of the answer.
    std::chrono::milliseconds receive{10000};
};

struct HttpsRequest {
    const LeaderboardEndpoint& endpoint;
    const char* verb;         // "GET" or "POST"
    const std::string& path;  // object name with its query, sent unchanged
    const std::string* body;  // POST only: sent byte for byte as application/json
    HttpTimeouts timeouts;
    // A stop request abandons the exchange within about a tenth of a second;
    // it then fails like an unreachable server.
    std::stop_token stop = {};
};

// The failure messages, one per step of the exchange.
inline constexpr const char* kOpenFailed = "InternetOpen failed";
inline constexpr const char* kConnectFailed = "InternetConnect failed";
inline constexpr const char* kOpenRequestFailed = "HttpOpenRequest failed";
inline constexpr const char* kSendFailed = "HttpSendRequest failed";

// Fixed by the leaderboard protocol, like the paths and keys: it is not the
// program's version and does not follow it.
inline constexpr const char* kUserAgent = "Quilvane/1.4";
inline constexpr const char* kJsonContentTypeHeader = "Content-Type: application/json\r\n";

// Returns the body of a 200 answer; a read that fails or stalls once the body
// has started ends the body there. Throws std::runtime_error with one of the
// messages above (kSendFailed followed by ": " and the cause of the failure),
// or "HTTP <status>" for any other status.
std::string perform_https_request(const HttpsRequest& request);

// Where an answer's headers stand after one header line, told the status of the block the
// line belongs to: a blank line ends a block, a 1xx block is followed by the real answer's,
// and any status but 200 refuses the answer before its body.
enum class HeaderProgress { reading, accepted, refused };
HeaderProgress after_header_line(std::string_view line, long status);

// "HTTP " and the status in unsigned decimal.
std::string http_status_message(unsigned long status);

}  // namespace quilvane
