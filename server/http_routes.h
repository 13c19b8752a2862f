#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "server/leaderboard_api.h"

namespace quilvane {

// Which of the service's requests an HTTP method and target name, free of any HTTP
// library: GET and POST of /api.php and GET of the page at /. HEAD is answered as GET (the
// caller sends no body), and a 405 names the methods the path serves.
class HttpRoutes {
  public:
    explicit HttpRoutes(LeaderboardApi& api) : api_(api) {}

    ApiReply answer(std::string_view method, std::string_view target, std::string_view body,
                    const std::string& client_address);

  private:
    LeaderboardApi& api_;
};

// The first value of name in a query text (a=1&b=2), percent-decoded; nullopt when absent.
std::optional<std::string> query_parameter(std::string_view query, std::string_view name);

}  // namespace quilvane
