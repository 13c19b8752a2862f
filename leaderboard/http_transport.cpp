/*
 * Offers GET and POST on top of the platform's HTTPS exchange, along with the rule for when an
 * answer's headers are complete. A GET passes a null body pointer and a POST the address of its
 * text.
 */
#include "leaderboard/http_transport.h"

#include <utility>

#include "leaderboard/https_request.h"

namespace quilvane {

// The line still has its line break, so a blank one is just that break. A 100 block followed by a
// 200 block gives reading, then accepted; a 404 block gives refused.
HeaderProgress after_header_line(std::string_view line, long status) {
    if (line != "\r\n" && line != "\n") {
        return HeaderProgress::reading;
    }
    if (status >= 100 && status < 200) {
        return HeaderProgress::reading;  // an interim answer; the real one follows
    }
    return status == 200 ? HeaderProgress::accepted : HeaderProgress::refused;
}

std::string http_status_message(unsigned long status) {
    return "HTTP " + std::to_string(status);
}

std::string http_get(const std::string& path) {
    return http_get(compiled_leaderboard_endpoint(), path);
}

std::string http_post(const std::string& path, const std::string& body) {
    return http_post(compiled_leaderboard_endpoint(), path, body);
}

std::string http_get(const LeaderboardEndpoint& endpoint, const std::string& path,
                     std::stop_token stop) {
    // The request only refers to the endpoint and path, which outlive this blocking call.
    return perform_https_request(
        HttpsRequest{endpoint, "GET", path, nullptr, HttpTimeouts{}, std::move(stop)});
}

std::string http_post(const LeaderboardEndpoint& endpoint, const std::string& path,
                      const std::string& body, std::stop_token stop) {
    return perform_https_request(
        HttpsRequest{endpoint, "POST", path, &body, HttpTimeouts{}, std::move(stop)});
}

}  // namespace quilvane
