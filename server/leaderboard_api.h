#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "server/leaderboard_service.h"
#include "server/rate_limiter.h"
#include "server/submit_limiter.h"

namespace quilvane {

// Largest POST body read; anything longer is refused before it is parsed.
inline constexpr std::size_t kMaxBodyBytes = 4096;

// An answer before it is put on the wire.
struct ApiReply {
    int status = 200;
    std::string content_type;
    std::string body;
    std::string allow{};  // the methods the path serves, for a 405
};

// The service's three requests, free of any HTTP library: the server glue passes in what
// it read and writes out what comes back.
class LeaderboardApi {
  public:
    LeaderboardApi(LeaderboardService& service, ISubmitLimiter& submit_limiter)
        : service_(service), submit_limiter_(submit_limiter) {}

    // GET /api.php?type=…; type is empty when the query has no type.
    ApiReply get_ranking(const std::optional<std::string>& type);

    // POST /api.php from client_address.
    ApiReply post_submission(std::string_view body, const std::string& client_address,
                             ISubmitLimiter::Clock::time_point now);

    // GET /
    ApiReply page();

  private:
    LeaderboardService& service_;
    ISubmitLimiter& submit_limiter_;
};

// {"error":"<message>"} with the given status.
ApiReply json_error(int status, std::string_view message);

}  // namespace quilvane
